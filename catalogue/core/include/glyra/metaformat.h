#pragma once
// Metafiles: enhanced (EMF) and placeable Windows metafiles (WMF). The
// header, the record walk that every reader shares, and the picture's size.
// GUI-free; the players that draw them are in the pictures library.
#include <cstdint>
#include <string>
#include <string_view>

namespace glyra {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int kScreenDpi = 96; // the reference display for sizes in pixels

struct TMetafileInfo {
    bool enhanced = false;
    int width = 0;  // natural size on the reference display, pixels
    int height = 0;
    // Enhanced: the frame in 0.01 mm and the bounds in device units.
    int32_t frame[4] = {};
    int32_t bounds[4] = {};
    // Windows metafile: the placeable header's box in logical units and its
    // units an inch; records start at `recordsAt`.
    int16_t box[4] = {};
    uint16_t inch = 0;
    size_t recordsAt = 0;
    size_t end = 0; // bytes up to and including the end-of-file record
};

// Checks the header and walks every record to the end-of-file record:
// each lies inside the data. False for a non-placeable WMF, a broken walk
// or a size beyond the drawing limit.
bool ParseMetafile(std::string_view data, TMetafileInfo &info);

// One record of a walk: EMF type and size in bytes; WMF function and size
// in bytes (the record's 16-bit words × 2).
struct TMetaRecord {
    uint32_t type = 0;
    std::string_view data; // the whole record, header included
};

// Walks records of a parsed metafile; stops after the end-of-file record.
class MetaRecordWalker {
public:
    MetaRecordWalker(std::string_view data, const TMetafileInfo &info);
    bool Next(TMetaRecord &record);

private:
    std::string_view m_data;
    bool m_enhanced;
    size_t m_at;
    size_t m_end;
};

// A placeable Windows metafile holding the drawing of an enhanced one: its
// records played into Windows metafile records, in the reference device's
// pixels. Throws EInvalidGraphic ("Metafile is not valid") when emf is not
// an enhanced metafile that checks, or when its frame cannot be expressed
// in a Windows metafile's 16-bit units.
std::string ConvertEmfToWmf(std::string_view emf);

} // namespace glyra
