/*
 * Builds the writer's value tree. Scalars live inline in a union. Strings, streams, arrays and
 * objects live in reference-counted entities that copies of a node share. The string and stream
 * setters build their new entity before release() drops the old one, so an argument that lives
 * inside the old entity is still readable while it is copied. Writing takes two passes over the
 * same tree: prepare registers each string, stream and object key in the writer's tables with a
 * placeholder 0, and createValueImage then encodes the values those tables hold. An item missing
 * from a table is asserted and written as null.
 */
#include "kvd/KVDWriterValue.h"

#include "foundation/DebugOutput.h"
#include "kvd/KVDReadStream.h"
#include "kvd/KVDWrite.h"
#include "kvd/KVDWriterObject.h"

#include <cstdio>
#include <deque>
#include <map>

struct KVDWriterValue::Entity {
    // Starts at 1 for the node that creates the entity. The release that brings it to 0 deletes
    // the entity.
    int mRefCount = 1;
};

struct KVDWriterValue::StringEntity : Entity {
    std::string mText;
};

struct KVDWriterValue::StreamEntity : Entity {
    std::vector<unsigned char>* mCopy = nullptr; // owned copy of the bytes, or null
    // Points into mCopy or at the caller's bytes, or stays null for a stream read from mSource.
    const unsigned char* mData = nullptr;
    unsigned mSize = 0;
    unsigned mAlignment = 0;
    unsigned mFlags = 0; // bit 0: a bstream
    KVDReadStream* mSource = nullptr; // owned

    StreamEntity() = default;
    StreamEntity(const StreamEntity&) = delete;
    StreamEntity& operator=(const StreamEntity&) = delete;
    // Either owned pointer may be null, and deleting null does nothing.
    ~StreamEntity()
    {
        delete mSource;
        delete mCopy;
    }
};

// A deque, so that a reference to an element survives appending more.
struct KVDWriterValue::ArrayEntity : Entity {
    std::deque<KVDWriterValue> mElements;
};

// Members in ascending byte order of their names; map nodes keep references
// to members valid while others are added.
struct KVDWriterValue::ObjectEntity : Entity {
    std::map<std::string, KVDWriterValue> mMembers;
};

namespace {
// Bit 0 of the flags given to setStream. It chooses the bstream table over the plain stream table.
const unsigned STREAM_FLAG_BSTREAM = 1;
}

// Only these four types hold mEntity in the union. For the others the payload is a scalar and must
// never be dereferenced.
bool KVDWriterValue::hasEntity() const
{
    return mType == TYPE_STRING || mType == TYPE_STREAM || mType == TYPE_ARRAY || mType == TYPE_OBJECT;
}

// A copy shares the entity rather than duplicating it: only the count goes up, so a later change
// through either node is seen by both.
KVDWriterValue::KVDWriterValue(const KVDWriterValue& other) : mType(other.mType), mPayload(other.mPayload)
{
    if (hasEntity()) {
        ++mPayload.mEntity->mRefCount;
    }
}

KVDWriterValue& KVDWriterValue::operator=(const KVDWriterValue& other)
{
    if (this == &other) {
        return *this;
    }
    // The new reference is taken before the old one goes: other may live
    // inside the entity that this node releases (v = v[0]).
    int type = other.mType;
    Payload payload = other.mPayload;
    if (other.hasEntity()) {
        ++payload.mEntity->mRefCount;
    }
    release();
    mType = type;
    mPayload = payload;
    return *this;
}

