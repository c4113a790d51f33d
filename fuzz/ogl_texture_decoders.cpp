// Any bytes as a texture stream of any size: every software decoder writes
// exactly the image it is given, whatever the stream holds or lacks. Stream
// and palette sit in buffers of their exact size, and the image has guard
// bytes behind it, so a read or write outside either is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "ogl/TextureDecoders.h"

namespace {

constexpr std::uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 64;

struct Image {
    std::vector<std::uint8_t> bytes;
    std::size_t size;

    Image(std::int32_t width, std::int32_t height, std::size_t pixelBytes)
        : bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * pixelBytes + kGuardBytes, kGuard),
          size(bytes.size() - kGuardBytes) {}

    void checkGuard() const {
        for (std::size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuard)
                std::abort();
    }
};

}  // namespace

ORVEL_FUZZ_TARGET(data, size) {
    if (size < 4)
        return 0;
    // Sizes up to 64 x 64, with 0 and negative values among them.
    const std::int32_t width = static_cast<std::int8_t>(data[0]) % 65;
    const std::int32_t height = static_cast<std::int8_t>(data[1]) % 65;
    const std::uint8_t selector = data[2];
    const std::size_t split = data[3];
    data += 4;
    size -= 4;
    const std::size_t paletteSize = split < size ? split : size;
    const std::vector<std::uint8_t> palette(data, data + paletteSize);
    const std::vector<std::uint8_t> stream(data + paletteSize, data + size);

    const std::int32_t w = width > 0 ? width : 0;
    const std::int32_t h = height > 0 ? height : 0;
    const bool sixteenBit = selector % 8 == 4 || selector % 8 == 5;
    Image image(w, h, sixteenBit ? 2 : 4);
    std::uint8_t* dst = image.bytes.data();
    switch (selector % 8) {
    case 0: decodeDXT1Image(stream.data(), stream.size(), width, height, dst); break;
    case 1: decodeDXT3Image(stream.data(), stream.size(), width, height, dst); break;
    case 2: decodeDXT5Image(stream.data(), stream.size(), width, height, dst); break;
    case 3: repackPlatformImage(PlatformRepack::RGBA8, stream.data(), stream.size(), width, height, dst); break;
    case 4: repackPlatformImage(PlatformRepack::RGBA4444, stream.data(), stream.size(), width, height, dst); break;
    case 5: repackPlatformImage(PlatformRepack::RGBA5551, stream.data(), stream.size(), width, height, dst); break;
    case 6:
        expandCI8Image(palette.data(), palette.size(), stream.data(), stream.size(), width, height, dst);
        break;
    default:
        expandCI4Image(palette.data(), palette.size(), stream.data(), stream.size(), width, height, dst);
        break;
    }
    if (selector % 8 <= 2)
        swapRBImage(dst, width, height, dst);
    image.checkGuard();
    return 0;
}
