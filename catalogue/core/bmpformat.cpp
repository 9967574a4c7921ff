/*
 * Parses bitmap info headers and decodes their pixels into arrays of 32-bit ARGB values, for whole
 * .bmp files and for headers found inside other data. ParseDibHeader checks the header and fills a
 * TDibHeader with sizes, masks and where the colour table ends. DecodeDibBits then builds the
 * colour table and reads the rows, passing run-length data to decodeRle; both write rows through
 * PixelSink, which puts bottom-up rows in top-down order. heightFactor divides the stored height,
 * for data whose stored height counts more than its pixels. Offsets passed in are counted from the
 * start of the info header.
 */
#include "glyra/bmpformat.h"

#include "glyra/bytes.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace glyra {

using namespace bytes;

namespace {

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// Pixels a metre beyond this (25,400 dots an inch) are taken for damage.
constexpr int32_t kMaxDensity = 1000000;

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit Channel(uint32_t m = 0) : mask(m)
    {
        if (m) {
            // shift drops the mask's trailing zeros and max is the widest field value: mask 0x03E0
            // gives shift 5 and max 31, so a field of 16 scales to 16*255/31 = 131.
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    uint32_t operator()(uint32_t v) const
    {
        // An empty mask yields 0 and avoids dividing by zero.
        if (!max)
            return 0;
        return ((v & mask) >> shift) * 255 / max;
    }
};

uint64_t strideOf(int32_t width, int bitCount)
{
    // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits is 9 bytes of pixels, and
    // (72+31)/32*4 gives a stride of 12.
    return (uint64_t(width) * uint64_t(bitCount) + 31) / 32 * 4;
}

class PixelSink {
public:
    PixelSink(const TDibHeader &h, int height, TDecodedImage &image) : m_h(h), m_height(height), m_image(image)
    {
        image.width = h.width;
        image.height = height;
        image.hasAlpha = false;
        // Every pixel starts as opaque black.
        image.pixels.assign(size_t(h.width) * size_t(height), 0xFF000000u);
    }
    // Row y counted as stored in the file.
    uint32_t *row(int y)
    {
        // Bottom-up data stores the last image row first: with height 4, file row 0 lands in image
        // row 3.
        const int r = m_h.topDown ? y : m_height - 1 - y;
        return m_image.pixels.data() + size_t(r) * size_t(m_h.width);
    }

private:
    const TDibHeader &m_h;
    int m_height;
    TDecodedImage &m_image;
};

// With image null the data is only checked: a few bytes of hostile runs
// must not cost a picture-sized allocation before they fail.
bool decodeRle(std::string_view dib, const TDibHeader &h, const std::vector<uint32_t> &table, uint64_t at,
               int height, TDecodedImage *image)
{
    // When image is null there is no sink, so the checking pass allocates no pixels.
    std::optional<PixelSink> sink;
    if (image) {
        sink.emplace(h, height, *image);
        // Pixels that the data skips keep colour 0, as on a fresh bitmap.
        std::fill(image->pixels.begin(), image->pixels.end(), table.empty() ? 0xFF000000u : table[0]);
    }
    const bool four = h.compression == BI_RLE4;
    int64_t x = 0, y = 0;
    // A nonzero sizeImage can only shorten the readable span, never extend it past the data.
    const uint64_t end = h.sizeImage ? std::min<uint64_t>(dib.size(), at + h.sizeImage) : dib.size();
    auto put = [&](unsigned index) {
        // A run that would pass the right edge fails rather than wrapping onto the next line, and
        // so does a colour index outside the table.
        if (x >= h.width || y >= height || index >= table.size())
            return false;
        if (sink)
            sink->row(int(y))[x] = table[index];
        ++x;
        return true;
    };
    while (true) {
        if (at + 2 > end)
            return false; // no end-of-bitmap mark
        const uint8_t count = u8(dib, at), value = u8(dib, at + 1);
        at += 2;
        if (count) {
            for (unsigned k = 0; k < count; ++k) {
                // In 4-bit runs the two nibbles alternate, high one first: count 5 with value 0x12
                // gives 1, 2, 1, 2, 1.
                const unsigned index = four ? (k & 1 ? value & 0x0F : value >> 4) : value;
                if (!put(index))
                    return false;
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            if (at + 2 > end)
                return false;
            x += u8(dib, at);
            y += u8(dib, at + 1);
            at += 2;
            // A delta may land exactly on the right or bottom edge; any pixel written from there
            // then fails in put.
            if (x > h.width || y > height)
                return false;
        } else { // absolute run, padded to a 16-bit boundary
            // An absolute run of value pixels takes value bytes, or half that rounded up at 4
            // bits, then pads to an even count: 5 pixels at 4 bits take 3 bytes, padded to 4.
            const uint64_t n = four ? (value + 1u) / 2 : value;
            const uint64_t padded = (n + 1) & ~uint64_t(1);
            if (at + padded > end)
                return false;
            for (unsigned k = 0; k < value; ++k) {
                const uint8_t b = u8(dib, at + (four ? k / 2 : k));
                const unsigned index = four ? (k & 1 ? b & 0x0F : b >> 4) : b;
                if (!put(index))
                    return false;
            }
            at += padded;
        }
    }
}

} // namespace

bool DrawingSizeAllowed(int64_t width, int64_t height)
{
    // Both sizes must be positive and fit in int32, and the pixel count times 4 bytes must stay
    // within kMaxDrawingBytes.
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
           uint64_t(width) * uint64_t(height) <= kMaxDrawingBytes / 4;
}

bool ParseDibHeader(std::string_view d, TDibHeader &h, int heightFactor)
{
    // h is reset first; when false is returned it may hold partly filled fields.
    h = TDibHeader();
    if (!fits(d, 0, 4))
        return false;
    h.headerSize = u32(d, 0);
    switch (h.headerSize) {
    // 12 is the core header, with 16-bit sizes and 3-byte colour entries; the others carry 32-bit
    // sizes and 4-byte entries.
    case 12: case 40: case 52: case 56: case 64: case 108: case 124:
        break;
    default:
        return false;
    }
    if (!fits(d, 0, h.headerSize))
        return false;
    uint16_t planes;
    int64_t height;
    if (h.headerSize == 12) {
        h.width = u16(d, 4);
        height = u16(d, 6);
        planes = u16(d, 8);
        h.bitCount = u16(d, 10);
        h.colourBytes = 3;
        if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24)
            return false;
    } else {
        h.width = i32(d, 4);
        height = i32(d, 8);
        planes = u16(d, 12);
        h.bitCount = u16(d, 14);
        h.compression = u32(d, 16);
        h.sizeImage = u32(d, 20);
        const int32_t xDensity = i32(d, 24), yDensity = i32(d, 28);
        h.colours = u32(d, 32);
        h.colourBytes = 4;
        if (xDensity < 0 || yDensity < 0 || xDensity > kMaxDensity || yDensity > kMaxDensity)
            return false;
    }
    // A negative height marks top-down rows; run-length data must not be top-down.
    if (height < 0) {
        h.topDown = true;
        height = -height;
    }
    if (planes != 1 || h.width <= 0 || height <= 0)
        return false;
    h.height = int32_t(height);
    switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        return false;
    }
    // The OS/2 2.x header numbers its compressions 3 and 4 differently.
    switch (h.compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
        if (h.bitCount != 8 || h.topDown)
            return false;
        break;
    case BI_RLE4:
        if (h.bitCount != 4 || h.topDown)
            return false;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        // A 64-byte header is refused for compressions 3 and 6, since it numbers its compressions
        // differently.
        if ((h.bitCount != 16 && h.bitCount != 32) || h.headerSize == 64)
            return false;
        break;
    default:
        return false;
    }
    // The height left after division must not be 0: a stored height of 1 with factor 2 fails.
    if (!DrawingSizeAllowed(h.width, h.height / heightFactor) || h.height / heightFactor == 0)
        return false;