// Entity has no virtual destructor, so the last reference deletes through the concrete type chosen
// by mType. The node is left null either way, and the setters store their new type only after this
// call.
void KVDWriterValue::release()
{
    if (hasEntity() && --mPayload.mEntity->mRefCount == 0) {
        switch (mType) {
        case TYPE_STRING: delete static_cast<StringEntity*>(mPayload.mEntity); break;
        case TYPE_STREAM: delete static_cast<StreamEntity*>(mPayload.mEntity); break;
        case TYPE_ARRAY: delete static_cast<ArrayEntity*>(mPayload.mEntity); break;
        case TYPE_OBJECT: delete static_cast<ObjectEntity*>(mPayload.mEntity); break;
        }
    }
    mType = TYPE_NULL;
    // Clears the widest scalar member, so a later read of any scalar member sees zero.
    mPayload.mLongInt = 0;
}

// Drops this node's share only. Other copies keep the entity alive and unchanged.
void KVDWriterValue::clear()
{
    release();
}

void KVDWriterValue::setBool(bool value)
{
    release();
    mType = TYPE_BOOL;
    mPayload.mBool = value;
}

void KVDWriterValue::setInt(kvd_s32 value)
{
    release();
    mType = TYPE_INTEGER;
    mPayload.mInt = value;
}

void KVDWriterValue::setLongInt(kvd_s64 value)
{
    release();
    mType = TYPE_LONG_INTEGER;
    mPayload.mLongInt = value;
}

void KVDWriterValue::setFloat(float value)
{
    release();
    mType = TYPE_SINGLE;
    mPayload.mFloat = value;
}

void KVDWriterValue::setDouble(double value)
{
    release();
    mType = TYPE_DOUBLE;
    mPayload.mDouble = value;
}

void KVDWriterValue::setString(const std::string& value)
{
    // Built before release, so a value that refers to the text of this node's own StringEntity is
    // copied before that entity can be deleted.
    StringEntity* entity = new StringEntity;
    entity->mText = value;
    release();
    mType = TYPE_STRING;
    mPayload.mEntity = entity;
}

void KVDWriterValue::setStream(const void* data, unsigned size, unsigned alignment, int refer, int flags)
{
    StreamEntity* entity = new StreamEntity;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // With refer set, the caller's bytes must outlive the write. Size 0 also keeps the pointer, so
    // no empty vector is allocated.
    if (refer == 1 || size == 0) {
        entity->mData = bytes;
    } else {
        entity->mCopy = new std::vector<unsigned char>(bytes, bytes + size);
        entity->mData = entity->mCopy->data();
    }
    entity->mSize = size;
    entity->mAlignment = alignment;
    entity->mFlags = (unsigned)flags;
    release();
    mType = TYPE_STREAM;
    mPayload.mEntity = entity;
}

void KVDWriterValue::setStream(KVDReadStream* source, unsigned alignment, int flags)
{
    StreamEntity* entity = new StreamEntity;
    entity->mSource = source;
    // A null source gives a stream of size 0.
    entity->mSize = source ? source->Size() : 0;
    entity->mAlignment = alignment;
    entity->mFlags = (unsigned)flags;
    release();
    mType = TYPE_STREAM;
    mPayload.mEntity = entity;
}

// Calling it on an array does nothing, so repeated indexing keeps the elements. Any other node is
// released and becomes an empty array.
void KVDWriterValue::toArray()
{
    if (mType == TYPE_ARRAY) {
        return;
    }
    ORVEL_ASSERT(mType == TYPE_NULL || mType == TYPE_ARRAY);
    release();
    mType = TYPE_ARRAY;
    mPayload.mEntity = new ArrayEntity;
}

void KVDWriterValue::toObject()
{
    if (mType == TYPE_OBJECT) {
        return;
    }
    ORVEL_ASSERT(mType == TYPE_NULL || mType == TYPE_OBJECT);
    release();
    mType = TYPE_OBJECT;
    mPayload.mEntity = new ObjectEntity;
}

// Example: on an empty array, v[2] appends three nulls and returns the third.
KVDWriterValue& KVDWriterValue::operator[](unsigned index)
{
    toArray();
    std::deque<KVDWriterValue>& elements = static_cast<ArrayEntity*>(mPayload.mEntity)->mElements;
    if (elements.size() <= index) {
        // Widening before the + 1 keeps index 0xFFFFFFFF from wrapping to 0 where size_t is wider
        // than unsigned.
        elements.resize((std::size_t)index + 1);
    }
    return elements[index];
}

