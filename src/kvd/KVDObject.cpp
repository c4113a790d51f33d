/*
 * Opens a KVD image for reading, from bytes in memory or through a read stream, and parses its
 * key, string and stream tables once into bounded views. Each constructor runs an open routine and
 * calls close() on failure, so a failed object has a null root and empty tables. Opening runs init
 * (header copy, header deciphering, checksum), then purge in the purge modes, then filterBody, and
 * last setupPointers, which needs the deciphered body. The allocation mode decides whether the
 * image is copied, referred to or taken over, and so which buffers the destructor frees.
 */
#include "kvd/KVDObject.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/DebugOutput.h"
#include "kvd/KVDImage.h"
#include "kvd/KVDRead.h"

namespace {

// Header offsets of the sections that lie in the image part.
constexpr unsigned kSectionOffsets[] = {
    HEADER_OFST_KEY_OFFSET_ARRAY,     HEADER_OFST_KEY_IMAGE,          HEADER_OFST_STRING_OFFSET_ARRAY,
    HEADER_OFST_STRING_IMAGE,         HEADER_OFST_STREAM_OFFSET_ARRAY, HEADER_OFST_STREAM_SIZE_ARRAY,
    HEADER_OFST_ROOT,                 HEADER_OFST_BSTREAM_OFFSET_ARRAY, HEADER_OFST_BSTREAM_SIZE_ARRAY,
    HEADER_OFST_BSTREAM_IMAGE,
};
// Counts the first seven entries, key offset array through root; the stream image offset is not
// listed because it marks the end of the image part.
constexpr unsigned kSectionsBeforeV4 = 7; // versions 1 to 3 have no bstream sections

// A zero size still asks for one byte, so a null result means only that the nothrow allocation
// failed.
unsigned char* allocateBytes(kvd_u32 size) { return new (std::nothrow) unsigned char[size > 0 ? size : 1]; }

} // namespace

// mImageSize is set before opening because imagePartFits checks the image part against it.
KVDObject::KVDObject(const unsigned char* data, unsigned size, int allocType, KVDFilter* filter) {
    mAllocType = allocType;
    mImageSize = size;
    if (!openMemory(data, size, filter))
        close();
}

// The object owns reader from here: the destructor deletes it, whether or not opening succeeded.
KVDObject::KVDObject(KVDReadStream* reader, KVDFilter* filter) {
    mReader = reader;
    mAllocType = KVD_ALLOC_ATTACH;
    if (!openStream(filter))
        close();
}

// Always copy mode, so the vector may go away once construction returns.
KVDObject::KVDObject(const std::vector<unsigned char>& image, KVDFilter* filter) {
    mAllocType = KVD_ALLOC_COPY;
    // A vector too large for a 32-bit size cannot be an image.
    const bool fits = (static_cast<kvd_u64>(image.size()) >> 32) == 0;
    mImageSize = fits ? static_cast<kvd_u32>(image.size()) : 0;
    if (!fits || !openMemory(image.data(), mImageSize, filter))
        close();
}

KVDObject::~KVDObject() {
    delete mReader;
    // Runs before the image is freed and acts only in purge mode, where the caller's whole buffer
    // was taken over.
    purgeStreams();
    if (mOwnsImage)
        delete[] mImage;
    delete[] mHeader;
}

