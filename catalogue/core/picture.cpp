/*
 * Turns picture files and data-file records into TGlyraPicture values and back. Each load picks a
 * kind from the file extension or the record. It validates the bytes with CheckPictureData, which
 * fully decodes bitmaps and icon DIBs and parses metafiles. Only then does it call Assign, which
 * keeps the bytes and caches the pixel size from PictureDataSize. Saving writes the held bytes,
 * converting an enhanced metafile to a Windows one when the target name ends in .wmf. Save-dialog
 * filters and default extensions come from one table, and FitAndCenter places a picture in an
 * area.
 */
#include "glyra/picture.h"

#include "glyra/bmpformat.h"
#include "glyra/bytes.h"
#include "glyra/datafile.h"
#include "glyra/iconformat.h"
#include "glyra/metaformat.h"
#include "toolbox/ansi.h"
#include "toolbox/atomicfile.h"

#include "toolbox/paths.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace glyra {

namespace {

bool iconSize(std::string_view d, int &width, int &height)
{
    std::vector<TIconImage> images;
    if (!ParseIconFile(d, images))
        return false;
    // The size comes from the image ChooseIconImage picks, which need not be the first.
    const TIconImage &chosen = images[ChooseIconImage(images)];
    width = chosen.width;
    height = chosen.height;
    return true;
}

bool checkIcon(std::string_view d)
{
    std::vector<TIconImage> images;
    if (!ParseIconFile(d, images))
        return false;
    // Every DIB image decodes (colour indexes inside the table); PNG
    // streams were checked chunk by chunk.
    TDecodedImage pixels;
    for (const TIconImage &image : images)
        if (!image.png && !DecodeIconDib(image, pixels))
            return false;
    return true;
}

} // namespace

TPictureKind KindFromExtension(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name, so "a.d/file" gives None, as does a
    // name with no dot.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return TPictureKind::None;
    // The comparison ignores case, so "X.BMP" gives Bitmap.
    const std::string ext = toolbox::lowerCaseAZ(path.substr(dot + 1));
    if (ext == "bmp")
        return TPictureKind::Bitmap;
    if (ext == "ico")
        return TPictureKind::Icon;
    if (ext == "emf" || ext == "wmf")
        return TPictureKind::Metafile;
    return TPictureKind::None;
}

bool IsPlaceableWmf(std::string_view d)
{
    // The same minimum length and key test ParseMetafile applies before its placeable branch;
    // nothing further is checked.
    return d.size() >= 22 + 18 && bytes::u32(d, 0) == kPlaceableKey;
}

bool IsEnhancedMetafile(std::string_view d)
{
    // Mirrors only the header test of ParseMetafile's enhanced branch; no records are walked.
    return d.size() >= 88 && bytes::u32(d, 0) == 1 && bytes::u32(d, 40) == 0x464D4520;
}

void CheckPictureData(TPictureKind kind, std::string_view data)
{
    switch (kind) {
    case TPictureKind::Bitmap: {
        TDecodedImage image;
        // Validation decodes the whole bitmap, not just its header.
        if (!DecodeBmpFile(data, image))
            throw EInvalidGraphic(kBitmapNotValid);
        return;
    }
    case TPictureKind::Icon:
        if (!checkIcon(data))
            throw EInvalidGraphic(kIconNotValid);
        return;
    case TPictureKind::Metafile: {
        TMetafileInfo info;
        if (!ParseMetafile(data, info))
            throw EInvalidGraphic(kMetafileNotValid);
        return;
    }
    case TPictureKind::None:
        break;
    }
    // None reaches this throw, as does any value the switch does not name.
    throw EInvalidGraphic(kBadPictureFormat);
}

bool PictureDataSize(TPictureKind kind, std::string_view data, int &width, int &height)
{
    switch (kind) {
    case TPictureKind::Bitmap:
        return BmpFileSize(data, width, height);
    case TPictureKind::Icon:
        return iconSize(data, width, height);
    case TPictureKind::Metafile: {
        TMetafileInfo info;
        if (!ParseMetafile(data, info))
            return false;
        width = info.width;
        height = info.height;
        return true;
    }
    case TPictureKind::None:
        break;
    }
    // None gives false as well as bytes that fail to parse.
    return false;
}

namespace {

struct ExtensionEntry {
    TPictureKind kind;
    const char *extension;
    const char *description;
};

// Lookups by kind go through this list in this order.
constexpr ExtensionEntry kExtensions[] = {
    {TPictureKind::Bitmap, "bmp", "Bitmaps"},
    {TPictureKind::Icon, "ico", "Icons"},
    {TPictureKind::Metafile, "emf", "Enhanced Metafiles"},
    {TPictureKind::Metafile, "wmf", "Metafiles"},
};

} // namespace

std::string DefaultExtension(TPictureKind kind)
{
    // The first matching entry wins, so Metafile gets "emf".
    for (const ExtensionEntry &e : kExtensions)
        if (e.kind == kind)
            return e.extension;
    return {};
}

