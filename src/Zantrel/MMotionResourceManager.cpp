/*
 * Keeps a registry of motion archives: registering checks an archive's kind, platform spec and
 * version, then records its sources (icon tables and texture ids from OnLoadTex) and its
 * characters, with a reference count so that registering the same archive again only raises its
 * count. Motion, icon and source lookups walk the registered archives in registration order, and
 * motion and icon lookups first try the archive whose root equals a given primary root. Each new
 * registration and each final removal bumps mArchiveChanges, which drops the icon results FindIcon
 * keeps. It also hands out reusable layer ids between Lock and Unlock, normalizes an angle offset
 * and reads screen and stereovision values from an archive's root.
 */
#include "Zantrel/MMotionResourceManager.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Zantrel/ArchiveAccess.h"
#include "foundation/DebugOutput.h"
#include "kvd/KVDObject.h"

namespace {

// RegisterArchive accepts any version within VERSION_TOLERANCE of this one, while IsValidArchive
// requires exact float equality with it.
constexpr float SUPPORTED_VERSION = 3.03f;
constexpr double VERSION_TOLERANCE = 0.0001;

// True only when the root has an "id" member whose text is exactly "motion".
bool isMotionRoot(const KVDValue& root)
{
    KVDValue id;
    if (!checked::findMember(root, "id", id))
        return false;
    const char* kind = checked::text(id);
    return kind != nullptr && std::strcmp(kind, "motion") == 0;
}

// A null spec, from a missing or non-text member, counts as unsupported.
bool isSupportedSpec(const char* spec)
{
    return spec != nullptr && (std::strcmp(spec, "win") == 0 || std::strcmp(spec, "common") == 0);
}

} // namespace

MMotionResourceManager::MMotionResourceManager() = default;

MMotionResourceManager::~MMotionResourceManager() = default;

// Default hooks: no ground correction, no locking and no render manager.
void MMotionResourceManager::OnGroundCorrection(Vec3f*, Vec3f*, Vec3f*, int*) {}

void MMotionResourceManager::Lock() {}

void MMotionResourceManager::Unlock() {}

MMotionRenderManager* MMotionResourceManager::GetRenderManager()
{
    return nullptr;
}

int MMotionResourceManager::RegisterArchive(KVDObject* archive)
{
    const KVDValue root = archive->root();
    // Kind, platform, version: each failure is reported (the debug flavours
    // stop), skips the later checks, and the archive is registered anyway.
    do {
        if (!isMotionRoot(root)) {
            DEBUG_PRINTF("this kvd file is not motion file.\n");
            ORVEL_ASSERT(isMotionRoot(root));
            break;
        }
        // The label falls back to empty text, so every message below has a string to print.
        const char* label = checked::textOrEmpty(checked::member(root, "label"));
        const char* spec = checked::text(checked::member(root, "spec"));
        if (!isSupportedSpec(spec)) {
            DEBUG_PRINTF("motion file '%s' has not adaptive spec [%s] of motion file. export kvd again.\n", label,
                         spec != nullptr ? spec : "");
            ORVEL_ASSERT(isSupportedSpec(spec));
            break;
        }
        KVDValue versionValue;
        // A missing version is still read into version, but hasVersion makes it count as too old.
        // With the difference taken in double, 3.02 gives d of about -0.01 (too old) and 3.04
        // about +0.01 (too new); stored values within 0.0001 pass silently.
        const bool hasVersion = checked::findMember(root, "version", versionValue);
        const float version = versionValue.asFloat();
        const double d = static_cast<double>(version - SUPPORTED_VERSION);
        if (!hasVersion || d < -VERSION_TOLERANCE) {
            DEBUG_PRINTF("motion file '%s' version is too old. update Trelvo, export motion file again. (ver: %.04f < "
                         "%.04f)\n",
                         label, static_cast<double>(version), static_cast<double>(SUPPORTED_VERSION));
            ORVEL_ASSERT(hasVersion && d >= -VERSION_TOLERANCE);
        } else if (d > VERSION_TOLERANCE) {
            DEBUG_PRINTF("motion file '%s' version is too new. update q5lib. (ver: %.04f > %.04f)\n", label,
                         static_cast<double>(version), static_cast<double>(SUPPORTED_VERSION));
            ORVEL_ASSERT(d <= VERSION_TOLERANCE);
        }
    } while (false);

    // Re-registering the same object runs the checks again but keeps the first id, rename map,
    // sources and characters; only the count rises and mArchiveChanges is left alone.
    for (ArchiveInfo& record : mArchives) {
        if (record.archive == archive) {
            ++record.count;
            return record.id;
        }
    }

    ArchiveInfo record;
    // Ids come from a counter and are not handed out again after removal.
    record.id = mNextArchiveId++;
    record.count = 1;
    record.archive = archive;
    // When the archive has no rename map, FindIconIn sees a default KVDValue here and skips
    // renaming.
    checked::findMember(root, "sourceIconRenameMap", record.renameMap);

    const KVDValue sources = checked::member(root, "source");
    for (const std::string& name : checked::memberNames(sources)) {
        const KVDValue source = checked::member(sources, name.c_str());
        SourceInfo info;
        info.icon = checked::member(source, "icon");
        // Each source's texture is loaded once, on first registration; RemoveRecord releases it
        // with OnDeleteTex when the count reaches zero.
        info.texId = OnLoadTex(checked::member(source, "texture"));
        record.sources[motion::string(name.c_str(), name.size())] = info;
    }

    const KVDValue objects = checked::member(root, "object");
    for (const std::string& name : checked::memberNames(objects))
        record.charas[motion::string(name.c_str(), name.size())] = CharaInfo{checked::member(objects, name.c_str())};

    mArchives.push_back(std::move(record));
    ++mArchiveChanges;
    return mArchives.back().id;
}

