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

// Kind of a file name's extension (bmp, ico, emf, wmf; any case), or None.
TPictureKind KindFromExtension(std::string_view path);
// Throws "Bitmap image is not valid", "Icon image is not valid" or
// "Metafile is not valid" when the bytes do not start like a file of the kind.
void CheckPictureData(TPictureKind kind, std::string_view data);
bool IsPlaceableWmf(std::string_view data);
const char *KindName(TPictureKind kind); // "bitmap", "icon", "metafile", "none"

class TGlyraPicture {
public:
    TPictureKind Kind() const { return m_kind; }
    bool Empty() const { return m_kind == TPictureKind::None; }
    // The picture in its own file format (BMP, ICO, EMF or placeable WMF).
    const std::string &Data() const { return m_data; }

    void Assign(TPictureKind kind, std::string data);
    void Clear();

    // Picks the kind from the extension: "Unknown picture file extension (.%s)".
    void LoadFromFile(const std::string &path);
    // Writes the file image as held.
    void SaveToFile(const std::string &path) const;

    // Reads the record at offset; the picture is unchanged when that fails.
    void LoadFromDataFile(const std::string &dataFile, int32_t offset);
    // Appends the record of the held picture and returns its offset.
    int32_t AppendToDataFile(const std::string &dataFile) const;

private:
    TPictureKind m_kind = TPictureKind::None;
    std::string m_data;
};

} // namespace glyra
