#include "ogl/porvel/msvc/MsvcFace.h"

// Kept by address, the only thing a host's pointer tells before it is known
// to be ours. A tree of addresses takes the paths that the allocator's
// placement of the objects gives it, which no archive steers: the fuzz tree
// builds this file without coverage
// (fuzz/coverage-ignorelist.txt).
#include <functional>
#include <map>
#include <set>

namespace {

// Local to this file, so that the trees' code is this file's alone.
struct AddressLess {
    bool operator()(const void* a, const void* b) const { return std::less<const void*>()(a, b); }
};

// Live objects and their faces, by object; and the faces alone.
struct Registry {
    std::map<const void*, MsvcFace*, AddressLess> faceByObject;
    std::set<const void*, AddressLess> faces;

    void add(void* object, MsvcFace* face)
    {
        faceByObject[object] = face;
        faces.insert(face);
    }

    void remove(const MsvcFace* face)
    {
        faceByObject.erase(face->object);
        faces.erase(face);
    }
};

Registry& registry()
{
    static Registry faces;
    return faces;
}

} // namespace

MsvcFaceHolder::MsvcFaceHolder(IOrvelDevice* object) : mFace{nullptr, object}
{
    registry().add(object, &mFace);
}

MsvcFaceHolder::MsvcFaceHolder(IOrvelPlayer* object) : mFace{nullptr, object}
{
    registry().add(object, &mFace);
}

MsvcFaceHolder::~MsvcFaceHolder()
{
    registry().remove(&mFace);
}

MsvcFace* findMsvcFace(const void* object)
{
    const auto found = registry().faceByObject.find(object);
    return found != registry().faceByObject.end() ? found->second : nullptr;
}

bool isLiveMsvcFace(const void* face)
{
    return registry().faces.count(face) != 0;
}