// index must be valid; both UnregisterArchive overloads find it first. Earlier registrations
// balance later removals one for one, and the record, with its textures, goes only on the last.
void MMotionResourceManager::RemoveRecord(std::size_t index)
{
    ArchiveInfo& record = mArchives[index];
    if (--record.count > 0)
        return;
    for (const auto& entry : record.sources)
        OnDeleteTex(entry.second.texId);
    mArchives.erase(mArchives.begin() + static_cast<std::ptrdiff_t>(index));
    ++mArchiveChanges;
}

void MMotionResourceManager::UnregisterArchive(int id)
{
    for (std::size_t i = 0; i < mArchives.size(); ++i) {
        if (mArchives[i].id == id)
            return RemoveRecord(i);
    }
    // An unknown id or archive only prints a message; nothing changes.
    DEBUG_PRINTF("unregister archive failed.");
}

void MMotionResourceManager::UnregisterArchive(KVDObject* archive)
{
    for (std::size_t i = 0; i < mArchives.size(); ++i) {
        if (mArchives[i].archive == archive)
            return RemoveRecord(i);
    }
    DEBUG_PRINTF("unregister archive failed.");
}

// Pass 0 looks only at the archive whose root is primaryRoot, pass 1 at the others; without a
// primary root primary is always false, so the single pass 1 covers every archive. The first
// archive whose character has the named motion wins, and on failure *out is reset to an empty
// value.
bool MMotionResourceManager::FindMotion(const char* chara, const char* motionName, KVDValue* out, KVDValue primaryRoot)
{
    if (chara != nullptr && motionName != nullptr) {
        const motion::string charaName(chara);
        const bool hasPrimary = primaryRoot != KVDValue();
        for (int pass = hasPrimary ? 0 : 1; pass < 2; ++pass) {
            for (const ArchiveInfo& record : mArchives) {
                const bool primary = hasPrimary && record.archive->root() == primaryRoot;
                if (primary != (pass == 0))
                    continue;
                auto found = record.charas.find(charaName);
                if (found == record.charas.end())
                    continue;
                const KVDValue motions = checked::member(found->second.chara, "motion");
                if (checked::findMember(motions, motionName, *out))
                    return true;
            }
        }
    }
    *out = KVDValue();
    return false;
}

