#pragma once
// Device-independent bitmaps as Windows reads them: BMP files, the images
// inside icons and the clipboard's DIB. GUI-free; the decoded pixels are
// 0xAARRGGBB words, rows top-down.
#include <cstdint>
#include <string_view>
#include <vector>

namespace glyra {

// The most memory a decoded picture may take (4 bytes a pixel).
constexpr uint64_t kMaxDrawingBytes = uint64_t(256) << 20;

struct TDecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // width * height, 0xAARRGGBB, not premultiplied
    bool hasAlpha = false;        // false: every pixel is opaque
};

// True when a width × height picture fits kMaxDrawingBytes.
bool DrawingSizeAllowed(int64_t width, int64_t height);

// The fields of a DIB's info header that decoding needs.
struct TDibHeader {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0; // absolute
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t colours = 0;     // colour table entries
    uint32_t colourBytes = 0; // 3 for the old 12-byte header, else 4
    uint32_t masks[4] = {};   // red, green, blue, alpha for 16 and 32 bits
    uint64_t tableEnd = 0;    // offset of the first byte after masks and colour table
};

// Parses the info header at the start of dib (plus the masks and colour
// table that follow it). False when Windows would refuse it or when it
// would need more than kMaxDrawingBytes. `heightFactor` is 2 for icon
// images, whose height counts the AND mask too.
bool ParseDibHeader(std::string_view dib, TDibHeader &header, int heightFactor = 1);

// Decodes bits (which start at `bits` in dib) into image, with the header's
// height divided by heightFactor. False on bits that run short, a colour
// index past the table or broken run-length data.
bool DecodeDibBits(std::string_view dib, const TDibHeader &header, uint64_t bits, int heightFactor,
                   TDecodedImage &image);

// A whole BMP file: file header, info header, colour table, bits.
bool DecodeBmpFile(std::string_view file, TDecodedImage &image);
// Only the headers (no pixels decoded): width and height, or false.
bool BmpFileSize(std::string_view file, int &width, int &height);

} // namespace glyra