bool KVDObject::openMemory(const unsigned char* data, unsigned size, KVDFilter* filter) {
    const int allocType = mAllocType;
    if (allocType < KVD_ALLOC_COPY || allocType > KVD_ALLOC_PURGE_REFER) {
        DEBUG_PRINTF("unknown allocation mode %d", allocType);
        return false;
    }
    // Refer mode never writes the given bytes, and deciphering works in place, so a filter cannot
    // be used with it.
    if (allocType == KVD_ALLOC_REFER && filter != nullptr) {
        kvd_report("can't apply filter to refered data");
        return false;
    }
    if (data == nullptr)
        return false;

    // The copy is made before filterBody runs, so deciphering changes only this object's bytes.
    if (allocType == KVD_ALLOC_COPY) {
        mImage = allocateBytes(size);
        if (mImage == nullptr)
            return false;
        mOwnsImage = true;
        std::memcpy(mImage, data, size);
    } else {
        // Refer and attach modes read the caller's bytes; the refer mode never
        // writes them (it takes no filter), the purge modes work on a copy.
        mImage = const_cast<unsigned char*>(data);
    }
    if (!init(mImage, size, filter))
        return false;

    // Stream data lie in the given bytes, or in the copy of mode 0.
    const unsigned char* streamBase = mImage;
    // Both purge modes move the image part into an owned compact copy; stream data are then read
    // from the caller's data, where they follow the image part, and mAllocType ends as the
    // requested mode.
    if (allocType == KVD_ALLOC_PURGE || allocType == KVD_ALLOC_PURGE_REFER) {
        mAllocType = KVD_ALLOC_ATTACH;
        const bool purged = purge();
        mAllocType = allocType;
        if (!purged)
            return false;
        streamBase = data;
    }
    if (!filterBody(filter) || !setupPointers(streamBase))
        return false;
    // Attach mode takes the caller's buffer only after a successful open, so a failure leaves it
    // with the caller; since it is later freed with delete[], it must come from new[].
    if (allocType == KVD_ALLOC_ATTACH)
        mOwnsImage = true;
    return true;
}

bool KVDObject::openStream(KVDFilter* filter) {
    if (mReader == nullptr) {
        ORVEL_ASSERT(mReader != 0);
        return false;
    }
    // The header is read in two steps: magic and version, then the rest of 40
    // bytes (versions 1 and 2) or 56 (versions 3 and 4).
    unsigned char header[HEADER_SIZE_V4];
    const unsigned headerTopSize = HEADER_OFST_KEY_OFFSET_ARRAY;
    if (mReader->Read(header, headerTopSize) != headerTopSize) {
        DEBUG_PRINTF("assert(readSize == headerTopSize)");
        return false;
    }
    const unsigned version = read_16bit_unsigned(header + HEADER_OFST_VERSION);
    // Version 0 and versions above CURRENT_VERSION are refused before the version decides how many
    // more bytes to read.
    if (std::memcmp(header, MAGIC_NUMBER, sizeof MAGIC_NUMBER) != 0 || version > CURRENT_VERSION || version == 0) {
        DEBUG_PRINTF("assert(version <= CURRENT_VERSION)");
        return false;
    }
    // Version 3 also reads 56 bytes though its header has 44; init copies only the first 44.
    const unsigned headerSize = version <= 2 ? HEADER_SIZE_V1 : HEADER_SIZE_V4;
    if (mReader->Read(header + headerTopSize, headerSize - headerTopSize) != headerSize - headerTopSize) {
        DEBUG_PRINTF("assert(readSize == headerSize - headerTopSize)");
        return false;
    }
    if (!init(header, headerSize, filter))
        return false;

    // The stream image offset is the image part's size; only that many bytes are loaded and the
    // stream data stay behind the reader.
    mStreamOffset = headerWord(HEADER_OFST_STREAM_IMAGE);
    mImageSize = mReader->Size();
    if (mImageSize < mStreamOffset || mStreamOffset < kvd_header_size(mVersion)) {
        DEBUG_PRINTF("assert(mImageSize >= mStreamOffset)");
        return false;
    }
    mImage = allocateBytes(mStreamOffset);
    if (mImage == nullptr)
        return false;
    mOwnsImage = true;
    // The image part is read again from the start, header included, so header offsets index mImage
    // directly; setupPointers then gets a null stream base, leaving mStreamImage null so stream
    // readers come from windows on mReader.
    mReader->Seek(0, 0);
    if (mReader->Read(mImage, mStreamOffset) != mStreamOffset) {
        DEBUG_PRINTF("assert(readSize == mStreamOffset)");
        return false;
    }
    // Stream data stay behind the reader.
    return filterBody(filter) && setupPointers(nullptr);
}

