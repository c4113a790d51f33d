/*
 * Keeps the textures of registered archives in a slot table taken through hookAllocArray, and
 * refills them when archives are handed in again. OnLoadTex has the back end make a texture and
 * puts it in the lowest empty slot, growing the table when full. That slot index is the texture id
 * that GetTexture and OnDeleteTex take. Both ReloadTextures find the registration an archive
 * belongs to, by running source count or by pointer, and ReloadSources matches each source name to
 * its registered id before the back end refills that texture.
 */
#include "core/MotionRenderer/MMotionResourceHandler.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "Zantrel/ArchiveAccess.h"
#include "foundation/DebugOutput.h"
#include "kvd/KVDObject.h"

MMotionResourceHandler::MMotionResourceHandler(MMotionDevice* device) : mDevice(device)
{
    ORVEL_ASSERT(mDevice != NULL);
    // A refused block leaves mTexSlots at 0; the first OnLoadTex then tries to grow the table
    // again.
    GrowTextureSlots();
}

MMotionResourceHandler::~MMotionResourceHandler()
{
    for (std::size_t i = 0; i < mTexSlots; ++i) {
        // The qualified call binds to this class's OnDeleteTex, which clears the slot and deletes
        // the texture through its virtual destructor.
        if (mTexList[i] != nullptr)
            MMotionResourceHandler::OnDeleteTex(static_cast<int>(i));
    }
    hookFree(mTexList);
}

bool MMotionResourceHandler::GrowTextureSlots()
{
    // The table's 32-bit byte count keeps every slot index within an int.
    const std::size_t count = mTexSlots == 0 ? INITIAL_TEXTURE_SLOTS : mTexSlots * 2;
    // count is 8 on the first call and twice the old count after, so the table goes 8, 16, 32.
    MMotionTexture** slots = hookAllocArray<MMotionTexture*>(count);
    if (slots == nullptr) {
        DEBUG_PRINTF("no memory for %lu texture slots\n", static_cast<unsigned long>(count));
        return false;
    }
    // Old entries are copied and the new ones cleared before the old block is freed; a refused
    // block returns earlier, so the old table and mTexSlots stay as they were.
    for (std::size_t i = 0; i < count; ++i)
        slots[i] = i < mTexSlots ? mTexList[i] : nullptr;
    hookFree(mTexList);
    mTexList = slots;
    mTexSlots = count;
    return true;
}

int MMotionResourceHandler::OnLoadTex(KVDValue texture)
{
    // The texture is made before a slot is sought, so a failed growth below has to delete it
    // again.
    MMotionTexture* made = CreateTexture(texture, mTextureFilter);
    if (made == nullptr)
        return -1;
    // The lowest empty slot is taken: with slots 0 to 4 full and 2 then deleted, the next load
    // gets id 2 again.
    std::size_t slot = 0;
    while (slot < mTexSlots && mTexList[slot] != nullptr)
        ++slot;
    // Reached only when every slot is taken; after doubling, slot equals the old count, the first
    // of the cleared slots.
    if (slot == mTexSlots && !GrowTextureSlots()) {
        delete made;
        return -1;
    }
    mTexList[slot] = made;
    return static_cast<int>(slot);
}

void MMotionResourceHandler::OnDeleteTex(int texId)
{
    // GetTexture checks the bounds, so negative, too large and empty-slot ids all end in the
    // report below.
    MMotionTexture* texture = GetTexture(texId);
    if (texture == nullptr) {
        DEBUG_PRINTF("assert(mTexList.size() > u32(texId) && mTexList[u32(texId)] != NULL)");
        return;
    }
    // The slot is cleared before the delete, so the table keeps no pointer to the freed texture.
    mTexList[static_cast<std::size_t>(texId)] = nullptr;
    delete texture;
}

MMotionTexture* MMotionResourceHandler::GetTexture(int texId) const
{
    if (texId < 0 || static_cast<std::size_t>(texId) >= mTexSlots)
        return nullptr;
    return mTexList[static_cast<std::size_t>(texId)];
}

namespace {

// The archive's "source" object and its member names in stored order.
KVDValue sourcesOf(KVDObject& archive, std::vector<std::string>& names)
{
    const KVDValue sources = checked::member(archive.root(), "source");
    names = checked::memberNames(sources);
    return sources;
}

} // namespace

// Archives of 3, 0 and 2 sources start at 0, 3 and 5; index 3 gives the third, since the empty
// second is passed over.
const MMotionResourceManager::ArchiveInfo* MMotionResourceHandler::ArchiveStartingAt(int textureIndex) const
{
    std::size_t start = 0;
    for (const ArchiveInfo& record : GetArchives()) {
        if (start == static_cast<std::size_t>(textureIndex) && !record.sources.empty())
            return &record;
        start += record.sources.size();
    }
    return nullptr;
}

void MMotionResourceHandler::ReloadSources(const ArchiveInfo& registered, const KVDValue& sources,
                                           const std::vector<std::string>& names)
{
    // Its sources name their textures, whatever slots registration found free.
    for (const std::string& name : names) {
        // A name without a registration, or whose id no longer holds a texture, is passed over.
        const auto found = registered.sources.find(motion::string(name.c_str(), name.size()));
        MMotionTexture* texture = found != registered.sources.end() ? GetTexture(found->second.texId) : nullptr;
        if (texture != nullptr)
            ReloadTexture(texture, checked::member(checked::member(sources, name.c_str()), "texture"));
    }
}

void MMotionResourceHandler::ReloadTextures(int& textureIndex, KVDObject* archive)
{
    if (archive == nullptr || textureIndex < 0)
        return;
    std::vector<std::string> names;
    const KVDValue sources = sourcesOf(*archive, names);
    if (names.empty())
        return;
    // The archives come again in the order they were registered, so the one
    // registered at the running index is this one.
    const ArchiveInfo* registered = ArchiveStartingAt(textureIndex);
    // A missing match is only reported; the index still moves past this archive's sources, so
    // later archives still line up.
    if (registered == nullptr)
        DEBUG_PRINTF("ReloadTextures: no archive registered at texture %d: nothing reloaded\n", textureIndex);
    // The running index stops at the largest int, and so do the sources
    // reloaded.
    const std::size_t room = static_cast<std::size_t>(INT_MAX - textureIndex);
    // At index INT_MAX - 2 with five names, two are kept and the index ends at INT_MAX.
    if (names.size() > room)
        names.resize(room);
    if (registered != nullptr)
        ReloadSources(*registered, sources, names);
    textureIndex += static_cast<int>(names.size());
}

bool MMotionResourceHandler::ReloadTextures(const KVDObject* registered, KVDObject& archive)
{
    const auto& archives = GetArchives();
    const auto record = std::find_if(archives.begin(), archives.end(),
                                     [registered](const ArchiveInfo& r) { return r.archive == registered; });
    // Matched by pointer alone, so the running count and the other archives play no part.
    if (registered == nullptr || record == archives.end())
        return false;
    std::vector<std::string> names;
    const KVDValue sources = sourcesOf(archive, names);
    ReloadSources(*record, sources, names);
    return true;
}
