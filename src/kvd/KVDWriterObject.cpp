/*
 * Turns a value tree into one image in two passes. layout clears the key, string and stream tables
 * before root.prepare runs. It numbers those tables in map order, builds the key dictionary and
 * string table, and places the streams with a counting stream. It then encodes the root, computes
 * every section offset in 64 bits, fills and checksums the header and applies the filter. output
 * sends the sections in the same order, pads with zeros up to each planned offset and checks the
 * byte count. write and createImage run the two passes in sequence.
 */
#include "kvd/KVDWriterObject.h"

#include "kvd/Adler32.h"
#include "kvd/KVDWrite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Every offset of an image, and its size, must fit 32 bits.
const kvd_u64 OFFSET_LIMIT = 0xFFFFFFFFu;

// Rounds up to a multiple of alignment: 13 with alignment 8 gives 16, and alignment 0 leaves the
// value unchanged.
kvd_u64 round_up(kvd_u64 value, unsigned alignment)
{
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

// Where the streams of one table go within their data block.
struct StreamLayout {
    std::vector<kvd_u32> offsets;
    std::vector<kvd_u32> sizes;
    // The largest alignment in the table; the block's start is later rounded up to it.
    unsigned maxAlignment = 0;
    // Bytes from the block's start to the end of its last stream, padding included.
    kvd_u64 total = 0;
};

// Numbers the streams in map order and lays them out, each at a multiple
// of its alignment, through a counting stream. False when the block would
// not fit 32 bits.
bool layout_streams(std::map<KVDWriterObject::StreamWrapper, kvd_u32>& table, StreamLayout& layout)
{
    KVDDummyWriteStream counter(0);
    kvd_u32 index = 0;
    for (auto& entry : table) {
        // A stream's index is its position in map order, so streams the map merged as equal share
        // one index.
        entry.second = index++;
        insert_padding(&counter, entry.first.alignment);
        // Checked after the padding and again after the bytes, in 64 bits, so the offset pushed
        // below still fits the 32-bit Position.
        if (counter.total() > OFFSET_LIMIT) {
            return false;
        }
        layout.offsets.push_back(counter.Position());
        layout.sizes.push_back(entry.first.size);
        // The counter only adds the size and never reads the bytes.
        counter.Write(entry.first.data, entry.first.size);
        if (counter.total() > OFFSET_LIMIT) {
            return false;
        }
        layout.maxAlignment = std::max(layout.maxAlignment, entry.first.alignment);
    }
    layout.total = counter.total();
    return true;
}

// Writes the streams of a table at their offsets from dataOffset; `at` is
// the image offset reached so far.
void write_streams(KVDWriteStream* out, const std::map<KVDWriterObject::StreamWrapper, kvd_u32>& table,
                   const StreamLayout& layout, kvd_u64 dataOffset, kvd_u64& at)
{
    std::size_t i = 0;
    for (const auto& entry : table) {
        kvd_u64 target = dataOffset + layout.offsets[i++];
        // Fills the padding that layout_streams counted before this stream.
        write_zeros(out, target - at);
        if (entry.first.source) {
            // A source is copied from its own start until it runs dry. If it yields more or fewer
            // bytes than size, the output falls out of step, and the size check in output reports
            // that.
            out->Write(entry.first.source);
        } else if (entry.first.size) {
            out->Write(entry.first.data, entry.first.size);
        }
        at = target + entry.first.size;
    }
}

void write_offset(unsigned char* header, unsigned field, kvd_u64 offset)
{
    // Truncates to 32 bits. layout refuses any image over OFFSET_LIMIT before it writes an offset,
    // so no offset loses bits.
    write_32bit_unsigned(header + field, (kvd_u32)offset);
}

} // namespace

bool KVDWriterObject::StreamWrapper::operator<(const StreamWrapper& other) const
{
    if (alignment != other.alignment) {
        return alignment < other.alignment;
    }
    if (size != other.size) {
        return size < other.size;
    }
    // When either side has a source, the pointers decide, so two entries are equal only when they
    // name the same source, and a source entry never merges with an in-memory one.
    if (source || other.source) {
        return std::less<KVDReadStream*>()(source, other.source);
    }
    if (data == other.data || size == 0) {
        return false;
    }
    return std::memcmp(data, other.data, size) < 0;
}

// One image, laid out and enciphered, ready to be written.
struct KVDWriterObject::Image {
    unsigned char header[HEADER_SIZE_V4] = {};
    unsigned headerSize = 0;
    bool version4 = false;
    std::vector<unsigned char> keyImage;
    std::vector<unsigned char> rootImage;
    std::vector<unsigned char> stringOffsetImage;
    std::vector<unsigned char> stringImage;
    std::vector<unsigned char> bstreamOffsetImage;
    std::vector<unsigned char> bstreamSizeImage;
    std::vector<unsigned char> streamOffsetImage;
    std::vector<unsigned char> streamSizeImage;
    StreamLayout bstreams;
    StreamLayout streams;
    // Offsets in 64 bits, so that an image past 4 GiB is refused rather
    // than wrapped.
    kvd_u64 bstreamSizeArray = 0;
    kvd_u64 bstreamData = 0;
    kvd_u64 streamOffsetArray = 0;
    kvd_u64 streamSizeArray = 0;
    kvd_u64 streamData = 0;
    kvd_u64 size = 0;
};