KVDWriterValue& KVDWriterValue::operator[](const std::string& name)
{
    toObject();
    // std::map's operator[] inserts a null member under a new name. An existing member is returned
    // as it is.
    return static_cast<ObjectEntity*>(mPayload.mEntity)->mMembers[name];
}

KVDWriterValue& KVDWriterValue::operator[](const char* name)
{
    return (*this)[std::string(name)];
}

void KVDWriterValue::add(const KVDWriterValue& value)
{
    // Held first: value may live inside what toArray releases.
    KVDWriterValue held(value);
    toArray();
    // push_back stores a copy that takes its own reference, so held's release on return leaves the
    // element alive.
    static_cast<ArrayEntity*>(mPayload.mEntity)->mElements.push_back(held);
}

void KVDWriterValue::add(const std::string& name, const KVDWriterValue& value)
{
    // Held first, because value may live inside the entity that toObject releases when this node
    // is not yet an object.
    KVDWriterValue held(value);
    (*this)[name] = held;
}

// emplace leaves an existing entry untouched, so a name, string or stream met twice is registered
// once and keeps its placeholder. Arrays and objects recurse into their elements; scalars register
// nothing.
void KVDWriterValue::prepare(KVDWriterObject& writer) const
{
    switch (mType) {
    case TYPE_STRING:
        writer.mStrings.emplace(static_cast<const StringEntity*>(mPayload.mEntity)->mText, 0);
        break;
    case TYPE_STREAM: {
        const StreamEntity* stream = static_cast<const StreamEntity*>(mPayload.mEntity);
        // createValueImage builds the same wrapper from the same fields to find this entry again.
        KVDWriterObject::StreamWrapper wrapper{stream->mData, stream->mSize, stream->mAlignment, stream->mSource};
        if (stream->mFlags & STREAM_FLAG_BSTREAM) {
            writer.mBStreams.emplace(wrapper, 0);
        } else {
            writer.mStreams.emplace(wrapper, 0);
        }
        break;
    }
    case TYPE_ARRAY:
        for (const KVDWriterValue& element : static_cast<const ArrayEntity*>(mPayload.mEntity)->mElements) {
            element.prepare(writer);
        }
        break;
    case TYPE_OBJECT:
        for (const auto& member : static_cast<const ObjectEntity*>(mPayload.mEntity)->mMembers) {
            // The member name goes into the key table, and its value is walked in turn.
            writer.mKeys.emplace(member.first, 0);
            member.second.prepare(writer);
        }
        break;
    default:
        break;
    }
}

// The element images of one array or object and their offsets. With
// sharing, an element image equal to an earlier one is stored once.
struct KVDWriterValue::ElementImages {
    explicit ElementImages(bool share) : mShare(share) {}

    // Offsets are positions in mBuf. The container writes mBuf right after its structure, so each
    // offset locates one element's image there.
    void append(KVDWriterObject& writer, const KVDWriterValue& element)
    {
        if (!mShare) {
            mOffsets.push_back((kvd_u32)mBuf.size());
            element.createValueImage(writer, mBuf);
            return;
        }
        // Example: two elements whose images are the same bytes. The first is appended at offset
        // 0; the second finds it in mShared and reuses offset 0, and mBuf grows only once.
        mScratch.clear();
        element.createValueImage(writer, mScratch);
        auto found = mShared.find(mScratch);
        if (found != mShared.end()) {
            mOffsets.push_back(found->second);
            return;
        }
        // Taken before the insert, so the offset is where this image starts.
        kvd_u32 offset = (kvd_u32)mBuf.size();
        mOffsets.push_back(offset);
        mShared.emplace(mScratch, offset);
        mBuf.insert(mBuf.end(), mScratch.begin(), mScratch.end());
    }

