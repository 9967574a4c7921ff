/*
 * Validates enhanced and placeable Windows metafiles and walks their records. ParseMetafile reads
 * the header and turns the picture's extent into a pixel size at kScreenDpi. It checks that size
 * with DrawingSizeAllowed, then walks every record with MetaRecordWalker to find where the file
 * ends. The walker starts at TMetafileInfo::recordsAt and stops at the end-of-file record, at a
 * malformed record, or at one that runs past the data.
 */
#include "glyra/metaformat.h"

#include "glyra/bmpformat.h"
#include "glyra/bytes.h"

#include <cstdlib>

namespace glyra {

using namespace bytes;

namespace {

constexpr uint32_t EMR_HEADER = 1, EMR_EOF = 14;
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr size_t kPlaceableSize = 22, kWmfHeaderSize = 18;

int scaled(int64_t v, int64_t num, int64_t den)
{
    // Rounds the absolute value to nearest and clamps to 1..INT32_MAX, so a reversed or empty box
    // still gives a positive size; v=-3, num=1, den=2 gives (3+1)/2 = 2.
    const int64_t r = (std::llabs(v) * num + den / 2) / den;
    return r < 1 ? 1 : (r > INT32_MAX ? INT32_MAX : int(r));
}

bool walkAll(std::string_view data, const TMetafileInfo &info, size_t &end)
{
    MetaRecordWalker walker(data, info);
    TMetaRecord record;
    bool last = false;
    // A file passes only when the last record the walker could read is the end-of-file record; a
    // malformed record after an ordinary one leaves last false.
    while (walker.Next(record))
        last = info.enhanced ? record.type == EMR_EOF : record.type == 0;
    if (!last)
        return false;
    // end is the offset just past the end-of-file record, because the walker reads nothing after
    // it.
    end = size_t(record.data.data() + record.data.size() - data.data());
    return true;
}

} // namespace

MetaRecordWalker::MetaRecordWalker(std::string_view data, const TMetafileInfo &info)
    : m_data(data), m_enhanced(info.enhanced), m_at(info.recordsAt), m_end(data.size())
{
}

bool MetaRecordWalker::Next(TMetaRecord &record)
{
    if (m_at >= m_end)
        return false;
    uint64_t size;
    if (m_enhanced) {
        if (!fits(m_data, m_at, 8))
            return false;
        record.type = u32(m_data, m_at);
        size = u32(m_data, m_at + 4);
        // Enhanced records hold at least their 8-byte type and size and keep 4-byte alignment.
        if (size < 8 || size % 4)
            return false;
    } else {
        if (!fits(m_data, m_at, 6))
            return false;
        // Windows records give their size in 16-bit words, so 3 words is 6 bytes, the least that
        // holds the size and the type.
        size = uint64_t(u32(m_data, m_at)) * 2;
        record.type = u16(m_data, m_at + 4);
        if (size < 6)
            return false;
    }
    if (!fits(m_data, m_at, size))
        return false;
    record.data = m_data.substr(m_at, size);
    m_at += size;
    // Nothing is read after the end-of-file record.
    if (m_enhanced ? record.type == EMR_EOF : record.type == 0)
        m_end = m_at;
    return true;
}

bool ParseMetafile(std::string_view d, TMetafileInfo &info)
{
    info = TMetafileInfo();
    if (d.size() >= 4 && u32(d, 0) == kPlaceableKey) {
        if (d.size() < kPlaceableSize + kWmfHeaderSize)
            return false;
        uint16_t sum = 0;
        // The placeable checksum is the XOR of the first ten 16-bit words, compared with the word
        // at offset 20.
        for (size_t k = 0; k < 10; ++k)
            sum ^= u16(d, 2 * k);
        if (sum != u16(d, 20))
            return false;
        for (int k = 0; k < 4; ++k)
            info.box[k] = i16(d, 6 + 2 * k);
        info.inch = u16(d, 14);
        const uint16_t type = u16(d, 22), headerWords = u16(d, 24), version = u16(d, 26);
        // A zero inch would divide by zero in scaled; the Windows header after the placeable one
        // must have type 1 or 2, 9 header words and one of two versions.
        if (info.inch == 0 || (type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300))
            return false;
        info.width = scaled(int64_t(info.box[2]) - info.box[0], kScreenDpi, info.inch);
        info.height = scaled(int64_t(info.box[3]) - info.box[1], kScreenDpi, info.inch);
        // Records start after the 22-byte placeable header and the 18-byte Windows header.
        info.recordsAt = kPlaceableSize + kWmfHeaderSize;
    } else {
        // Anything else must be an enhanced metafile; a Windows metafile
        // without the placeable header is refused here too.
        if (d.size() < 88 || u32(d, 0) != EMR_HEADER || u32(d, 40) != kEmfSignature)
            return false;
        const uint32_t headerSize = u32(d, 4);
        if (headerSize < 88 || !fits(d, 0, headerSize))
            return false;
        info.enhanced = true;
        for (int k = 0; k < 4; ++k) {
            info.bounds[k] = i32(d, 8 + 4 * k);
            info.frame[k] = i32(d, 24 + 4 * k);
        }
        // Frame spans are scaled at kScreenDpi pixels per 2540 frame units.
        info.width = scaled(int64_t(info.frame[2]) - info.frame[0], kScreenDpi, 2540);
        info.height = scaled(int64_t(info.frame[3]) - info.frame[1], kScreenDpi, 2540);
        // The enhanced header is itself the first record (type 1), so the walk starts at offset 0.
        info.recordsAt = 0;
    }
    if (!DrawingSizeAllowed(info.width, info.height))
        return false;
    return walkAll(d, info, info.end);
}

} // namespace glyra