bool KVDWriterObject::layout(const KVDWriterValue& root, KVDFilter* filter, int flags, Image& image)
{
    if (!filter) {
        // Without a filter both cipher bits are cleared, so they are neither set in the header nor
        // acted on below.
        flags &= ~(int)(KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY);
    }

    // The tables are emptied so that one object can write several images, and then root.prepare
    // runs.
    mKeys.clear();
    mStrings.clear();
    mStreams.clear();
    mBStreams.clear();
    root.prepare(*this);

    // A zero byte inside a name would end it early in the dictionary.
    for (const auto& key : mKeys) {
        if (key.first.find('\0') != std::string::npos) {
            std::printf("kvd: member name '%s' holds a zero byte and can't be written.\n", key.first.c_str());
            return false;
        }
    }

    // The dictionary is built from the names in map order, and each key is then numbered in that
    // same order.
    createKeyImage(mKeys, image.keyImage);
    kvd_u32 index = 0;
    for (auto& key : mKeys) {
        key.second = index++;
    }

    std::vector<kvd_u32> stringOffsets;
    index = 0;
    // Strings are stored end to end, each followed by a zero byte: "ab" and "c" give offsets 0 and
    // 3 in a 5-byte image.
    for (auto& text : mStrings) {
        text.second = index++;
        stringOffsets.push_back((kvd_u32)image.stringImage.size());
        image.stringImage.insert(image.stringImage.end(), text.first.begin(), text.first.end());
        image.stringImage.push_back(0);
    }

    if (!layout_streams(mStreams, image.streams) || !layout_streams(mBStreams, image.bstreams)) {
        std::printf("kvd: image too large: its offsets don't fit 32 bits.\n");
        return false;
    }

    // The root is encoded only after all four tables carry their indices.
    root.createValueImage(*this, image.rootImage);

    image.stringOffsetImage = create_array_structure(stringOffsets);
    image.streamOffsetImage = create_array_structure(image.streams.offsets);
    image.streamSizeImage = create_array_structure(image.streams.sizes);
    image.bstreamOffsetImage = create_array_structure(image.bstreams.offsets);
    image.bstreamSizeImage = create_array_structure(image.bstreams.sizes);

    // Any byte stream or any setEndian call forces version 4, and only version 4 places byte
    // stream sections.
    image.version4 = !mBStreams.empty() || mEndianSet;
    unsigned version = image.version4 ? 4 : 3;
    image.headerSize = image.version4 ? HEADER_SIZE_V4 : HEADER_SIZE_V3;
    if (image.version4 && mEndian == 1) {
        flags |= KVD_FLAG_BIG_ENDIAN;
    }

    // The sections follow in a fixed order: header, key dictionary, root, string offsets, strings,
    // byte stream arrays and data, then stream arrays and data.
    kvd_u64 rootOffset = image.headerSize + (kvd_u64)image.keyImage.size();
    kvd_u64 stringOffsetArray = rootOffset + image.rootImage.size();
    kvd_u64 stringData = stringOffsetArray + image.stringOffsetImage.size();
    kvd_u64 bstreamOffsetArray = stringData + image.stringImage.size();
    image.bstreamSizeArray = bstreamOffsetArray + image.bstreamOffsetImage.size();
    // Each data block starts at its table's largest alignment: if the arrays end at 101 and the
    // largest alignment is 16, the data starts at 112.
    image.bstreamData = round_up(image.bstreamSizeArray + image.bstreamSizeImage.size(), image.bstreams.maxAlignment);
    // In version 3 the byte stream arrays are built but take no room, because the stream arrays
    // start where they would have begun.
    image.streamOffsetArray = image.version4 ? image.bstreamData + image.bstreams.total : bstreamOffsetArray;
    image.streamSizeArray = image.streamOffsetArray + image.streamOffsetImage.size();
    image.streamData = round_up(image.streamSizeArray + image.streamSizeImage.size(), image.streams.maxAlignment);
    image.size = image.streamData + image.streams.total;
    // Only the total is checked, because no offset exceeds it.
    if (image.size > OFFSET_LIMIT) {
        std::printf("kvd: image too large: its offsets don't fit 32 bits.\n");
        return false;
    }

    unsigned char* header = image.header;
    std::memcpy(header + HEADER_OFST_MAGICNUMBER, MAGIC_NUMBER, sizeof MAGIC_NUMBER);
    write_16bit_unsigned(header + HEADER_OFST_VERSION, version);
    write_16bit_unsigned(header + HEADER_OFST_FLAGS, (kvd_u32)flags);
    write_offset(header, HEADER_OFST_KEY_OFFSET_ARRAY, image.headerSize);
    write_offset(header, HEADER_OFST_KEY_IMAGE, image.headerSize);
    write_offset(header, HEADER_OFST_STRING_OFFSET_ARRAY, stringOffsetArray);
    write_offset(header, HEADER_OFST_STRING_IMAGE, stringData);
    write_offset(header, HEADER_OFST_STREAM_OFFSET_ARRAY, image.streamOffsetArray);
    write_offset(header, HEADER_OFST_STREAM_SIZE_ARRAY, image.streamSizeArray);
    write_offset(header, HEADER_OFST_STREAM_IMAGE, image.streamData);
    write_offset(header, HEADER_OFST_ROOT, rootOffset);
    if (image.version4) {
        write_offset(header, HEADER_OFST_BSTREAM_OFFSET_ARRAY, bstreamOffsetArray);
        write_offset(header, HEADER_OFST_BSTREAM_SIZE_ARRAY, image.bstreamSizeArray);
        write_offset(header, HEADER_OFST_BSTREAM_IMAGE, image.bstreamData);
    }
    // The checksum covers the first header range, and the second one as well in version 4.
    Adler32 checksum(header + HEADER_FILTER_RANGE1_BEGIN, HEADER_CHECKSUM_RANGE1_SIZE);
    if (image.version4) {
        checksum.update(header + HEADER_FILTER_RANGE2_BEGIN, HEADER_FILTER_RANGE2_SIZE);
    }
    write_32bit_unsigned(header + HEADER_OFST_CHECKSUM, checksum);

    // Enciphered last, so the checksum word is enciphered with the header.
    if (flags & KVD_FLAG_FILTER_HEADER) {
        filter->Apply(header + HEADER_FILTER_RANGE1_BEGIN, HEADER_FILTER_RANGE1_SIZE);
        if (image.version4) {
            filter->Apply(header + HEADER_FILTER_RANGE2_BEGIN, HEADER_FILTER_RANGE2_SIZE);
        }
    }
    // Only the key dictionary, root, string offsets and strings are enciphered; the stream arrays
    // and stream data go out as they are.
    if (flags & KVD_FLAG_FILTER_BODY) {
        filter->Apply(image.keyImage.data(), (unsigned)image.keyImage.size());
        filter->Apply(image.rootImage.data(), (unsigned)image.rootImage.size());
        filter->Apply(image.stringOffsetImage.data(), (unsigned)image.stringOffsetImage.size());
        filter->Apply(image.stringImage.data(), (unsigned)image.stringImage.size());
    }
    return true;
}