    uint64_t pos = h.headerSize;
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        const int n = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
        // After a 40-byte header the masks follow it and push the colour table back; larger
        // headers hold them inside, from byte 40.
        if (h.headerSize == 40) {
            if (!fits(d, pos, 4 * n))
                return false;
            for (int k = 0; k < n; ++k)
                h.masks[k] = u32(d, pos + 4 * k);
            pos += 4 * n;
        } else {
            for (int k = 0; k < 3; ++k)
                h.masks[k] = u32(d, 40 + 4 * k);
            if (h.headerSize >= 56)
                h.masks[3] = u32(d, 52);
        }
        if (!h.masks[0] && !h.masks[1] && !h.masks[2])
            return false;
    } else if (h.bitCount == 16) {
        // Without masks, 16 bits means 5-5-5 and 32 bits means 8-8-8 with the top byte unused.
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (h.bitCount == 32) {
        h.masks[0] = 0x00FF0000;
        h.masks[1] = 0x0000FF00;
        h.masks[2] = 0x000000FF;
    }

    if (h.bitCount <= 8) {
        const uint32_t full = 1u << h.bitCount;
        // A count of 0, or any core header, means the full table: 256 entries at 8 bits.
        if (h.colours == 0 || h.headerSize == 12)
            h.colours = full;
        else if (h.colours > full)
            return false;
    } else if (h.colours > 65536) {
        return false;
    }
    // Colour entries beyond 8 bits are only skipped, never read.
    pos += uint64_t(h.colours) * h.colourBytes;
    if (pos > d.size())
        return false;
    h.tableEnd = pos;
    return true;
}

