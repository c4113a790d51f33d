#pragma once

#include "Zantrel/ArchiveAccess.h"

// The keys that loading and decoding a layer keyframe read, looked up once in
// the key dictionary of the motion's container, so that crossing a keyframe
// reads its members without searching the dictionary.
struct KeyframeKeys {
    // Looks every key up in object (null: every lookup goes by name).
    void Resolve(KVDObject* object);

    checked::ResolvedKey time, type, content, mask, act;
    checked::ResolvedKey src, icon, ox, oy, coord;
    checked::ResolvedKey opa, bm, bp, color;
    checked::ResolvedKey fx, fy, angle, zx, zy, sx, sy;
    checked::ResolvedKey ti, ccc, occ, acc, zcc, scc, cp;
    checked::ResolvedKey mesh, meshCurve;
    // Where a keyframe's content and mesh list these keys.
    checked::MemberLayout contentLayout, meshLayout;
};
