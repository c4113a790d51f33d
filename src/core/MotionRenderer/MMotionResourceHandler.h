#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Zantrel/MMotionResourceManager.h"
#include "Zantrel/MMotionPlayer.h"
#include "core/MotionRenderer/MMotionTexture.h"
#include "foundation/XorShift128Random.h"

class KVDObject;
class MMotionDevice;

// The archive registry on a graphics device: keeps the textures of the
// registered archives in slots indexed by texture id, the frame step and a
// time-seeded random generator. The back end makes the textures
// (CreateTexture) and fills them again after a context loss (ReloadTexture).
class MMotionResourceHandler : public MMotionResourceManager {
public:
    // device is never null (the adapters always pass one); it is only held.
    // Starts with 8 empty slots, or none when the table gives no block.
    explicit MMotionResourceHandler(MMotionDevice* device);
    MMotionResourceHandler(const MMotionResourceHandler&) = delete;
    MMotionResourceHandler& operator=(const MMotionResourceHandler&) = delete;
    // Deletes every texture still held, each once.
    ~MMotionResourceHandler() override;

    // The texture of a source's texture node in the first free slot (the
    // list doubles when full, or gets 8 slots when it has none); -1 when the
    // back end could make none, or when the list is full and the table gives
    // no block for more slots (the texture made is deleted, the list stays).
    int OnLoadTex(KVDValue texture) override;
    // Deletes the texture and frees its slot; an id that names no texture is
    // reported and changes nothing.
    void OnDeleteTex(int texId) override;
    float GetFrameStep() override { return mFrameStep; }
    // The generator's next float in [0, 1).
    float Random() override { return mRandom.NextFloat(); }

    MMotionDevice* GetDevice() const { return mDevice; }
    bool GetTextureFilter() const { return mTextureFilter; }
    // Linear (true) or nearest filtering of the textures loaded later.
    void SetTextureFilter(bool linear) { mTextureFilter = linear; }
    void SetFrameStep(float step) { mFrameStep = step; }

    // The texture in slot texId; null for an id that names none.
    MMotionTexture* GetTexture(int texId) const;
    // The slots, taken and free.
    std::size_t GetTextureSlotCount() const { return mTexSlots; }

    // Fills and uploads again, from an archive handed in again, the textures
    // of its sources. textureIndex counts the sources of the archives handed
    // in before it (they come in registration order) and ends past its last
    // source; each source's texture is the one registered under its name in
    // the archive with sources registered at that count. A source without
    // texture, or an archive that matches no registration, is passed over.
    void ReloadTextures(int& textureIndex, KVDObject* archive);
    // The same for the textures registered for the archive `registered`,
    // whatever the archives before it hold; false, with nothing reloaded,
    // when it is not registered.
    bool ReloadTextures(const KVDObject* registered, KVDObject& archive);

protected:
    // A new texture from a source's texture node, filtered linearly or not;
    // null when none could be made.
    virtual MMotionTexture* CreateTexture(KVDValue texture, bool linearFilter) = 0;
    // Fills texture again from the texture node of its source in an archive
    // handed in again, and uploads it.
    virtual void ReloadTexture(MMotionTexture* texture, KVDValue node) = 0;

private:
    static constexpr unsigned INITIAL_TEXTURE_SLOTS = 8;

    // The registered archive with sources whose sources begin at that count
    // of sources. Archives without sources begin there too and hold nothing.
    const ArchiveInfo* ArchiveStartingAt(int textureIndex) const;
    // The sources named, each into the texture registered under its name in
    // the registered archive.
    void ReloadSources(const ArchiveInfo& registered, const KVDValue& sources, const std::vector<std::string>& names);
    // Doubles the slots (or makes the first 8), the new ones empty; false,
    // with the slots unchanged, when the table gives no block.
    bool GrowTextureSlots();

    MMotionDevice* mDevice;
    float mFrameStep = 1.0f;
    XorShift128Random mRandom;
    // mTexSlots slots taken through the table, each a texture or null. Not a
    // container: a container's growth would write through a refused block.
    MMotionTexture** mTexList = nullptr;
    std::size_t mTexSlots = 0;
    bool mTextureFilter = true;
};