bool KVDWriterObject::output(const Image& image, KVDWriteStream* out) const
{
    unsigned start = out->Position();
    out->Write(image.header, image.headerSize);
    out->Write(image.keyImage);
    out->Write(image.rootImage);
    out->Write(image.stringOffsetImage);
    out->Write(image.stringImage);
    kvd_u64 at = image.streamOffsetArray;
    if (image.version4) {
        out->Write(image.bstreamOffsetImage);
        out->Write(image.bstreamSizeImage);
        // Here at marks the end of the byte stream size array. write_streams pads up to the
        // aligned data block, and the zero fill after it reaches the stream offset array.
        at = image.bstreamSizeArray + image.bstreamSizeImage.size();
        write_streams(out, mBStreams, image.bstreams, image.bstreamData, at);
        write_zeros(out, image.streamOffsetArray - at);
    }
    out->Write(image.streamOffsetImage);
    out->Write(image.streamSizeImage);
    at = image.streamSizeArray + image.streamSizeImage.size();
    write_streams(out, mStreams, image.streams, image.streamData, at);

    // Compared in 32 bits to match the unsigned Position, so a short or failed write shows up as a
    // different count.
    if ((kvd_u32)(out->Position() - start) != (kvd_u32)image.size) {
        std::printf("kvd: write stream failed.\n");
        return false;
    }
    return true;
}

bool KVDWriterObject::write(const KVDWriterValue& root, KVDWriteStream* out, KVDFilter* filter, int flags)
{
    Image image;
    return layout(root, filter, flags, image) && output(image, out);
}

std::vector<unsigned char> KVDWriterObject::createImage(const KVDWriterValue& root, KVDFilter* filter, int flags)
{
    std::vector<unsigned char> bytes;
    Image image;
    if (!layout(root, filter, flags, image)) {
        return bytes;
    }
    // The whole image in one allocation.
    bytes.reserve((std::size_t)image.size);
    KVDBinaryWriteStream out(&bytes);
    if (!output(image, &out)) {
        // A partial image is discarded, so callers get either a complete image or an empty vector.
        bytes.clear();
    }
    return bytes;
}
