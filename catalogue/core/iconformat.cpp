/*
 * Checks Windows icon files and the PNG streams they may embed, and decodes their bitmap entries.
 * ParseIconFile reads the directory, slices out each image, and checks PNG entries by chunk layout
 * and CRC through CheckPngStream, and bitmap entries through ParseDibHeader plus a length check on
 * colour bits and AND mask. ChooseIconImage then picks one parsed entry for a display depth and
 * icon size. DecodeIconDib turns a chosen bitmap entry into pixels, taking transparency from its
 * alpha channel or its AND mask.
 */
#include "glyra/iconformat.h"

#include "glyra/bytes.h"

#include <array>
#include <cstdlib>

namespace glyra {

using namespace bytes;

namespace {

// Big-endian read, as PNG stores lengths and sizes; callers check the bounds first.
uint32_t be32(std::string_view d, size_t at)
{
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint8_t(d[at + 3]);
}

// Reflected CRC-32 table for polynomial 0xEDB88320, the CRC that PNG chunks use, built once on
// first call.
const std::array<uint32_t, 256> &crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Starts at all ones, does one table lookup per byte, and inverts the result.
uint32_t crc32(std::string_view d)
{
    const auto &t = crcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : d)
        c = t[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

} // namespace

// Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC over type and data, so
// it takes 12 + length bytes. The first chunk must be a 13-byte IHDR that passes
// DrawingSizeAllowed. Reaching IEND returns true, and running out of bytes returns false.
bool CheckPngStream(std::string_view png, int &width, int &height)
{
    if (png.size() < 8 || png.substr(0, 8) != std::string_view(kPngSignature, 8))
        return false;
    size_t at = 8;
    bool first = true;
    while (true) {
        if (!fits(png, at, 12))
            return false;
        const uint32_t length = be32(png, at);
        // The uint64_t sum keeps length + 4 from wrapping around.
        if (length > 0x7FFFFFFF || !fits(png, at + 8, uint64_t(length) + 4))
            return false;
        const std::string_view type = png.substr(at + 4, 4);
        if (crc32(png.substr(at + 4, 4 + length)) != be32(png, at + 8 + length))
            return false;
        if (first) {
            if (type != "IHDR" || length != 13)
                return false;
            const uint32_t w = be32(png, at + 8), h = be32(png, at + 12);
            if (!DrawingSizeAllowed(w, h))
                return false;
            width = int(w);
            height = int(h);
            first = false;
        }
        at += 12 + length;
        if (type == "IEND")
            return true;
    }
}

bool ParseIconFile(std::string_view file, std::vector<TIconImage> &images)
{
    images.clear();
    // Directory header: reserved 0, type 1 (icon), then the entry count; each 16-byte entry holds
    // the size at +8 and the offset at +12.
    if (file.size() < 6 || u16(file, 0) != 0 || u16(file, 2) != 1)
        return false;
    const size_t count = u16(file, 4);
    if (count == 0 || !fits(file, 6, 16 * count))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        const uint32_t size = u32(file, entry + 8), offset = u32(file, entry + 12);
        if (size == 0 || !fits(file, offset, size))
            return false;
        TIconImage image;
        image.data = file.substr(offset, size);
        if (image.data.size() >= 8 && image.data.substr(0, 8) == std::string_view(kPngSignature, 8)) {
            image.png = true;
            image.bitCount = 32;
            if (!CheckPngStream(image.data, image.width, image.height))
                return false;
        } else {
            TDibHeader h;
            // A heightFactor of 2 is needed because an icon's height covers the AND mask too;
            // compression 1 and 2 (run-length) are refused.
            if (!ParseDibHeader(image.data, h, 2) || h.compression == 1 || h.compression == 2)
                return false;
            image.width = h.width;
            image.height = h.height / 2;
            image.bitCount = h.bitCount;
            // The colour bits and the AND mask must both be there.
            const uint64_t colour = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4 * uint64_t(image.height);
            const uint64_t mask = (uint64_t(h.width) + 31) / 32 * 4 * uint64_t(image.height);
            if (!fits(image.data, h.tableEnd, colour + mask))
                return false;
        }
        images.push_back(image);
    }
    return true;
}

// Prefers the greatest depth not above displayBits, then the smallest summed width and height
// distance from iconSize; on a full tie the earlier entry stays.
size_t ChooseIconImage(const std::vector<TIconImage> &images, int displayBits, int iconSize)
{
    size_t best = 0;
    int bestDepth = -1, bestDistance = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const TIconImage &im = images[i];
        // Deeper than the display counts as the shallowest fit.
        const int depth = im.bitCount <= displayBits ? im.bitCount : 0;
        const int distance = std::abs(im.width - iconSize) + std::abs(im.height - iconSize);
        if (depth > bestDepth || (depth == bestDepth && distance < bestDistance)) {
            best = i;
            bestDepth = depth;
            bestDistance = distance;
        }
    }
    return best;
}

bool DecodeIconDib(const TIconImage &image, TDecodedImage &out)
{
    if (image.png)
        return false;
    TDibHeader h;
    if (!ParseDibHeader(image.data, h, 2) || !DecodeDibBits(image.data, h, h.tableEnd, 2, out))
        return false;
    const uint64_t colourStride = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4;
    const uint64_t maskStride = (uint64_t(h.width) + 31) / 32 * 4;
    // The AND mask starts right after the colour rows.
    const uint64_t maskAt = h.tableEnd + colourStride * uint64_t(out.height);
    if (!fits(image.data, maskAt, maskStride * uint64_t(out.height)))
        return false;

    bool alpha = false;
    // Only a nonzero alpha byte somewhere makes the alpha channel count; with all alpha bytes zero
    // the AND mask decides.
    if (h.bitCount == 32) {
        // Images with an alpha channel carry their transparency in it.
        for (int y = 0; y < out.height && !alpha; ++y)
            for (int x = 0; x < out.width; ++x)
                if (u8(image.data, h.tableEnd + colourStride * y + 4 * x + 3)) {
                    alpha = true;
                    break;
                }
    }
    for (int y = 0; y < out.height; ++y) {
        // Stored rows run bottom-up unless topDown, while out.pixels run top-down.
        const int row = h.topDown ? y : out.height - 1 - y;
        uint32_t *px = out.pixels.data() + size_t(row) * out.width;
        for (int x = 0; x < out.width; ++x) {
            if (alpha) {
                const uint32_t a = u8(image.data, h.tableEnd + colourStride * y + 4 * x + 3);
                px[x] = (px[x] & 0x00FFFFFFu) | a << 24;
            } else if (u8(image.data, maskAt + maskStride * y + x / 8) & (0x80 >> (x % 8))) {
                px[x] = 0; // transparent where the AND mask is set
            }
        }
    }
    // It is set in both cases, since masked pixels were set to 0, which is fully transparent.
    out.hasAlpha = true;
    return true;
}

} // namespace glyra
