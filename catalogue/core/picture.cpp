#include "core/picture.h"

#include "core/datafile.h"
#include "toolbox/ansi.h"
#include "toolbox/atomicfile.h"

#include <system_error>

namespace glyra {

namespace {

uint32_t u32(std::string_view d, size_t at)
{
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}

uint16_t u16(std::string_view d, size_t at)
{
    return static_cast<uint16_t>(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}

bool bitmapLooksValid(std::string_view d)
{
    if (d.size() < 18 || d[0] != 'B' || d[1] != 'M')
        return false;
    const uint64_t infoSize = u32(d, 14);
    return infoSize >= 12 && 14 + infoSize <= d.size() && u32(d, 10) <= d.size();
}

bool iconLooksValid(std::string_view d)
{
    if (d.size() < 6 || u16(d, 0) != 0 || u16(d, 2) != 1)
        return false;
    const size_t count = u16(d, 4);
    if (count == 0 || 6 + 16 * count > d.size())
        return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        const uint64_t bytes = u32(d, entry + 8);
        const uint64_t offset = u32(d, entry + 12);
        if (bytes == 0 || offset + bytes > d.size())
            return false;
    }
    return true;
}

bool metafileLooksValid(std::string_view d)
{
    if (IsPlaceableWmf(d)) {
        // The standard header follows the 22-byte placeable header.
        const uint16_t type = u16(d, 22);
        return (type == 1 || type == 2) && u16(d, 24) == 9;
    }
    // An enhanced metafile starts with its header record carrying " EMF".
    return d.size() >= 88 && u32(d, 0) == 1 && u32(d, 40) == 0x464D4520;
}

} // namespace

TPictureKind KindFromExtension(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return TPictureKind::None;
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
    return d.size() >= 22 + 18 && u32(d, 0) == 0x9AC6CDD7;
}

void CheckPictureData(TPictureKind kind, std::string_view data)
{
    switch (kind) {
    case TPictureKind::Bitmap:
        if (!bitmapLooksValid(data))
            throw EInvalidGraphic("Bitmap image is not valid");
        return;
    case TPictureKind::Icon:
        if (!iconLooksValid(data))
            throw EInvalidGraphic("Icon image is not valid");
        return;
    case TPictureKind::Metafile:
        if (!metafileLooksValid(data))
            throw EInvalidGraphic("Metafile is not valid");
        return;
    case TPictureKind::None:
        break;
    }
    throw EInvalidGraphic(kBadPictureFormat);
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
}

void TGlyraPicture::Clear()
{
    m_kind = TPictureKind::None;
    m_data.clear();
}

void TGlyraPicture::LoadFromFile(const std::string &path)
{
    const TPictureKind kind = KindFromExtension(path);
    if (kind == TPictureKind::None) {
        const size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.find_last_of('.');
        const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        throw EInvalidGraphic(toolbox::format("Unknown picture file extension (.%s)", ext.c_str()));
    }
    InputFile file(path);
    std::string data(file.size(), '\0');
    file.readAt(0, data.data(), data.size());
    CheckPictureData(kind, data);
    Assign(kind, std::move(data));
}

void TGlyraPicture::SaveToFile(const std::string &path) const
{
    if (Empty())
        throw EInvalidGraphic(kBadPictureFormat);
    try {
        toolbox::writeFileAtomically(path, m_data);
    } catch (const std::system_error &) {
        throw EFCreateError(toolbox::format("Cannot create file %s", path.c_str()));
    }
}

void TGlyraPicture::LoadFromDataFile(const std::string &dataFile, int32_t offset)
{
    RecordData record = DataFileReader(dataFile).ReadRecord(offset);
    CheckPictureData(record.kind, record.payload);
    Assign(record.kind, std::move(record.payload));
}

int32_t TGlyraPicture::AppendToDataFile(const std::string &dataFile) const
{
    const std::string record = EncodeRecord(m_kind, m_data);
    OutputFile file(dataFile, OutputFile::Mode::OpenExisting);
    if (file.size() < 4) {
        // Records lie at 4 or beyond: offset 0 means "no record".
        file.append(std::string_view(kDataFileSignature + file.size(), 4 - file.size()));
    }
    const uint64_t offset = file.size();
    if (offset + record.size() > uint64_t(INT32_MAX))
        throw EWriteError(toolbox::format("Cannot append to %s: a data file holds at most 2 GB", dataFile.c_str()));
    file.append(record);
    // The list file will name this record: it must be on the disk first.
    file.sync();
    file.close();
    return static_cast<int32_t>(offset);
}

} // namespace glyra
