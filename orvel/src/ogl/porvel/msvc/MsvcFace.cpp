#include "ogl/porvel/msvc/MsvcFace.h"

#include <map>
#include <set>

namespace {

// Live objects and their faces, by object; and the faces alone.
struct Registry {
    std::map<const void*, MsvcFace*> faceByObject;
    std::set<const void*> faces;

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