bool KVDObject::init(const unsigned char* header, kvd_u64 available, KVDFilter* filter) {
    // Fewer than 8 bytes cannot hold the magic and version words.
    if (available < HEADER_OFST_KEY_OFFSET_ARRAY) {
        DEBUG_PRINTF("image of %u bytes has no header", static_cast<unsigned>(available));
        return false;
    }
    const unsigned version = read_16bit_unsigned(header + HEADER_OFST_VERSION);
    const unsigned headerSize = kvd_header_size(version);
    if (headerSize == 0) {
        DEBUG_PRINTF("assert(mVersion <= CURRENT_VERSION)");
        return false;
    }
    if (available < headerSize) {
        DEBUG_PRINTF("image of %u bytes is shorter than its header", static_cast<unsigned>(available));
        return false;
    }
    mVersion = version;
    mFlags = version >= 3 ? read_16bit_unsigned(header + HEADER_OFST_FLAGS) : unsigned(KVD_FLAG_FILTER_BODY);
    // The header is copied so the filter deciphers a private copy; in memory modes the header
    // bytes inside mImage are left as stored.
    mHeader = allocateBytes(headerSize);
    if (mHeader == nullptr)
        return false;
    std::memcpy(mHeader, header, headerSize);

    if (std::memcmp(mHeader + HEADER_OFST_MAGICNUMBER, MAGIC_NUMBER, sizeof MAGIC_NUMBER) != 0) {
        DEBUG_PRINTF("assert(strcmp((const char *)(mHeader + HEADER_OFST_MAGICNUMBER), MAGIC_NUMBER) == 0)");
        return false;
    }
    if (filter != nullptr && (mFlags & KVD_FLAG_FILTER_HEADER) != 0) {
        filter->Apply(mHeader + HEADER_FILTER_RANGE1_BEGIN, HEADER_FILTER_RANGE1_SIZE);
        if (version >= 4)
            filter->Apply(mHeader + HEADER_FILTER_RANGE2_BEGIN, HEADER_FILTER_RANGE2_SIZE);
    }
    // Versions 1 and 2 carry no checksum; the compare follows the deciphering because the checksum
    // word lies in the first filtered range.
    if (version >= 3 && read_32bit_unsigned(mHeader + HEADER_OFST_CHECKSUM) != kvd_header_checksum(mHeader, version)) {
        DEBUG_PRINTF("assert(read_32bit_unsigned(mHeader + HEADER_OFST_CHECKSUM) == kvd_u32(checksum))");
        return false;
    }
    return true;
}

// Reads the deciphered header copy, which is only the version's header size long, so bstream words
// are read only when mVersion is at least 4.
kvd_u32 KVDObject::headerWord(unsigned offset) const { return read_32bit_unsigned(mHeader + offset); }

bool KVDObject::imagePartFits() const {
    const kvd_u32 part = headerWord(HEADER_OFST_STREAM_IMAGE);
    // In stream mode mImageSize is the reader's size, so this bounds the part by the whole stream.
    if (part < kvd_header_size(mVersion) || part > mImageSize) {
        DEBUG_PRINTF("stream data offset %u lies outside the image of %u bytes", part, mImageSize);
        return false;
    }
    return true;
}

bool KVDObject::purge() {
    // The image part moves into a compact copy; the stream data stay where
    // they are.
    if (!imagePartFits())
        return false;
    const kvd_u32 part = headerWord(HEADER_OFST_STREAM_IMAGE);
    unsigned char* compact = allocateBytes(part);
    if (compact == nullptr)
        return false;
    // The caller's buffer is neither changed nor freed here; mImage now points at the copy of its
    // first part bytes.
    std::memcpy(compact, mImage, part);
    mImage = compact;
    mOwnsImage = true;
    mAllocType = KVD_ALLOC_PURGE;
    return true;
}

bool KVDObject::filterBody(KVDFilter* filter) {
    if (filter == nullptr || (mFlags & KVD_FLAG_FILTER_BODY) == 0)
        return true;
    if (!imagePartFits())
        return false;
    // The body lies between the header and the stream data, checked before
    // the filter sees it: a start past the end would wrap its size.
    const kvd_u32 begin = headerWord(HEADER_OFST_KEY_OFFSET_ARRAY);
    // Only [begin, end) is deciphered and the bytes from end to the image part's end stay as
    // stored; begin 56 and end 300 filter 244 bytes.
    const kvd_u32 end = headerWord(mVersion >= 4 ? HEADER_OFST_BSTREAM_OFFSET_ARRAY : HEADER_OFST_STREAM_OFFSET_ARRAY);
    if (begin < kvd_header_size(mVersion) || begin > end || end > headerWord(HEADER_OFST_STREAM_IMAGE)) {
        DEBUG_PRINTF("filtered body [%u, %u) lies outside the image part", begin, end);
        return false;
    }
    filter->Apply(mImage + begin, end - begin);
    return true;
}

