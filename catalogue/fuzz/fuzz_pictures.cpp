/*
 * Fuzz targets that cross-check the picture parsers against each other. Each target feeds the raw
 * input to a decoder and compares its verdict with CheckPictureData. It then tests invariants of
 * the result, calling fault, which aborts, when one breaks. Inputs that are simply invalid return
 * 0.
 */
#include "fuzz_targets.h"

#include "glyra/bmpformat.h"
#include "glyra/iconformat.h"
#include "glyra/metaformat.h"
#include "glyra/picture.h"

#include <cstdio>
#include <cstdlib>

namespace glyra::fuzz {

namespace {

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    // Aborting makes the fuzzer keep the input as a crash.
    std::abort();
}

// Turns CheckPictureData's EInvalidGraphic into false; other exceptions pass through.
bool checks(TPictureKind kind, std::string_view bytes)
{
    try {
        CheckPictureData(kind, bytes);
        return true;
    } catch (const EInvalidGraphic &) {
        return false;
    }
}

} // namespace

int Bitmap(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    TDecodedImage image;
    const bool decoded = DecodeBmpFile(bytes, image);
    if (decoded != checks(TPictureKind::Bitmap, bytes))
        fault("the check and the decoder disagree");
    if (decoded) {
        int w = 0, h = 0;
        // BmpFileSize must agree with the decoded image, which holds one pixel per point and a
        // size DrawingSizeAllowed accepts.
        if (!BmpFileSize(bytes, w, h) || w != image.width || h != image.height ||
            image.pixels.size() != size_t(w) * size_t(h) || !DrawingSizeAllowed(w, h))
            fault("decoded size differs from the header's");
    }
    return 0;
}

int Icon(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::vector<TIconImage> images;
    if (!ParseIconFile(bytes, images))
        return 0;
    const size_t chosen = ChooseIconImage(images);
    if (chosen >= images.size())
        fault("chosen image out of range");
    for (const TIconImage &im : images) {
        // Every image's data view must lie inside the input bytes.
        if (im.data.data() < bytes.data() || im.data.data() + im.data.size() > bytes.data() + bytes.size())
            fault("image outside the file");
        TDecodedImage pixels;
        if (!im.png && DecodeIconDib(im, pixels) &&
            (pixels.width != im.width || pixels.height != im.height))
            fault("icon image size differs");
    }
    // The result is ignored; this only runs the icon check on the input.
    checks(TPictureKind::Icon, bytes);
    return 0;
}

int Metafile(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    TMetafileInfo info;
    const bool parsed = ParseMetafile(bytes, info);
    if (parsed != checks(TPictureKind::Metafile, bytes))
        fault("the check and the parser disagree");
    if (!parsed)
        return 0;
    if (info.end > size || !DrawingSizeAllowed(info.width, info.height))
        fault("parsed past the end or beyond the size limit");
    MetaRecordWalker walker(bytes, info);
    TMetaRecord record;
    size_t count = 0;
    while (walker.Next(record)) {
        if (record.data.data() + record.data.size() > bytes.data() + size)
            fault("record outside the file");
        // Every record holds at least 6 bytes, so more records than input bytes means the walker
        // failed to advance.
        if (++count > size)
            fault("more records than bytes");
    }
    // An enhanced metafile converts into a Windows metafile that checks, or
    // the conversion refuses it.
    if (info.enhanced) {
        std::string wmf;
        try {
            wmf = ConvertEmfToWmf(bytes);
        } catch (const EInvalidGraphic &) {
            // Refusal by EInvalidGraphic is an allowed outcome of the conversion.
            return 0;
        }
        if (!checks(TPictureKind::Metafile, wmf))
            fault("the converted metafile does not check");
    }
    return 0;
}

} // namespace glyra::fuzz
