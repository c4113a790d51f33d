// A node of the tree that the writer turns into an image: null, boolean,
// integer, real, string, stream, array or object. Strings, streams, arrays
// and objects live in reference-counted entities that copies of a node
// share, so a change made through one copy is seen through all of them.
#pragma once

#include "kvd/KVDFormat.h"

#include <string>
#include <type_traits>
#include <vector>

class KVDReadStream;
class KVDWriterObject;

class KVDWriterValue {
public:
    struct Entity;
    struct StringEntity;
    struct StreamEntity;
    struct ArrayEntity;
    struct ObjectEntity;

    KVDWriterValue() : mType(TYPE_NULL) { mPayload.mLongInt = 0; }
    KVDWriterValue(const KVDWriterValue& other);
    ~KVDWriterValue() { release(); }

    KVDWriterValue& operator=(const KVDWriterValue& other);
    KVDWriterValue& operator=(int value) { setInt(value); return *this; }
    // long is 64 bits wide on some hosts and 32 on others; it is stored as
    // a long integer, whose image is the same as an int's when it fits.
    KVDWriterValue& operator=(long value) { setLongInt(value); return *this; }
    KVDWriterValue& operator=(long long value) { setLongInt(value); return *this; }
    KVDWriterValue& operator=(float value) { setFloat(value); return *this; }
    KVDWriterValue& operator=(double value) { setDouble(value); return *this; }
    KVDWriterValue& operator=(const char* value) { setString(value); return *this; }
    KVDWriterValue& operator=(const std::string& value) { setString(value); return *this; }
    KVDWriterValue& operator=(bool value) { setBool(value); return *this; }

    void setBool(bool value);
    void setInt(kvd_s32 value);
    void setLongInt(kvd_s64 value);
    void setFloat(float value);
    void setDouble(double value);
    void setString(const std::string& value);
    // Keeps the caller's pointer when refer is 1 or size is 0 (the bytes must
    // then live until the image is written), otherwise copies the bytes.
    // Flags bit 0 makes the stream a bstream.
    void setStream(const void* data, unsigned size, unsigned alignment, int refer, int flags);
    // Takes the source over; its size is the source's size.
    void setStream(KVDReadStream* source, unsigned alignment, int flags);

    void toArray();
    void toObject();

    // The node becomes an array if null; null elements are appended until
    // the index exists. References to elements stay valid while elements
    // are appended.
    KVDWriterValue& operator[](unsigned index);
    // Any integer index, so that v[0] does not read as a null name.
    template <class Index>
        requires std::is_integral_v<Index>
    KVDWriterValue& operator[](Index index) { return (*this)[(unsigned)index]; }
    // The node becomes an object if null; a missing member is created null.
    KVDWriterValue& operator[](const std::string& name);
    KVDWriterValue& operator[](const char* name);

    void add(const KVDWriterValue& value);
    void add(const std::string& name, const KVDWriterValue& value);

    void clear();

    int type() const { return mType; }

    // The writer's passes: collect names, strings and streams; encode.
    void prepare(KVDWriterObject& writer) const;
    void createValueImage(KVDWriterObject& writer, std::vector<unsigned char>& out) const;

private:
    union Payload {
        bool mBool;
        kvd_s32 mInt;
        kvd_s64 mLongInt;
        float mFloat;
        double mDouble;
        Entity* mEntity;
    };

    struct ElementImages;

    bool hasEntity() const;
    void release();

    int mType;
    Payload mPayload;
};