bool KVDObject::setupPointers(const unsigned char* streamBase) {
    if (!imagePartFits())
        return false;
    const kvd_u32 part = headerWord(HEADER_OFST_STREAM_IMAGE);
    mPart = KVDBytes(mImage, part);
    const unsigned sections = mVersion >= 4 ? sizeof kSectionOffsets / sizeof kSectionOffsets[0] : kSectionsBeforeV4;
    for (unsigned i = 0; i < sections; ++i) {
        // Every section start must lie inside the part, so each raw pointer set below lies in
        // mImage.
        if (headerWord(kSectionOffsets[i]) > part) {
            DEBUG_PRINTF("section at header offset %u lies outside the image part", kSectionOffsets[i]);
            return false;
        }
    }
    // The end of the block that starts at a section: the next section start,
    // or the end of the image part.
    auto blockEnd = [&](kvd_u32 begin) {
        // With sections at 56, 120 and 300 and a part of 400 bytes, blockEnd(120) is 300 and
        // blockEnd(300) is 400.
        kvd_u32 end = part;
        for (unsigned i = 0; i < sections; ++i) {
            const kvd_u32 at = headerWord(kSectionOffsets[i]);
            if (at > begin && at < end)
                end = at;
        }
        return end;
    };

    mKeyOffsetArray = mImage + headerWord(HEADER_OFST_KEY_OFFSET_ARRAY);
    mKeyImage = mImage + headerWord(HEADER_OFST_KEY_IMAGE);
    mStringOffsetArray = mImage + headerWord(HEADER_OFST_STRING_OFFSET_ARRAY);
    mStringImage = mImage + headerWord(HEADER_OFST_STRING_IMAGE);
    mStreamOffsetArray = mImage + headerWord(HEADER_OFST_STREAM_OFFSET_ARRAY);
    mStreamSizeArray = mImage + headerWord(HEADER_OFST_STREAM_SIZE_ARRAY);
    mStreamImage = streamBase != nullptr ? streamBase + part : nullptr;
    mFilterBegin = mImage + headerWord(HEADER_OFST_KEY_OFFSET_ARRAY);
    if (mVersion >= 4) {
        mBStreamOffsetArray = mImage + headerWord(HEADER_OFST_BSTREAM_OFFSET_ARRAY);
        mBStreamSizeArray = mImage + headerWord(HEADER_OFST_BSTREAM_SIZE_ARRAY);
        mBStreamImage = mImage + headerWord(HEADER_OFST_BSTREAM_IMAGE);
        mFilterEnd = mImage + headerWord(HEADER_OFST_BSTREAM_OFFSET_ARRAY);
    } else {
        mFilterEnd = mImage + headerWord(HEADER_OFST_STREAM_OFFSET_ARRAY);
    }
    // Never wraps: imagePartFits has already required part <= mImageSize.
    mStreamImageSize = mImageSize - part;

    // Every table is parsed once here, inside the image part.
    bool ok = true;
    // Version 1 keeps a sorted offset array with a block of names; later versions keep three
    // arrays one after another at the key image, base, check and tail, read by the key
    // dictionary's trie walk.
    if (mVersion == 1) {
        ok = mPart.arrayStructure(headerWord(HEADER_OFST_KEY_OFFSET_ARRAY), &mKeyOffsets);
        mKeyNames = KVDTextBlock(mPart.range(headerWord(HEADER_OFST_KEY_IMAGE), blockEnd(headerWord(HEADER_OFST_KEY_IMAGE))));
    } else {
        const kvd_u64 base = headerWord(HEADER_OFST_KEY_IMAGE);
        // base and check need equal counts because the trie walk bounds a slot by base's count and
        // then reads check at that slot.
        ok = mPart.arrayStructure(base, &mTrieBase) && mPart.arrayStructure(base + mTrieBase.size, &mTrieCheck) &&
             mPart.arrayStructure(base + mTrieBase.size + mTrieCheck.size, &mTrieTail) &&
             mTrieBase.valueNum == mTrieCheck.valueNum;
    }
    if (!ok) {
        DEBUG_PRINTF("damaged key dictionary");
        return false;
    }
    mStrings = KVDTextBlock(mPart.range(headerWord(HEADER_OFST_STRING_IMAGE), blockEnd(headerWord(HEADER_OFST_STRING_IMAGE))));
    if (!mPart.arrayStructure(headerWord(HEADER_OFST_STRING_OFFSET_ARRAY), &mStringOffsets) ||
        !mPart.arrayStructure(headerWord(HEADER_OFST_STREAM_OFFSET_ARRAY), &mStreamOffsets) ||
        !mPart.arrayStructure(headerWord(HEADER_OFST_STREAM_SIZE_ARRAY), &mStreamSizes)) {
        DEBUG_PRINTF("damaged string or stream table");
        return false;
    }
    // Each stream lies inside its block: streams in the stream block,
    // bstreams between their data offset and the next section.
    auto tableFits = [](const KVDArrayStructure& offsets, const KVDArrayStructure& sizes, kvd_u64 block) {
        // The smaller count is checked; tableIndexFits refuses any index beyond either array, so
        // no unchecked pair is ever read.
        const kvd_u32 n = offsets.valueNum < sizes.valueNum ? offsets.valueNum : sizes.valueNum;
        for (kvd_u32 i = 0; i < n; ++i) {
            // Summed in 64 bits, so an offset of 0xFFFFFFF0 with a size of 0x20 gives 0x100000010
            // and fails instead of wrapping.
            if (kvd_u64(get_array_value(&offsets, i)) + get_array_value(&sizes, i) > block)
                return false;
        }
        return true;
    };
    if (!tableFits(mStreamOffsets, mStreamSizes, mStreamImageSize)) {
        DEBUG_PRINTF("stream outside the stream data");
        return false;
    }
    if (mVersion >= 4) {
        const kvd_u32 bstreams = headerWord(HEADER_OFST_BSTREAM_IMAGE);
        // bstream data run from their section start to the next section start or the part's end.
        if (!mPart.arrayStructure(headerWord(HEADER_OFST_BSTREAM_OFFSET_ARRAY), &mBStreamOffsets) ||
            !mPart.arrayStructure(headerWord(HEADER_OFST_BSTREAM_SIZE_ARRAY), &mBStreamSizes) ||
            !tableFits(mBStreamOffsets, mBStreamSizes, blockEnd(bstreams) - bstreams)) {
            DEBUG_PRINTF("damaged bstream table");
            return false;
        }
    }
    mRoot = mPart.value(headerWord(HEADER_OFST_ROOT));
    if (mRoot == nullptr) {
        DEBUG_PRINTF("root value outside the image part");
        return false;
    }
    return true;
}