// source and icon are in/out: a rename map entry keyed "source/icon" holding a two-element array
// of texts replaces both, and the replaced names stay in the caller's strings for its later
// searches.
bool MMotionResourceManager::FindIconIn(const ArchiveInfo& record, motion::string& source, motion::string& icon,
                                         IconInfo* out)
{
    if (record.renameMap != KVDValue()) {
        const motion::string path = source + "/" + icon;
        KVDValue rename;
        if (checked::findMember(record.renameMap, path.c_str(), rename) && checked::arraySize(rename) == 2) {
            const char* renamedSource = checked::text(checked::element(rename, 0));
            const char* renamedIcon = checked::text(checked::element(rename, 1));
            if (renamedSource != nullptr && renamedIcon != nullptr) {
                source = renamedSource;
                icon = renamedIcon;
            }
        }
    }

    auto found = record.sources.find(source);
    if (found == record.sources.end())
        return false;
    KVDValue r;
    if (!checked::findMember(found->second.icon, icon.c_str(), r))
        return false;

    out->texId = found->second.texId;
    KVDValue value;
    // A missing attr gives 0 and a missing resolution gives 1.
    out->attr = checked::findMember(r, "attr", value) ? value.asInt() : 0;
    out->originX = checked::member(r, "originX").asFloat();
    out->originY = checked::member(r, "originY").asFloat();
    out->left = checked::member(r, "left").asInt();
    out->top = checked::member(r, "top").asInt();
    out->width = checked::member(r, "width").asInt();
    out->height = checked::member(r, "height").asInt();
    out->resolution = checked::findMember(r, "resolution", value) ? value.asFloat() : 1.0f;
    return true;
}

bool MMotionResourceManager::FindIcon(const char* source, const char* icon, IconInfo* out, KVDValue primaryRoot)
{
    if (source == nullptr || icon == nullptr)
        return false;
    // Results are kept only during FindArchiveIcon, which sets these members to its own arguments;
    // any other call passes different pointers or none. A change in mArchiveChanges drops every
    // kept result first.
    const bool archiveTexts = source == mArchiveIconSource && icon == mArchiveIconName;
    const IconKey key(primaryRoot, std::make_pair(source, icon));
    if (archiveTexts) {
        if (mKeptIconChanges != mArchiveChanges) {
            mKeptIcons.clear();
            mKeptIconChanges = mArchiveChanges;
        }
        auto kept = mKeptIcons.find(key);
        if (kept != mKeptIcons.end()) {
            // Misses are kept too, so a repeated failed lookup also skips the search.
            if (kept->second.first)
                *out = kept->second.second;
            return kept->second.first;
        }
    }
    motion::string sourceName(source);
    motion::string iconName(icon);
    // Counts only searches that reach the archives, not kept results.
    mIconBytesSearched += sourceName.size() + iconName.size() + 2;
    bool found = false;
    for (const ArchiveInfo& record : mArchives) {
        if (record.archive->root() == primaryRoot && FindIconIn(record, sourceName, iconName, out)) {
            found = true;
            break;
        }
    }
    // If the primary archive lacks the icon, every archive is searched in order, with whatever
    // names the rename map left.
    for (std::size_t i = 0; !found && i < mArchives.size(); ++i)
        found = FindIconIn(mArchives[i], sourceName, iconName, out);
    if (archiveTexts) {
        // At MAX_KEPT_ICONS the whole set is dropped rather than single entries.
        if (mKeptIcons.size() >= MAX_KEPT_ICONS)
            mKeptIcons.clear();
        mKeptIcons.emplace(key, std::make_pair(found, found ? *out : IconInfo{}));
    }
    return found;
}

bool MMotionResourceManager::FindArchiveIcon(const char* source, const char* icon, IconInfo* out,
                                             KVDValue primaryRoot)
{
    // Cleared afterwards so that calls made directly to FindIcon never match a kept result; a null
    // pointer would have made FindIcon return before the comparison anyway.
    mArchiveIconSource = source;
    mArchiveIconName = icon;
    const bool found = FindIcon(source, icon, out, primaryRoot);
    mArchiveIconSource = nullptr;
    mArchiveIconName = nullptr;
    return found;
}

// Reads each archive's "source" member from its root rather than record.sources; the first archive
// holding the name wins, and on failure *out is reset to an empty value.
bool MMotionResourceManager::FindSource(const char* name, KVDValue* out)
{
    if (name != nullptr) {
        for (const ArchiveInfo& record : mArchives) {
            const KVDValue sources = checked::member(record.archive->root(), "source");
            if (checked::findMember(sources, name, *out))
                return true;
        }
    }
    *out = KVDValue();
    return false;
}