bool DecodeDibBits(std::string_view d, const TDibHeader &h, uint64_t at, int heightFactor, TDecodedImage &image)
{
    const int height = h.height / heightFactor;
    if (at > d.size())
        return false;
    std::vector<uint32_t> table;
    if (h.bitCount <= 8) {
        table.reserve(h.colours);
        for (uint32_t k = 0; k < h.colours; ++k) {
            // Entries are read from headerSize, past any masks: masks after a 40-byte header come
            // only with 16 or 32 bits, where no table is built.
            const uint64_t e = h.headerSize + uint64_t(k) * h.colourBytes;
            // Entries are stored blue, green, red; the fourth byte is ignored and alpha is set
            // opaque.
            table.push_back(0xFF000000u | uint32_t(u8(d, e + 2)) << 16 | uint32_t(u8(d, e + 1)) << 8 | u8(d, e));
        }
    }
    if (h.compression == BI_RLE8 || h.compression == BI_RLE4)
        return decodeRle(d, h, table, at, height, nullptr) && decodeRle(d, h, table, at, height, &image);

    const uint64_t stride = strideOf(h.width, h.bitCount);
    // Every row must lie inside the data before any pixel is written.
    if (!fits(d, at, stride * uint64_t(height)))
        return false;
    // Icons often carry a size that counts the mask, or none at all.
    if (heightFactor == 1 && h.sizeImage && !fits(d, at, h.sizeImage))
        return false;
    PixelSink sink(h, height, image);
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    for (int y = 0; y < height; ++y) {
        const std::string_view src = d.substr(at + stride * uint64_t(y), stride);
        uint32_t *out = sink.row(y);
        switch (h.bitCount) {
        case 1: case 4: case 8: {
            const int bpp = h.bitCount, perByte = 8 / bpp, mask = (1 << bpp) - 1;
            for (int x = 0; x < h.width; ++x) {
                const uint8_t b = u8(src, x / perByte);
                // The leftmost pixel sits in the high bits: at 4 bits, x = 1 shifts by 8-4*2 = 0
                // and takes the low nibble.
                const unsigned index = (b >> (8 - bpp * (x % perByte + 1))) & mask;
                if (index >= table.size())
                    return false;
                out[x] = table[index];
            }
            break;
        }
        case 16:
            for (int x = 0; x < h.width; ++x) {
                const uint32_t v = u16(src, 2 * x);
                out[x] = 0xFF000000u | red(v) << 16 | green(v) << 8 | blue(v);
            }
            break;
        case 24:
            for (int x = 0; x < h.width; ++x)
                out[x] = 0xFF000000u | uint32_t(u8(src, 3 * x + 2)) << 16 | uint32_t(u8(src, 3 * x + 1)) << 8 |
                         u8(src, 3 * x);
            break;
        case 32:
            // The fourth byte is not drawn by a plain bitmap; icons read it
            // themselves.
            for (int x = 0; x < h.width; ++x) {
                const uint32_t v = u32(src, 4 * x);
                out[x] = 0xFF000000u | red(v) << 16 | green(v) << 8 | blue(v);
            }
            break;
        }
    }
    return true;
}

namespace {

// The checks of the 14-byte file header; the info header follows it.
bool fileHeader(std::string_view file, uint32_t &bitsOffset)
{
    // Needs the 14-byte file header plus at least the 12-byte core header.
    if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M')
        return false;
    const uint32_t fileSize = u32(file, 2);
    bitsOffset = u32(file, 10);
    // The stored file size and bits offset may not point past the actual data; a smaller stored
    // size is accepted.
    return fileSize <= file.size() && bitsOffset <= file.size();
}

} // namespace

bool BmpFileSize(std::string_view file, int &width, int &height)
{
    uint32_t bits;
    TDibHeader h;
    // Pixel data that starts inside the info header or colour table is refused.
    if (!fileHeader(file, bits) || !ParseDibHeader(file.substr(14), h) || bits < 14 + h.tableEnd)
        return false;
    width = h.width;
    height = h.height;
    return true;
}

bool DecodeBmpFile(std::string_view file, TDecodedImage &image)
{
    uint32_t bits;
    TDibHeader h;
    if (!fileHeader(file, bits) || !ParseDibHeader(file.substr(14), h) || bits < 14 + h.tableEnd)
        return false;
    // The bits offset counts from the file start, so 14 is taken off to count it from the info
    // header.
    return DecodeDibBits(file.substr(14), h, bits - 14, 1, image);
}

} // namespace glyra
