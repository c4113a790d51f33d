// Writes a tree of KVDWriterValue nodes as an image of version 3 or 4:
// collects the key names, strings and streams into sorted tables without
// duplicates, builds the key dictionary, encodes the values, lays out and
// aligns the streams, computes the header checksum and enciphers last.
#pragma once

#include "kvd/KVDFilter.h"
#include "kvd/KVDFormat.h"
#include "kvd/KVDWriteStream.h"
#include "kvd/KVDWriterValue.h"

#include <map>
#include <string>
#include <vector>

class KVDReadStream;

class KVDWriterObject {
public:
    // One stream table entry. Ordered by alignment, then size, then the
    // source streams' addresses when either side has a source, else the
    // bytes: equal streams become one entry.
    struct StreamWrapper {
        const unsigned char* data;
        unsigned size;
        unsigned alignment;
        KVDReadStream* source;

        bool operator<(const StreamWrapper& other) const;
    };

    typedef std::map<std::string, kvd_u32> KeyMap;

    KVDWriterObject() = default;

    // Store byte-identical element images of an array or object once.
    void setShare(bool share) { mShare = share; }
    // Any call makes the image version 4; value 1 adds the big-endian flag.
    void setEndian(int value)
    {
        mEndian = value;
        mEndianSet = true;
    }

    // Writes one image. flags bit 0 enciphers the header, bit 1 the body;
    // both are dropped without a filter. False, after a message, when the
    // image cannot be written (its offsets would not fit 32 bits, a member
    // name holds a zero byte) or the stream did not take all of it.
    bool write(const KVDWriterValue& root, KVDWriteStream* out, KVDFilter* filter, int flags);
    // The image as a byte vector; empty when write fails.
    std::vector<unsigned char> createImage(const KVDWriterValue& root, KVDFilter* filter, int flags);

    // Appends the dictionary of the keys (in map order, which is their
    // index order) to out: the base, check and tail array structures.
    static void createKeyImage(const KeyMap& keys, std::vector<unsigned char>& out);

private:
    friend class KVDWriterValue;
    struct KeyTrie;
    struct Image;

    // Collects the tables, encodes the tree, lays out the sections and
    // enciphers: everything but the output.
    bool layout(const KVDWriterValue& root, KVDFilter* filter, int flags, Image& image);
    bool output(const Image& image, KVDWriteStream* out) const;

    // Places one range of names at depth `depth` below slot `parent`.
    static void buildDoubleArray(KeyTrie& trie, std::size_t begin, std::size_t end, std::size_t depth,
                                 kvd_u32 parent);

    KeyMap mKeys;
    std::map<std::string, kvd_u32> mStrings;
    std::map<StreamWrapper, kvd_u32> mStreams;
    std::map<StreamWrapper, kvd_u32> mBStreams;
    bool mShare = true;
    int mEndian = 0;
    bool mEndianSet = false;
};