// result is cleared first, so an unknown motion leaves it empty and returns 0; an element without
// text becomes an empty string but still counts.
int MMotionResourceManager::GetReferenceFileList(const motion::string& chara, const motion::string& motionName,
                                                 const char* key, StringList& result)
{
    result.clear();
    KVDValue found;
    if (!FindMotion(chara.c_str(), motionName.c_str(), &found, KVDValue()))
        return 0;
    const KVDValue files = checked::member(found, key);
    const unsigned count = checked::arraySize(files);
    for (unsigned i = 0; i < count; ++i)
        result.push_back(motion::string(checked::textOrEmpty(checked::element(files, i))));
    return static_cast<int>(count);
}

int MMotionResourceManager::GetReferenceModelFileList(const motion::string& chara, const motion::string& motionName,
                                                      StringList& result)
{
    return GetReferenceFileList(chara, motionName, "referenceModelFileList", result);
}

int MMotionResourceManager::GetReferenceProjectFileList(const motion::string& chara, const motion::string& motionName,
                                                        StringList& result)
{
    return GetReferenceFileList(chara, motionName, "referenceProjectFileList", result);
}

MMotionResourceManager::ArchiveInfo* MMotionResourceManager::FindArchive(const KVDObject* archive)
{
    for (ArchiveInfo& record : mArchives) {
        if (record.archive == archive)
            return &record;
    }
    return nullptr;
}

// Released ids are reused last-in first-out; only when none are free does the counter give a new
// one.
int MMotionResourceManager::AcquireLayerId()
{
    Lock();
    int id;
    if (mFreeLayerIds.empty()) {
        id = mNextLayerId++;
    } else {
        id = mFreeLayerIds.back();
        mFreeLayerIds.pop_back();
    }
    Unlock();
    return id;
}

void MMotionResourceManager::ReleaseLayerId(int id)
{
    Lock();
    mFreeLayerIds.push_back(id);
    Unlock();
}

// For example, -370 becomes -10 through fmod and 350 through the first loop, 725 becomes 5, and
// NaN or infinity becomes 0.
void MMotionResourceManager::SetMotionListAngleOffset(float degrees)
{
    // The loops below are exact; for values too large for them to end (or
    // take long), fmod gives the same remainder exactly.
    if (!std::isfinite(degrees))
        degrees = 0.0f;
    else if (std::fabs(degrees) >= 360.0f)
        degrees = std::fmod(degrees, 360.0f);
    while (degrees < 0.0f)
        degrees += 360.0f;
    while (degrees >= 360.0f)
        degrees -= 360.0f;
    mMotionListAngleOffset = degrees;
}

// Unlike RegisterArchive, the version must equal SUPPORTED_VERSION exactly, and the spec is not
// checked; a null object is invalid.
bool MMotionResourceManager::IsValidArchive(const KVDObject* obj)
{
    if (obj == nullptr)
        return false;
    const KVDValue root = obj->root();
    KVDValue version;
    return isMotionRoot(root) && checked::findMember(root, "version", version) &&
           version.asFloat() == SUPPORTED_VERSION;
}

// The assert stops only the debug flavours; elsewhere a null obj reads from an empty value instead
// of being dereferenced. out receives width, height, originX, originY in that order.
void MMotionResourceManager::ExtractScreenSizeFromArchive(const KVDObject* obj, float out[4])
{
    ORVEL_ASSERT(IsValidArchive(obj));
    const KVDValue size = obj != nullptr ? checked::member(obj->root(), "screenSize") : KVDValue();
    static const char* const KEYS[4] = {"width", "height", "originX", "originY"};
    for (int i = 0; i < 4; ++i)
        out[i] = checked::member(size, KEYS[i]).asFloat();
}

// out receives fov, f_level, len_disp, dist_e2d, dist_eye and eye_angle_ltd in that order, read
// from the root's "stereovisionProfile" member.
void MMotionResourceManager::ExtractStereovisionProfileFromArchive(const KVDObject* obj, float out[6])
{
    ORVEL_ASSERT(IsValidArchive(obj));
    const KVDValue profile = obj != nullptr ? checked::member(obj->root(), "stereovisionProfile") : KVDValue();
    static const char* const KEYS[6] = {"fov", "f_level", "len_disp", "dist_e2d", "dist_eye", "eye_angle_ltd"};
    for (int i = 0; i < 6; ++i)
        out[i] = checked::member(profile, KEYS[i]).asFloat();
}
