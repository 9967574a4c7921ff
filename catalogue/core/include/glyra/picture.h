#pragma once
// The catalogue's scratch picture: a kind and the picture's file image.
// Decoding the bytes into pixels belongs to the picture utilities.
#include "toolbox/exception.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace glyra {

enum class TPictureKind { None, Bitmap, Icon, Metafile };

// A picture that cannot be stored or read as one of the three kinds.
class EInvalidGraphic : public toolbox::Exception {
public:
    using Exception::Exception;
};

inline constexpr char kBadPictureFormat[] = "Bad Picture object format! It's impossible!";

inline constexpr char kBitmapNotValid[] = "Bitmap image is not valid";
inline constexpr char kIconNotValid[] = "Icon image is not valid";
inline constexpr char kMetafileNotValid[] = "Metafile is not valid";
inline constexpr char kUnknownExtension[] = "Unknown picture file extension (.%s)";

// Kind of a file name's extension (bmp, ico, emf, wmf; any case), or None.
TPictureKind KindFromExtension(std::string_view path);

// The whole check of a picture's bytes as its kind: the file parses as
// Windows reads it, every image or record lies inside the data, and drawing
// it needs at most 256 MiB (kMaxDrawingBytes). Throws EInvalidGraphic with
// "Bitmap image is not valid", "Icon image is not valid" or "Metafile is not
// valid"; for TPictureKind::None the "Bad Picture object format" text.
void CheckPictureData(TPictureKind kind, std::string_view data);
bool IsPlaceableWmf(std::string_view data);
bool IsEnhancedMetafile(std::string_view data);
const char *KindName(TPictureKind kind); // "bitmap", "icon", "metafile", "none"

// Natural size in pixels of checked data (a metafile's on a 96-dpi
// display; an icon's chosen image). False when the data does not check.
bool PictureDataSize(TPictureKind kind, std::string_view data, int &width, int &height);

// "bmp", "ico" or "emf".
std::string DefaultExtension(TPictureKind kind);
// "Bitmaps (*.bmp)|*.bmp"; the metafile's begins with an "All" entry.
std::string SaveFilter(TPictureKind kind);

struct TFitRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TFitRect &) const = default;
};
// Places a w × h picture in a W × H area: shrunk to fit (never enlarged)
// when fit is set, centred (never above or left of the area) when center is.
TFitRect FitAndCenter(int W, int H, int w, int h, bool fit, bool center);

// A "/" appended unless the path is empty or ends with one.
std::string AddTrailingBackslash(const std::string &path);
// A new, empty file "<folder>/gly<4 hex digits>.tmp"; throws EFCreateError.
std::string MakeTempFileName(const std::string &folder);

class TGlyraPicture {
public:
    TPictureKind Kind() const { return m_kind; }
    bool Empty() const { return m_kind == TPictureKind::None; }
    // The picture in its own file format (BMP, ICO, EMF or placeable WMF).
    const std::string &Data() const { return m_data; }

    void Assign(TPictureKind kind, std::string data);
    void Clear();

    // Picks the kind from the extension: "Unknown picture file extension (.%s)",
    // then checks the content with CheckPictureData.
    void LoadFromFile(const std::string &path);
    // Writes the file image as held; an enhanced metafile saved under .wmf
    // is converted into a placeable Windows metafile.
    void SaveToFile(const std::string &path) const;
    // The bytes SaveToFile writes for that path.
    std::string FileImageFor(const std::string &path) const;

    // Width and height of the held picture (0 x 0 when empty).
    int Width() const;
    int Height() const;
    // "%d x %d" of the width and height.
    std::string SizeText() const;

    // Reads the record at offset; the picture is unchanged when that fails.
    void LoadFromDataFile(const std::string &dataFile, int32_t offset);
    // Appends the record of the held picture and returns its offset. The
    // catalogue's own appends go through CatalogueFiles::AppendPicture, which
    // also takes the lock and checks the picture.
    int32_t AppendToDataFile(const std::string &dataFile) const;

private:
    TPictureKind m_kind = TPictureKind::None;
    std::string m_data;
    int m_width = 0;
    int m_height = 0;
};

} // namespace glyra