    bool mShare;
    std::vector<unsigned char> mBuf;
    std::vector<kvd_u32> mOffsets;
    std::vector<unsigned char> mScratch;
    std::map<std::vector<unsigned char>, kvd_u32> mShared;
};

// Scalars are formatted into buf and appended at the end. Arrays and objects append their tag,
// their structure and their element images, then return early.
void KVDWriterValue::createValueImage(KVDWriterObject& writer, std::vector<unsigned char>& out) const
{
    unsigned char buf[FORMAT_BUFFER_SIZE];
    unsigned size = 0;
    switch (mType) {
    case TYPE_NULL: size = format_null(buf); break;
    case TYPE_BOOL: size = format_bool(buf, mPayload.mBool); break;
    case TYPE_INTEGER: size = format_integer(buf, mPayload.mInt); break;
    case TYPE_LONG_INTEGER: size = format_long_integer(buf, mPayload.mLongInt); break;
    case TYPE_SINGLE: size = format_single(buf, mPayload.mFloat); break;
    case TYPE_DOUBLE: size = format_double(buf, mPayload.mDouble); break;
    case TYPE_STRING: {
        // Reads the value the table holds now, not the placeholder that prepare stored.
        auto found = writer.mStrings.find(static_cast<const StringEntity*>(mPayload.mEntity)->mText);
        ORVEL_ASSERT(found != writer.mStrings.end());
        size = found != writer.mStrings.end() ? format_string(buf, found->second) : format_null(buf);
        break;
    }
    case TYPE_STREAM: {
        const StreamEntity* stream = static_cast<const StreamEntity*>(mPayload.mEntity);
        KVDWriterObject::StreamWrapper wrapper{stream->mData, stream->mSize, stream->mAlignment, stream->mSource};
        bool bstream = (stream->mFlags & STREAM_FLAG_BSTREAM) != 0;
        const auto& table = bstream ? writer.mBStreams : writer.mStreams;
        auto found = table.find(wrapper);
        ORVEL_ASSERT(found != table.end());
        if (found == table.end()) {
            size = format_null(buf);
        } else {
            size = bstream ? format_bstream(buf, found->second) : format_stream(buf, found->second);
        }
        break;
    }
    case TYPE_ARRAY: {
        // Sharing is chosen per writer through mShare and applies to every container in the tree.
        ElementImages images(writer.mShare);
        for (const KVDWriterValue& element : static_cast<const ArrayEntity*>(mPayload.mEntity)->mElements) {
            images.append(writer, element);
        }
        out.push_back(ID_ARRAY);
        append_array_structure(out, images.mOffsets);
        out.insert(out.end(), images.mBuf.begin(), images.mBuf.end());
        return;
    }
    case TYPE_OBJECT: {
        ElementImages images(writer.mShare);
        std::vector<kvd_u32> keys;
        for (const auto& member : static_cast<const ObjectEntity*>(mPayload.mEntity)->mMembers) {
            auto found = writer.mKeys.find(member.first);
            ORVEL_ASSERT(found != writer.mKeys.end());
            // Keys come in the map's ascending order, so keys[i] belongs to mOffsets[i].
            keys.push_back(found != writer.mKeys.end() ? found->second : 0);
            images.append(writer, member.second);
        }
        out.push_back(ID_OBJECT);
        // The object's image is its tag, then the key list, then the offset list, then the
        // concatenated element images.
        append_array_structure(out, keys);
        append_array_structure(out, images.mOffsets);
        out.insert(out.end(), images.mBuf.begin(), images.mBuf.end());
        return;
    }
    default:
        // A null keeps the image well formed.
        std::printf("kvd: internal error: KVDWriterValue internaly destroyed.\n");
        size = format_null(buf);
        break;
    }
    out.insert(out.end(), buf, buf + size);
}
