// One opened KVD image in one of five allocation modes, with its key
// dictionary and the tables that values refer to.
#pragma once

#include <string>
#include <vector>

#include "kvd/KVDBytes.h"
#include "kvd/KVDFilter.h"
#include "kvd/KVDFormat.h"
#include "kvd/KVDReadStream.h"
#include "kvd/KVDValue.h"

enum : int {
    KVD_ALLOC_COPY = 0,        // a private copy of all given bytes
    KVD_ALLOC_REFER = 1,       // the caller's bytes as they are; no filter
    KVD_ALLOC_ATTACH = 2,      // the caller's new[] buffer, taken over
    KVD_ALLOC_PURGE = 3,       // a compact copy of the image part; the buffer is taken over
    KVD_ALLOC_PURGE_REFER = 4, // a compact copy of the image part; the caller keeps the buffer
};

class KVDObject {
public:
    struct KeyHashEntry {
        std::string name; // the looked-up text, copied
        long long index;  // key index, -1 for a name known to be absent
    };

    KVDObject(const unsigned char* data, unsigned size, int allocType, KVDFilter* filter = nullptr);
    // Opens an image from a stream, which the object takes over.
    KVDObject(KVDReadStream* reader, KVDFilter* filter);
    // Opens a private copy of the vector's bytes.
    KVDObject(const std::vector<unsigned char>& image, KVDFilter* filter);
    virtual ~KVDObject();

    KVDObject(const KVDObject&) = delete;
    KVDObject& operator=(const KVDObject&) = delete;

    // False when the image could not be opened; its root is then the null value.
    bool isOpen() const { return mRoot != nullptr; }

    KVDValue root() const;
    unsigned version() const { return mVersion; }
    bool isBigEndian() const { return (mFlags & KVD_FLAG_BIG_ENDIAN) != 0; }
    const unsigned char* image() const;
    bool isStreamUnloaded() const { return mStreamImage == nullptr; }
    unsigned totalStreamSize() const { return mStreamImageSize; }
    void purgeStreams();

    // Key dictionary.
    bool findKey(const char* name, unsigned* index, int* hint);
    std::string getKeyName(unsigned index) const;
    void setKeyHash(bool enable);

    // Tables of strings, streams and bstreams.
    const char* getString(unsigned index) const;
    const unsigned char* getStreamData(unsigned index) const;
    const unsigned char* getBStreamData(unsigned index) const;
    unsigned streamSize(unsigned index) const;
    unsigned bstreamSize(unsigned index) const;
    KVDReadStream* createStreamReader(unsigned index) const;
    KVDReadStream* createBStreamReader(unsigned index) const;

    // The image part (header to stream data) through which values are read.
    const KVDBytes& imagePart() const { return mPart; }

private:
    bool openMemory(const unsigned char* data, unsigned size, KVDFilter* filter);
    bool openStream(KVDFilter* filter);
    bool init(const unsigned char* header, kvd_u64 available, KVDFilter* filter);
    bool purge();
    bool filterBody(KVDFilter* filter);
    bool imagePartFits() const;
    // Sets the section pointers and parses the tables; the stream data lie at
    // streamBase plus the stream data offset, or behind the reader (null).
    bool setupPointers(const unsigned char* streamBase);
    void close();

    bool findKeyTrie(const char* name, unsigned* index) const;
    bool findKeySorted(const char* name, unsigned* index) const;
    const char* sortedKeyName(unsigned index) const;
    unsigned calcKeyHash(const char* name, int* hint) const;
    bool findKeyHash(const char* name, unsigned* index, bool* found, int* hint) const;
    void registerKeyHash(const char* name, unsigned index, bool found, int* hint);

    kvd_u32 headerWord(unsigned offset) const;

    KVDReadStream* mReader = nullptr;
    kvd_u32 mStreamOffset = 0;
    unsigned char* mImage = nullptr;
    bool mOwnsImage = false; // mImage is freed with the object
    unsigned char* mHeader = nullptr;
    kvd_u32 mImageSize = 0;
    int mAllocType = KVD_ALLOC_COPY;
    unsigned mVersion = 0;
    unsigned mFlags = 0;
    const unsigned char* mKeyOffsetArray = nullptr;
    const unsigned char* mKeyImage = nullptr;
    const unsigned char* mStringOffsetArray = nullptr;
    const unsigned char* mStringImage = nullptr;
    const unsigned char* mStreamOffsetArray = nullptr;
    const unsigned char* mStreamSizeArray = nullptr;
    const unsigned char* mStreamImage = nullptr;
    const unsigned char* mBStreamOffsetArray = nullptr;
    const unsigned char* mBStreamSizeArray = nullptr;
    const unsigned char* mBStreamImage = nullptr;
    const unsigned char* mRoot = nullptr;
    unsigned char* mFilterBegin = nullptr;
    unsigned char* mFilterEnd = nullptr;
    kvd_u32 mStreamImageSize = 0;
    std::vector<std::vector<KeyHashEntry>> mKeyHash;

    // The checked views and the parsed tables, set up with the pointers.
    KVDBytes mPart;
    KVDArrayStructure mKeyOffsets;   // version 1
    KVDTextBlock mKeyNames;          // version 1
    KVDArrayStructure mTrieBase;     // versions 2 to 4
    KVDArrayStructure mTrieCheck;
    KVDArrayStructure mTrieTail;
    KVDArrayStructure mStringOffsets;
    KVDTextBlock mStrings;
    KVDArrayStructure mStreamOffsets;
    KVDArrayStructure mStreamSizes;
    KVDArrayStructure mBStreamOffsets;
    KVDArrayStructure mBStreamSizes;
};
