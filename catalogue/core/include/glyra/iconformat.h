#pragma once
// Icon files (.ico): the directory and its images, each a DIB with an AND
// mask or a PNG stream. GUI-free: PNG images are checked here, decoded by
// the drawing side.
#include "glyra/bmpformat.h"

#include <string_view>
#include <vector>

namespace glyra {

struct TIconImage {
    int width = 0;
    int height = 0;
    int bitCount = 0; // colour depth of the image itself (32 for PNG)
    bool png = false;
    std::string_view data; // the image's bytes inside the file
};

// The images of an icon file in directory order; false when the file is not
// an icon Windows would load (or one of its images is damaged or too big).
bool ParseIconFile(std::string_view file, std::vector<TIconImage> &images);

// The image drawn for the icon: the colour depth nearest the display's (at
// most displayBits), then the size nearest the system's icon size.
size_t ChooseIconImage(const std::vector<TIconImage> &images, int displayBits = 32, int iconSize = 32);

// Pixels of a DIB image with its AND mask applied as transparency (32-bit
// images with an alpha channel use that instead). False for a PNG image.
bool DecodeIconDib(const TIconImage &image, TDecodedImage &out);

// Width and height from a PNG stream's header, when its chunks are whole
// and their checksums right.
bool CheckPngStream(std::string_view png, int &width, int &height);

} // namespace glyra