// Leaves mReader, mAllocType and mImageSize as they were, so the destructor still deletes the
// reader; everything read from the image reads as empty.
void KVDObject::close() {
    // Frees only what this object allocated; the caller's buffer stays the
    // caller's even in the modes that would have taken it over.
    if (mOwnsImage)
        delete[] mImage;
    delete[] mHeader;
    mImage = nullptr;
    mOwnsImage = false;
    mHeader = nullptr;
    mStreamOffset = 0;
    mVersion = 0;
    mFlags = 0;
    mKeyOffsetArray = mKeyImage = mStringOffsetArray = mStringImage = nullptr;
    mStreamOffsetArray = mStreamSizeArray = mStreamImage = nullptr;
    mBStreamOffsetArray = mBStreamSizeArray = mBStreamImage = nullptr;
    mRoot = nullptr;
    mFilterBegin = mFilterEnd = nullptr;
    mStreamImageSize = 0;
    mPart = KVDBytes();
    mKeyOffsets = mTrieBase = mTrieCheck = mTrieTail = KVDArrayStructure();
    mStringOffsets = mStreamOffsets = mStreamSizes = mBStreamOffsets = mBStreamSizes = KVDArrayStructure();
    mKeyNames = mStrings = KVDTextBlock();
}

KVDValue KVDObject::root() const {
    return mRoot != nullptr ? KVDValue(const_cast<KVDObject*>(this), mRoot) : KVDValue();
}

const unsigned char* KVDObject::image() const {
    ORVEL_ASSERT(mAllocType != KVD_ALLOC_PURGE);
    return mImage;
}

