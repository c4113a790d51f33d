#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include <boost/container/vector.hpp>

#include "Zantrel/MotionString.h"
#include "foundation/MemoryHooks.h"
#include "foundation/MotionAllocator.h"
#include "foundation/Vector.h"
#include "foundation/VectorAllocator.h"
#include "kvd/KVDValue.h"

class KVDObject;
class MMotionRenderManager;

// The registry of the motion archives a set of motion players draws from, and
// the abstract base through which the motion player reaches its platform
// (textures, frame step, random numbers, icons, lock, render manager). It
// checks and indexes each archive as it is registered and hands out layer ids
// unique among all players that use it.
class MMotionResourceManager : public HookAllocated {
public:
    struct SourceInfo {
        KVDValue icon; // the source's "icon" object: the icons by name
        int texId;
    };

    struct CharaInfo {
        KVDValue chara; // a member of the root's "object"; its "motion" holds the motions
    };

    struct IconInfo {
        int texId;
        int attr;
        int left;
        int top;
        int width;
        int height;
        float originX;
        float originY;
        float resolution;
    };

    template <class Value>
    using NameMap = std::map<motion::string, Value, std::less<motion::string>,
                             motion::allocator<std::pair<const motion::string, Value>>>;

    // How many leading raw meshes of a stream were found finite, and whether
    // one that is not ended the run: what a scan of the archive's bytes
    // found holds as long as the archive stays registered.
    struct FiniteMeshRun {
        std::int32_t count = 0;
        bool ended = false;
    };
    using FiniteMeshRuns = std::map<const unsigned char*, FiniteMeshRun, std::less<const unsigned char*>,
                                    motion::allocator<std::pair<const unsigned char* const, FiniteMeshRun>>>;

    struct ArchiveInfo {
        int id;
        int count; // registrations not yet undone
        KVDObject* archive;
        NameMap<SourceInfo> sources;
        NameMap<CharaInfo> charas;
        KVDValue renameMap; // the root's "sourceIconRenameMap", or null
        FiniteMeshRuns finiteMeshRuns; // by stream
    };

    using StringList = boost::container::vector<motion::string, VectorAllocator<motion::string>>;

    MMotionResourceManager();
    virtual ~MMotionResourceManager();

    virtual int OnLoadTex(KVDValue texture) = 0;
    virtual void OnDeleteTex(int texId) = 0;
    virtual void OnGroundCorrection(Vec3f* previous, Vec3f* position, Vec3f* other, int* state);
    virtual float GetFrameStep() = 0;
    // A float in [0, 1).
    virtual float Random() = 0;
    virtual bool FindIcon(const char* source, const char* icon, IconInfo* out, KVDValue primaryRoot);
    virtual void Lock();
    virtual void Unlock();
    virtual MMotionRenderManager* GetRenderManager();

    // Registers an archive (once per KVDObject; again only counts) and returns
    // its id. Kind, platform and version are checked and reported, and the
    // archive is registered all the same.
    int RegisterArchive(KVDObject* archive);
    void UnregisterArchive(int id);
    void UnregisterArchive(KVDObject* archive);
    // Archives registered or removed so far: values read from archives are
    // known by their addresses only while this stays the same.
    std::uint64_t GetArchiveChanges() const { return mArchiveChanges; }

    // The motion of a character, searched first in the archive whose root is
    // primaryRoot, then in the others in registration order.
    bool FindMotion(const char* chara, const char* motionName, KVDValue* out, KVDValue primaryRoot);
    bool FindSource(const char* name, KVDValue* out);
    // FindIcon for a source and icon text of a registered archive. The
    // base lookup keeps its answer by the texts' addresses until the archives
    // change: a name asked for again is not searched again.
    bool FindArchiveIcon(const char* source, const char* icon, IconInfo* out, KVDValue primaryRoot);
    // Name bytes FindIcon has searched.
    std::uint64_t GetIconBytesSearched() const { return mIconBytesSearched; }
    int GetReferenceModelFileList(const motion::string& chara, const motion::string& motionName, StringList& result);
    int GetReferenceProjectFileList(const motion::string& chara, const motion::string& motionName, StringList& result);

    // The record of a registered archive; null for one not registered.
    ArchiveInfo* FindArchive(const KVDObject* archive);

    int AcquireLayerId();
    void ReleaseLayerId(int id);

    void SetMotionListAngleOffset(float degrees);
    float GetMotionListAngleOffset() const { return mMotionListAngleOffset; }
    float GetYFactor() const { return mYFactor; }

    const boost::container::vector<ArchiveInfo, VectorAllocator<ArchiveInfo>>& GetArchives() const { return mArchives; }

    // True for a motion archive of exactly version 3.03.
    static bool IsValidArchive(const KVDObject* obj);
    // root "screenSize": width, height, originX, originY.
    static void ExtractScreenSizeFromArchive(const KVDObject* obj, float out[4]);
    // root "stereovisionProfile": fov, f_level, len_disp, dist_e2d, dist_eye, eye_angle_ltd.
    static void ExtractStereovisionProfileFromArchive(const KVDObject* obj, float out[6]);

private:
    void RemoveRecord(std::size_t index);
    bool FindIconIn(const ArchiveInfo& record, motion::string& source, motion::string& icon, IconInfo* out);
    int GetReferenceFileList(const motion::string& chara, const motion::string& motionName, const char* key,
                             StringList& result);

    boost::container::vector<ArchiveInfo, VectorAllocator<ArchiveInfo>> mArchives;
    float mMotionListAngleOffset = 0.0f;
    int mNextArchiveId = 0;
    int mNextLayerId = 1;
    boost::container::vector<int, VectorAllocator<int>> mFreeLayerIds;
    float mYFactor = 0.0f;
    std::uint64_t mArchiveChanges = 0;

    // FindArchiveIcon's texts, while it asks FindIcon, and the answers kept.
    static constexpr std::size_t MAX_KEPT_ICONS = std::size_t(1) << 17;
    const char* mArchiveIconSource = nullptr;
    const char* mArchiveIconName = nullptr;
    using IconKey = std::pair<KVDValue, std::pair<const char*, const char*>>;
    std::map<IconKey, std::pair<bool, IconInfo>, std::less<IconKey>,
             motion::allocator<std::pair<const IconKey, std::pair<bool, IconInfo>>>>
        mKeptIcons;
    std::uint64_t mKeptIconChanges = 0;
    std::uint64_t mIconBytesSearched = 0;
};
