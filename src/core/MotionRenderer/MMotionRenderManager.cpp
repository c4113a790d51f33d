/*
 * Keeps a manager's per-frame draw list and the shared identity patch. Append marks records as
 * waiting and registers each newly seen top player as holding records here. Flush numbers, sorts
 * and renders the records. Discard, which Flush and the destructor also reach, removes the waiting
 * marks and unregisters the manager from every owner, so every Append needs a later Flush or
 * Discard. The patch is built by the first manager and freed at exit or by DisposeDefaultMesh.
 */
#include "core/MotionRenderer/MMotionRenderManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::vector<Vec2f>* gIdentityPatch = nullptr;

namespace {

bool gIdentityPatchExitRegistered = false;

// a before b, with NaN after every number and equal to another NaN.
bool keyBefore(float a, float b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

} // namespace

void initIdentityPatch()
{
    if (gIdentityPatch != nullptr)
        return;
    // The ordinary heap: the patch may outlive a change of allocation table.
    gIdentityPatch = new std::vector<Vec2f>(16);
    for (int i = 0; i < 16; ++i)
        (*gIdentityPatch)[i] = Vec2f(static_cast<float>(i & 3) / 3.0f, static_cast<float>(i >> 2) / 3.0f);
    // The flag stays set after a release, so a patch rebuilt later does not register the exit
    // handler again; deleting the already-null pointer at exit does nothing.
    if (!gIdentityPatchExitRegistered) {
        gIdentityPatchExitRegistered = true;
        std::atexit(releaseIdentityPatch);
    }
}

void releaseIdentityPatch()
{
    delete gIdentityPatch;
    gIdentityPatch = nullptr;
}

void MMotionPlayer::DisposeDefaultMesh()
{
    releaseIdentityPatch();
}

bool drawRecordBefore(const MMotionPlayer::DrawFrameInfo& a, const MMotionPlayer::DrawFrameInfo& b)
{
    if (keyBefore(a.depth, b.depth))
        return true;
    if (keyBefore(b.depth, a.depth))
        return false;
    if (keyBefore(a.sortKey, b.sortKey))
        return true;
    if (keyBefore(b.sortKey, a.sortKey))
        return false;
    return a.sequence < b.sequence;
}

MMotionRenderManager::MMotionRenderManager()
{
    initIdentityPatch();
}

MMotionRenderManager::~MMotionRenderManager()
{
    // A record left marked, or a tree that still counted this manager among
    // its holders, would name a manager that is gone.
    Discard();
}

void MMotionRenderManager::Append(const DrawList& records)
{
    MMotionPlayer* last = nullptr;
    for (DrawFrameInfo* record : records) {
        ++record->waits;
        record->readyToDraw = true;
        // Consecutive records of one tree skip the lookup, and Hold ignores a tree it already
        // holds, so a tree that reappears later in the list is registered only once.
        if (record->tree != nullptr && record->tree != last) {
            last = record->tree;
            Hold(last);
        }
    }
    mDrawList.insert(mDrawList.end(), records.begin(), records.end());
}

void MMotionRenderManager::Hold(MMotionPlayer* owner)
{
    if (std::find(mOwners.begin(), mOwners.end(), owner) != mOwners.end())
        return;
    mOwners.push_back(owner);
    owner->AddRecordHolder(this);
}

void MMotionRenderManager::ForgetOwner(MMotionPlayer* owner)
{
    mOwners.erase(std::remove(mOwners.begin(), mOwners.end(), owner), mOwners.end());
}

void MMotionRenderManager::Flush()
{
    if (mDrawList.empty()) {
        Discard();
        return;
    }
    // The sequence is the sort's last tie-break, so records equal in depth and sort key stay in
    // appended order.
    std::uint32_t sequence = 0;
    for (DrawFrameInfo* record : mDrawList)
        record->sequence = sequence++;
    std::sort(mDrawList.begin(), mDrawList.end(),
              [](const DrawFrameInfo* a, const DrawFrameInfo* b) { return drawRecordBefore(*a, *b); });
    OnRender();
    Discard();
}

void MMotionRenderManager::Discard()
{
    for (DrawFrameInfo* record : mDrawList)
        letGo(*record);
    mDrawList.clear();
    for (MMotionPlayer* owner : mOwners)
        owner->RemoveRecordHolder(this);
    mOwners.clear();
}
