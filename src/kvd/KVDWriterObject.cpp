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

kvd_u64 round_up(kvd_u64 value, unsigned alignment)
{
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

// Where the streams of one table go within their data block.
struct StreamLayout {
    std::vector<kvd_u32> offsets;
    std::vector<kvd_u32> sizes;
    unsigned maxAlignment = 0;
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
        entry.second = index++;
        insert_padding(&counter, entry.first.alignment);
        if (counter.total() > OFFSET_LIMIT) {
            return false;
        }
        layout.offsets.push_back(counter.Position());
        layout.sizes.push_back(entry.first.size);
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
        write_zeros(out, target - at);
        if (entry.first.source) {
            out->Write(entry.first.source);
        } else if (entry.first.size) {
            out->Write(entry.first.data, entry.first.size);
        }
        at = target + entry.first.size;
    }
}

void write_offset(unsigned char* header, unsigned field, kvd_u64 offset)
{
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
    if (source || other.source) {
        return std::less<KVDReadStream*>()(source, other.source);
    }
    if (data == other.data || size == 0) {
        return false;
    }
    return std::memcmp(data, other.data, size) < 0;
}

bool KVDWriterObject::write(const KVDWriterValue& root, KVDWriteStream* out, KVDFilter* filter, int flags)
{
    if (!filter) {
        flags &= ~(int)(KVD_FLAG_FILTER_HEADER | KVD_FLAG_FILTER_BODY);
    }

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

    std::vector<unsigned char> keyImage;
    createKeyImage(mKeys, keyImage);
    kvd_u32 index = 0;
    for (auto& key : mKeys) {
        key.second = index++;
    }

    std::vector<kvd_u32> stringOffsets;
    std::vector<unsigned char> stringImage;
    index = 0;
    for (auto& text : mStrings) {
        text.second = index++;
        stringOffsets.push_back((kvd_u32)stringImage.size());
        stringImage.insert(stringImage.end(), text.first.begin(), text.first.end());
        stringImage.push_back(0);
    }

    StreamLayout streams;
    StreamLayout bstreams;
    bool fits = layout_streams(mStreams, streams) && layout_streams(mBStreams, bstreams);

    std::vector<unsigned char> rootImage;
    if (fits) {
        root.createValueImage(*this, rootImage);
    }

    std::vector<unsigned char> stringOffsetImage = create_array_structure(stringOffsets);
    std::vector<unsigned char> streamOffsetImage = create_array_structure(streams.offsets);
    std::vector<unsigned char> streamSizeImage = create_array_structure(streams.sizes);
    std::vector<unsigned char> bstreamOffsetImage = create_array_structure(bstreams.offsets);
    std::vector<unsigned char> bstreamSizeImage = create_array_structure(bstreams.sizes);

    bool version4 = !mBStreams.empty() || mEndianSet;
    unsigned version = version4 ? 4 : 3;
    unsigned headerSize = version4 ? HEADER_SIZE_V4 : HEADER_SIZE_V3;
    if (version4 && mEndian == 1) {
        flags |= KVD_FLAG_BIG_ENDIAN;
    }

    // Offsets are summed in 64 bits so that an image past 4 GiB is refused
    // rather than wrapped.
    kvd_u64 rootOffset = headerSize + (kvd_u64)keyImage.size();
    kvd_u64 stringOffsetArray = rootOffset + rootImage.size();
    kvd_u64 stringData = stringOffsetArray + stringOffsetImage.size();
    kvd_u64 bstreamOffsetArray = stringData + stringImage.size();
    kvd_u64 bstreamSizeArray = bstreamOffsetArray + bstreamOffsetImage.size();
    kvd_u64 bstreamData = round_up(bstreamSizeArray + bstreamSizeImage.size(), bstreams.maxAlignment);
    kvd_u64 streamOffsetArray = version4 ? bstreamData + bstreams.total : stringData + stringImage.size();
    kvd_u64 streamSizeArray = streamOffsetArray + streamOffsetImage.size();
    kvd_u64 streamData = round_up(streamSizeArray + streamSizeImage.size(), streams.maxAlignment);
    kvd_u64 imageSize = streamData + streams.total;
    if (!fits || imageSize > OFFSET_LIMIT) {
        std::printf("kvd: image too large: its offsets don't fit 32 bits.\n");
        return false;
    }

    unsigned char header[HEADER_SIZE_V4] = {};
    std::memcpy(header + HEADER_OFST_MAGICNUMBER, MAGIC_NUMBER, sizeof MAGIC_NUMBER);
    write_16bit_unsigned(header + HEADER_OFST_VERSION, version);
    write_16bit_unsigned(header + HEADER_OFST_FLAGS, (kvd_u32)flags);
    write_offset(header, HEADER_OFST_KEY_OFFSET_ARRAY, headerSize);
    write_offset(header, HEADER_OFST_KEY_IMAGE, headerSize);
    write_offset(header, HEADER_OFST_STRING_OFFSET_ARRAY, stringOffsetArray);
    write_offset(header, HEADER_OFST_STRING_IMAGE, stringData);
    write_offset(header, HEADER_OFST_STREAM_OFFSET_ARRAY, streamOffsetArray);
    write_offset(header, HEADER_OFST_STREAM_SIZE_ARRAY, streamSizeArray);
    write_offset(header, HEADER_OFST_STREAM_IMAGE, streamData);
    write_offset(header, HEADER_OFST_ROOT, rootOffset);
    if (version4) {
        write_offset(header, HEADER_OFST_BSTREAM_OFFSET_ARRAY, bstreamOffsetArray);
        write_offset(header, HEADER_OFST_BSTREAM_SIZE_ARRAY, bstreamSizeArray);
        write_offset(header, HEADER_OFST_BSTREAM_IMAGE, bstreamData);
    }
    Adler32 checksum(header + HEADER_FILTER_RANGE1_BEGIN, HEADER_CHECKSUM_RANGE1_SIZE);
    if (version4) {
        checksum.update(header + HEADER_FILTER_RANGE2_BEGIN, HEADER_FILTER_RANGE2_SIZE);
    }
    write_32bit_unsigned(header + HEADER_OFST_CHECKSUM, checksum);

    // Enciphered last, so the checksum word is enciphered with the header.
    if (flags & KVD_FLAG_FILTER_HEADER) {
        filter->Apply(header + HEADER_FILTER_RANGE1_BEGIN, HEADER_FILTER_RANGE1_SIZE);
        if (version4) {
            filter->Apply(header + HEADER_FILTER_RANGE2_BEGIN, HEADER_FILTER_RANGE2_SIZE);
        }
    }
    if (flags & KVD_FLAG_FILTER_BODY) {
        filter->Apply(keyImage.data(), (unsigned)keyImage.size());
        filter->Apply(rootImage.data(), (unsigned)rootImage.size());
        filter->Apply(stringOffsetImage.data(), (unsigned)stringOffsetImage.size());
        filter->Apply(stringImage.data(), (unsigned)stringImage.size());
    }

    unsigned start = out->Position();
    out->Write(header, headerSize);
    out->Write(keyImage);
    out->Write(rootImage);
    out->Write(stringOffsetImage);
    out->Write(stringImage);
    kvd_u64 at = bstreamOffsetArray;
    if (version4) {
        out->Write(bstreamOffsetImage);
        out->Write(bstreamSizeImage);
        at = bstreamSizeArray + bstreamSizeImage.size();
        write_streams(out, mBStreams, bstreams, bstreamData, at);
        write_zeros(out, streamOffsetArray - at);
    }
    out->Write(streamOffsetImage);
    out->Write(streamSizeImage);
    at = streamSizeArray + streamSizeImage.size();
    write_streams(out, mStreams, streams, streamData, at);

    if ((kvd_u32)(out->Position() - start) != (kvd_u32)imageSize) {
        std::printf("kvd: write stream failed.\n");
        return false;
    }
    return true;
}

std::vector<unsigned char> KVDWriterObject::createImage(const KVDWriterValue& root, KVDFilter* filter, int flags)
{
    std::vector<unsigned char> image;
    KVDBinaryWriteStream out(&image);
    if (!write(root, &out, filter, flags)) {
        image.clear();
    }
    return image;
}
