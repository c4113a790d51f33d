// The two exported archive functions that need no device: the character
// archive check and the raw RGBA texture filter. Both work on their own
// temporaries on the ordinary heap and never change the caller's bytes
// themselves.
#include "orvel.h"

#include "kvd/KVDImage.h"
#include "kvd/KVDObject.h"
#include "kvd/KVDValue.h"
#include "ogl/porvel/CallerBlock.h"
#include "ogl/porvel/StructCryptFilter.h"
#include "ogl/porvel/StructCryptKey.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

bool isString(const KVDValue& value, const char* text)
{
    return value.type() == KVDValue::VALUE_STRING && std::strcmp(value.asString(), text) == 0;
}

bool isCharacterArchive(const KVDValue& root)
{
    if (root.type() != KVDValue::VALUE_OBJECT) {
        return false;
    }
    KVDValue id;
    if (!root.find("id", id) || !isString(id, "motion")) {
        return false;
    }
    KVDValue metadata;
    if (!root.find("metadata", metadata) || metadata.type() != KVDValue::VALUE_OBJECT) {
        return false;
    }
    KVDValue format;
    return metadata.find("format", format) && isString(format, "orvel");
}

// A member by key, as the archive's readers take it: the container reports a
// missing member of an object; a node of any other kind has no members.
KVDValue member(const KVDValue& node, const char* key)
{
    if (node.type() != KVDValue::VALUE_OBJECT) {
        return KVDValue();
    }
    return node[key];
}

class TextureBlocks {
public:
    TextureBlocks(unsigned char* data, unsigned size, const KVDObject& object,
                  OrvelFilterTextureCallback callback)
        : mData(data), mSize(size), mCallback(callback),
          mCopy(object.imagePart().data()), mCopySize(object.imagePart().size())
    {
    }

    void handTexture(const KVDValue& texture) const
    {
        if (!isString(member(texture, "type"), "RGBA8")) {
            return;
        }
        handPixels(member(texture, "pixel"));
        KVDValue mipMap;
        if (texture.find("mipMap", mipMap) && mipMap.type() == KVDValue::VALUE_ARRAY) {
            const unsigned levels = mipMap.size();
            for (unsigned j = 0; j < levels; ++j) {
                handPixels(member(mipMap[j], "pixel"));
            }
        }
    }

private:
    // A texture without pixels is handed on as no bytes at all; a block that
    // does not lie wholly inside the caller's buffer is never handed on.
    void handPixels(const KVDValue& pixel) const
    {
        if (pixel.type() != KVDValue::VALUE_STREAM) {
            mCallback(nullptr, 0);
            return;
        }
        const unsigned char* block = pixel.asStream();
        const unsigned blockSize = pixel.streamSize();
        if (block == nullptr) {
            if (blockSize == 0) {
                mCallback(nullptr, 0);
            }
            return;
        }
        unsigned char* inBuffer = locateCallerBlock(mData, mSize, mCopy, mCopySize, block, blockSize);
        if (inBuffer != nullptr) {
            mCallback(inBuffer, blockSize);
        }
    }

    unsigned char* mData;
    unsigned mSize;
    OrvelFilterTextureCallback mCallback;
    const unsigned char* mCopy;
    unsigned mCopySize;
};

}

ORVEL_API bool OrvelCheckValidObject(const unsigned char* data, unsigned size)
{
    if (data == nullptr) {
        return false;
    }
    // The validation deciphers in place and changes the bytes even when it
    // fails, so it runs on a private copy.
    unsigned char* copy = new (std::nothrow) unsigned char[size];
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, data, size);
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    if (!predecode_image(copy, size, &filter)) {
        delete[] copy;
        return false;
    }
    // The object takes the copy over only when it opens.
    std::unique_ptr<KVDObject> object(new (std::nothrow) KVDObject(copy, size, KVD_ALLOC_ATTACH));
    if (!object || !object->isOpen()) {
        delete[] copy;
        return false;
    }
    return isCharacterArchive(object->root());
}

ORVEL_API void OrvelFilterTexture(unsigned char* data, unsigned size, OrvelFilterTextureCallback callback)
{
    if (data == nullptr || callback == nullptr) {
        return;
    }
    StructCryptFilter filter(STRUCT_CRYPT_KEY);
    std::unique_ptr<KVDObject> object(new (std::nothrow) KVDObject(data, size, KVD_ALLOC_PURGE_REFER, &filter));
    if (!object || !object->isOpen()) {
        return;
    }
    const KVDValue source = member(object->root(), "source");
    if (source.type() != KVDValue::VALUE_OBJECT) {
        return;
    }
    std::vector<std::string> names;
    source.getKeys(names);
    const TextureBlocks blocks(data, size, *object, callback);
    for (const std::string& name : names) {
        blocks.handTexture(member(source[name], "texture"));
    }
}