// close() nulls mStreamImage, so after a failed open this never frees the caller's buffer; in
// refer-purge mode mAllocType stays KVD_ALLOC_PURGE_REFER and the caller keeps its buffer.
void KVDObject::purgeStreams() {
    if (mAllocType != KVD_ALLOC_PURGE || mStreamImage == nullptr)
        return;
    // The buffer that the caller handed over starts the image part's size
    // before the stream data.
    delete[] (mStreamImage - headerWord(HEADER_OFST_STREAM_IMAGE));
    mStreamImage = nullptr;
}

const char* KVDObject::getString(unsigned index) const {
    if (index >= mStringOffsets.valueNum) {
        DEBUG_PRINTF("assert(stringTag < stringOffsetArray.valueNum)");
        return nullptr;
    }
    const char* text = mStrings.text(get_array_value(&mStringOffsets, index));
    // An index past the table gives null, while a text not terminated inside the string block
    // gives an empty string.
    return text != nullptr ? text : "";
}

namespace {

// Both arrays must hold the index, since tableFits checked only the smaller count.
bool tableIndexFits(const KVDArrayStructure& offsets, const KVDArrayStructure& sizes, unsigned index) {
    if (index >= offsets.valueNum) {
        DEBUG_PRINTF("assert(streamTag < streamOffsetArray.valueNum)");
        return false;
    }
    if (index >= sizes.valueNum) {
        DEBUG_PRINTF("assert(streamTag < streamSizeArray.valueNum)");
        return false;
    }
    return true;
}

} // namespace

// Null in stream mode, where stream data were never loaded; createStreamReader serves both modes.
const unsigned char* KVDObject::getStreamData(unsigned index) const {
    if (mStreamImage == nullptr || !tableIndexFits(mStreamOffsets, mStreamSizes, index))
        return nullptr;
    return mStreamImage + get_array_value(&mStreamOffsets, index);
}

// bstream data lie inside the image part, so this works in memory and stream modes; the pointer is
// null before version 4.
const unsigned char* KVDObject::getBStreamData(unsigned index) const {
    if (mBStreamImage == nullptr || !tableIndexFits(mBStreamOffsets, mBStreamSizes, index))
        return nullptr;
    return mBStreamImage + get_array_value(&mBStreamOffsets, index);
}

unsigned KVDObject::streamSize(unsigned index) const {
    // A bad index gives 0, the same as an empty stream.
    return tableIndexFits(mStreamOffsets, mStreamSizes, index) ? get_array_value(&mStreamSizes, index) : 0;
}

unsigned KVDObject::bstreamSize(unsigned index) const {
    return tableIndexFits(mBStreamOffsets, mBStreamSizes, index) ? get_array_value(&mBStreamSizes, index) : 0;
}

KVDReadStream* KVDObject::createStreamReader(unsigned index) const {
    if (!tableIndexFits(mStreamOffsets, mStreamSizes, index))
        return nullptr;
    const kvd_u32 offset = get_array_value(&mStreamOffsets, index);
    const kvd_u32 size = get_array_value(&mStreamSizes, index);
    // In stream mode the window starts at mStreamOffset, the image part's size, plus the stream's
    // own offset, which is an absolute position in the reader.
    if (mReader != nullptr)
        return new (std::nothrow) KVDReadStreamWindow(mReader, mStreamOffset + offset, size);
    if (mStreamImage != nullptr)
        return new (std::nothrow) KVDMemoryReadStream(mStreamImage + offset, size);
    // Null also when the nothrow allocation fails; the object keeps no pointer to any reader it
    // returns.
    return nullptr;
}

KVDReadStream* KVDObject::createBStreamReader(unsigned index) const {
    if (mBStreamImage == nullptr || !tableIndexFits(mBStreamOffsets, mBStreamSizes, index))
        return nullptr;
    const kvd_u32 offset = get_array_value(&mBStreamOffsets, index);
    const kvd_u32 size = get_array_value(&mBStreamSizes, index);
    // The image part starts at reader offset 0, so the bstream section offset plus the entry
    // offset is already absolute.
    if (mReader != nullptr)
        return new (std::nothrow) KVDReadStreamWindow(mReader, headerWord(HEADER_OFST_BSTREAM_IMAGE) + offset, size);
    return new (std::nothrow) KVDMemoryReadStream(mBStreamImage + offset, size);
}
