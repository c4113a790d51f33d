/*
 * Gives each key member of KeyframeKeys its lookup in object and its position number. A static
 * table pairs each member with its key name, and each resolved key records its index in that
 * table. Note that meshCurve is looked up under "cc".
 */
#include "Zantrel/KeyframeKeys.h"

void KeyframeKeys::Resolve(KVDObject* object)
{
    struct Entry {
        checked::ResolvedKey KeyframeKeys::*key;
        const char* name;
    };
    // The table is built once per program. Its order sets each key's entry number: "time" gets 0
    // and "cc", the thirtieth and last, gets 29.
    static const Entry entries[] = {
        {&KeyframeKeys::time, "time"}, {&KeyframeKeys::type, "type"},   {&KeyframeKeys::content, "content"},
        {&KeyframeKeys::mask, "mask"}, {&KeyframeKeys::act, "act"},     {&KeyframeKeys::src, "src"},
        {&KeyframeKeys::icon, "icon"}, {&KeyframeKeys::ox, "ox"},       {&KeyframeKeys::oy, "oy"},
        {&KeyframeKeys::coord, "coord"}, {&KeyframeKeys::opa, "opa"},   {&KeyframeKeys::bm, "bm"},
        {&KeyframeKeys::bp, "bp"},     {&KeyframeKeys::color, "color"}, {&KeyframeKeys::fx, "fx"},
        {&KeyframeKeys::fy, "fy"},     {&KeyframeKeys::angle, "angle"}, {&KeyframeKeys::zx, "zx"},
        {&KeyframeKeys::zy, "zy"},     {&KeyframeKeys::sx, "sx"},       {&KeyframeKeys::sy, "sy"},
        {&KeyframeKeys::ti, "ti"},     {&KeyframeKeys::ccc, "ccc"},     {&KeyframeKeys::occ, "occ"},
        {&KeyframeKeys::acc, "acc"},   {&KeyframeKeys::zcc, "zcc"},     {&KeyframeKeys::scc, "scc"},
        {&KeyframeKeys::cp, "cp"},     {&KeyframeKeys::mesh, "mesh"},   {&KeyframeKeys::meshCurve, "cc"},
    };
    // Each entry number must fall within a MemberLayout's entries, so the table may not grow past
    // MemberLayout::ENTRIES.
    static_assert(sizeof entries / sizeof entries[0] <= checked::MemberLayout::ENTRIES, "a layout entry per key");
    unsigned n = 0;
    for (const Entry& entry : entries) {
        // The whole key is assigned first, so the entry number must be set after it; setting it
        // before would be overwritten.
        this->*entry.key = checked::resolveKey(object, entry.name);
        (this->*entry.key).entry = n++;
    }
}
