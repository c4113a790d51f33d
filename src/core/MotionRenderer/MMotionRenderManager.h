#pragma once

#include <algorithm>
#include <vector>

#include "Zantrel/EntityRefs.h"
#include "Zantrel/MMotionPlayer.h"
#include "foundation/MemoryHooks.h"
#include "foundation/Vector.h"

// Collects the draw records of one or more players for one frame, numbers
// and sorts them, and hands the sorted list to its render operation. It names
// the references to the shared easing, path and factor entities that
// keyframes and mesh layers hold.
class MMotionRenderManager : public HookAllocated {
public:
    using FactorRef = ::FactorRef;
    using EasingRef = ::EasingRef;
    using BeziersPathRef = ::BeziersPathRef;
    using DrawFrameInfo = MMotionPlayer::DrawFrameInfo;
    using DrawList = MotionVector<DrawFrameInfo*>;

    MMotionRenderManager();
    virtual ~MMotionRenderManager();
    MMotionRenderManager(const MMotionRenderManager&) = delete;
    MMotionRenderManager& operator=(const MMotionRenderManager&) = delete;

    // Draws the sorted list; called once per Flush that has records. What it
    // calls out to may append to, flush or discard any manager, this one
    // included, and clone players; the trees whose records it draws must not
    // be stepped, loaded or deleted until the Flush returns, since their
    // records and meshes are what it reads.
    virtual void OnRender() = 0;

    // Marks every record as waiting and appends the list. The top player of
    // each tree whose records come here learns that this manager holds some
    // of them, until the manager lets them go: whatever list the records
    // come from, those whose layers go are withdrawn from here.
    void Append(const DrawList& records);
    // Numbers the records in list order, sorts them, calls OnRender, then
    // lets them go. Nothing when empty.
    void Flush();
    // Lets the records go without drawing: each loses one waiting mark and
    // the list is emptied. The records of a frame that is not drawn must not
    // stay waiting, since the next step rewrites them.
    void Discard();
    // Takes out, with their waiting marks, the records for which
    // released(record) holds: records whose layers are gone.
    template <class Released>
    void Withdraw(Released released)
    {
        const auto kept = std::remove_if(mDrawList.begin(), mDrawList.end(), [&released](DrawFrameInfo* record) {
            if (!released(record))
                return false;
            letGo(*record);
            return true;
        });
        mDrawList.erase(kept, mDrawList.end());
    }
    // A top player that goes away holds no record here any more.
    void ForgetOwner(MMotionPlayer* owner);

    const DrawList& GetDrawList() const { return mDrawList; }

protected:
    DrawList mDrawList;

private:
    void Hold(MMotionPlayer* owner);
    static void letGo(DrawFrameInfo& record)
    {
        if (record.waits != 0)
            --record.waits;
        record.readyToDraw = record.waits != 0;
    }

    // The top players whose records were appended since the last Flush.
    MotionVector<MMotionPlayer*> mOwners;
};

// The draw order: depth, then sort key, then sequence, each ascending. A NaN
// depth or sort key sorts after every number, so the order stays a strict
// weak order whatever the keys hold.
bool drawRecordBefore(const MMotionPlayer::DrawFrameInfo& a, const MMotionPlayer::DrawFrameInfo& b);

// The library-wide identity patch (16 control points, row by row), made by
// the first render manager and given back at device destruction or exit.
// Only its lifetime is kept here: every mesh computation reads the constant
// patch of MMeshUtils, so players that still step after a device is gone
// never touch a released patch.
extern std::vector<Vec2f>* gIdentityPatch;
void initIdentityPatch();
void releaseIdentityPatch();