std::string SaveFilter(TPictureKind kind)
{
    // For Metafile this builds "All (*.emf;*.wmf)|*.emf;*.wmf|Enhanced Metafiles
    // (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf"; a kind with one entry gets only its own pair, and
    // None an empty string.
    std::string filter, all;
    int count = 0;
    for (const ExtensionEntry &e : kExtensions) {
        if (e.kind != kind)
            continue;
        const std::string pattern = std::string("*.") + e.extension;
        if (count++) {
            filter += '|';
            all += ';';
        }
        filter += std::string(e.description) + " (" + pattern + ")|" + pattern;
        all += pattern;
    }
    if (count > 1)
        filter = "All (" + all + ")|" + all + "|" + filter;
    return filter;
}

TFitRect FitAndCenter(int W, int H, int w, int h, bool fit, bool center)
{
    TFitRect r;
    // Fitting shrinks and keeps the aspect ratio, never enlarges: W=100, H=50, w=h=200 becomes
    // 100x100 after the width step, then 50x50, and centring gives Left 25, Top 0.
    if (fit) {
        // 64-bit products: a large area times a large picture overflows int.
        if (w > W) {
            h = int(int64_t(W) * h / w);
            w = W;
        }
        if (h > H) {
            w = int(int64_t(H) * w / h);
            h = H;
        }
    }
    if (center) {
        // The offsets are clamped at 0 when the picture is larger than the area, as it can be when
        // fit is off.
        r.Left = std::max(0, (W - w) / 2);
        r.Top = std::max(0, (H - h) / 2);
    }
    r.Width = w;
    r.Height = h;
    return r;
}

std::string AddTrailingBackslash(const std::string &path)
{
    // An empty path stays empty rather than becoming "/".
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

std::string MakeTempFileName(const std::string &folder)
{
    try {
        return toolbox::tempFileName(folder, "gly");
    } catch (const std::system_error &e) {
        // The message names the folder with the gly*.tmp pattern, because no file name was made,
        // and adds the system's text for the error code.
        throw EFCreateError(toolbox::format("Cannot create file %s: %s", (AddTrailingBackslash(folder) + "gly*.tmp").c_str(),
                                            systemMessage(e.code().value()).c_str()));
    }
}

const char *KindName(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Bitmap:
        return "bitmap";
    case TPictureKind::Icon:
        return "icon";
    case TPictureKind::Metafile:
        return "metafile";
    case TPictureKind::None:
        break;
    }
    return "none";
}

void TGlyraPicture::Assign(TPictureKind kind, std::string data)
{
    m_kind = kind;
    m_data = std::move(data);
    m_width = m_height = 0;
    // The bytes are kept even when their size cannot be read; the size is then reset to 0 x 0, as
    // PictureDataSize may have written part of it before failing.
    if (!PictureDataSize(m_kind, m_data, m_width, m_height))
        m_width = m_height = 0;
}

void TGlyraPicture::Clear()
{
    m_kind = TPictureKind::None;
    m_data.clear();
    m_width = m_height = 0;
}

int TGlyraPicture::Width() const
{
    return m_width;
}

int TGlyraPicture::Height() const
{
    return m_height;
}

std::string TGlyraPicture::SizeText() const
{
    return toolbox::format("%d x %d", m_width, m_height);
}

void TGlyraPicture::LoadFromFile(const std::string &path)
{
    const TPictureKind kind = KindFromExtension(path);
    if (kind == TPictureKind::None) {
        const size_t slash = path.find_last_of('/');
        // The extension in the message is taken from the last path component only, and is empty
        // when that has no dot.
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.find_last_of('.');
        const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        throw EInvalidGraphic(toolbox::format(kUnknownExtension, ext.c_str()));
    }
    InputFile file(path);
    std::string data(file.size(), '\0');
    file.readAt(0, data.data(), data.size());
    // Checking before Assign leaves the held picture as it was when the file is unreadable or
    // invalid.
    CheckPictureData(kind, data);
    Assign(kind, std::move(data));
}

std::string TGlyraPicture::FileImageFor(const std::string &path) const
{
    if (Empty())
        throw EInvalidGraphic(kBadPictureFormat);
    // Under .wmf a metafile is written as a Windows metafile.
    const size_t dot = path.find_last_of("./");
    // Only enhanced data is converted; a placeable Windows metafile is written as held under any
    // extension.
    if (m_kind == TPictureKind::Metafile && dot != std::string::npos && path[dot] == '.' &&
        toolbox::lowerCaseAZ(path.substr(dot + 1)) == "wmf" && IsEnhancedMetafile(m_data))
        return ConvertEmfToWmf(m_data);
    return m_data;
}

void TGlyraPicture::SaveToFile(const std::string &path) const
{
    // The image, with any conversion, is built before writing starts, so a failed conversion
    // leaves the file as it was; only a system_error from writing becomes EFCreateError.
    const std::string image = FileImageFor(path);
    try {
        toolbox::writeFileAtomically(path, image);
    } catch (const std::system_error &) {
        throw EFCreateError(toolbox::format("Cannot create file %s", path.c_str()));
    }
}

void TGlyraPicture::LoadFromDataFile(const std::string &dataFile, int32_t offset)
{
    RecordData record = DataFileReader(dataFile).ReadRecord(offset);
    // The payload is validated before Assign, so a bad record leaves the held picture unchanged.
    CheckPictureData(record.kind, record.payload);
    Assign(record.kind, std::move(record.payload));
}

int32_t TGlyraPicture::AppendToDataFile(const std::string &dataFile) const
{
    // The kind and bytes are appended as held, with no validation here.
    return AppendRecord(dataFile, m_kind, m_data);
}

} // namespace glyra
