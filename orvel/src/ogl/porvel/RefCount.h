// The reference count of the exported objects and of the adapters they hold:
// a plain int that starts at 1, changed on the host's thread only.
#pragma once

#include "foundation/DebugOutput.h"

class RefCount {
public:
    int AddRef() { return ++mCount; }

    // Gives back one reference and returns the new count; destroy is set when
    // that was the last one (1 -> 0) and the caller must destroy the object.
    // A release with no reference left (a host that released more than it
    // held) is asserted in the debug flavours and changes nothing, so an
    // object is never destroyed twice.
    int Release(bool& destroy)
    {
        destroy = false;
        if (mCount <= 0) {
            ORVEL_ASSERT(mCount > 0);
            return mCount;
        }
        --mCount;
        destroy = mCount == 0;
        return mCount;
    }

    int Get() const { return mCount; }

private:
    int mCount = 1;
};
