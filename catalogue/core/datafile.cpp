#include "glyra/datafile.h"

#include "glyra/listio.h"
#include "glyra/lzrw.h"

#include <cstring>
#include <new>

namespace glyra {

namespace {

void putLittle32(std::string &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = static_cast<char>(uint8_t(v >> (8 * i)));
}

uint32_t getLittle32(const char *p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

const char *recordSignature(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Bitmap:
        return "LZBM";
    case TPictureKind::Icon:
        return "LZIC";
    case TPictureKind::Metafile:
        return "LZMF";
    case TPictureKind::None:
        break;
    }
    throw EInvalidGraphic(kBadPictureFormat);
}

// Decodes chunks from block (after the payload length field); consumed gets
// the number of block bytes the chunks used.
std::string decodeChunks(std::string_view block, size_t &consumed)
{
    std::string payload;
    size_t pos = 4;
    if (block.size() < pos)
        throw EReadError(kStreamReadError);
    for (;;) {
        if (block.size() - pos < 2)
            throw EReadError(kStreamReadError);
        const size_t m = uint8_t(block[pos]) | size_t(uint8_t(block[pos + 1])) << 8;
        pos += 2;
        if (block.size() - pos < m)
            throw EReadError(kStreamReadError);
        const size_t start = payload.size();
        payload.resize(start + kLzrwBufferSize);
        const size_t n = Decompress(reinterpret_cast<const uint8_t *>(block.data() + pos),
                                    reinterpret_cast<uint8_t *>(payload.data() + start), m);
        payload.resize(start + n);
        pos += m;
        if (n != kRecordChunkSize)
            break;
    }
    consumed = pos;
    return payload;
}

} // namespace

std::string EncodeRecord(TPictureKind kind, std::string_view payload)
{
    const char *signature = recordSignature(kind);
    if (payload.size() > uint64_t(INT32_MAX))
        throw EInvalidGraphic(kBadPictureFormat);

    std::string record(kRecordHeaderSize, '\0');
    std::memcpy(record.data(), signature, 4);
    putLittle32(record, 8, static_cast<uint32_t>(payload.size()));
    record.reserve(kRecordHeaderSize + payload.size() + payload.size() / kRecordChunkSize * 2 + 64);

    // Every piece is a chunk; a payload that fills its last piece exactly
    // still gets a final empty chunk, so the last piece is always short.
    uint8_t out[kLzrwBufferSize];
    size_t pos = 0;
    for (;;) {
        const size_t piece = std::min(kRecordChunkSize, payload.size() - pos);
        const size_t m = Compress(reinterpret_cast<const uint8_t *>(payload.data() + pos), out, piece);
        record.push_back(static_cast<char>(m & 0xFF));
        record.push_back(static_cast<char>(m >> 8));
        record.append(reinterpret_cast<const char *>(out), m);
        pos += piece;
        if (piece < kRecordChunkSize)
            break;
    }
    putLittle32(record, 4, static_cast<uint32_t>(record.size() - 8));
    return record;
}

TPictureKind KindFromRecordSignature(std::string_view signature)
{
    if (signature == "LZBM")
        return TPictureKind::Bitmap;
    if (signature == "LZIC")
        return TPictureKind::Icon;
    if (signature == "LZMF")
        return TPictureKind::Metafile;
    throw EBadRecordSignature(kBadRecordSignature);
}

std::string DecodeRecordBlock(std::string_view block)
{
    size_t consumed = 0;
    return decodeChunks(block, consumed);
}

std::string DataFileReader::ReadRawRecord(int32_t offset) const
{
    if (offset < 0)
        throw EReadError(kStreamReadError);
    char header[8];
    m_file.readAt(uint64_t(offset), header, 4);
    KindFromRecordSignature(std::string_view(header, 4));
    m_file.readAt(uint64_t(offset) + 4, header + 4, 4);
    const uint32_t length = getLittle32(header + 4);
    // Check the length against the file before allocating for it.
    if (uint64_t(offset) + 8 + length > m_file.size())
        throw EReadError(kStreamReadError);
    std::string raw(8 + size_t(length), '\0');
    std::memcpy(raw.data(), header, 8);
    m_file.readAt(uint64_t(offset) + 8, raw.data() + 8, length);
    return raw;
}

RecordHeader DataFileReader::ReadRecordHeader(int32_t offset) const
{
    if (offset < 0)
        throw EReadError(kStreamReadError);
    char header[kRecordHeaderSize];
    m_file.readAt(uint64_t(offset), header, 4);
    RecordHeader result;
    result.kind = KindFromRecordSignature(std::string_view(header, 4));
    m_file.readAt(uint64_t(offset) + 4, header + 4, 8);
    result.blockLength = getLittle32(header + 4);
    result.payloadLength = getLittle32(header + 8);
    return result;
}

RecordData DataFileReader::ReadRecord(int32_t offset) const
{
    const std::string raw = ReadRawRecord(offset);
    RecordData record;
    record.kind = KindFromRecordSignature(std::string_view(raw).substr(0, 4));
    record.payload = DecodeRecordBlock(std::string_view(raw).substr(8));
    return record;
}

void CreateDataFile(const std::string &path)
{
    // Created, never replaced: whatever stands at the name (the user's file,
    // a data file that could not be seen a moment ago) stays as it is.
    const std::string target = resolveLinks(path);
    OutputFile file(target, OutputFile::Mode::CreateNew);
    try {
        file.copyModeAndOwnerFrom(target);
        file.append(kDataFileSignature);
        file.sync();
        file.close();
    } catch (...) {
        // Nothing of ours may stay under the name when the signature failed.
        systemCalls().unlink(target.c_str());
        throw;
    }
    syncFolderOf(target);
}

int32_t AppendRecord(const std::string &dataFile, TPictureKind kind, std::string_view payload)
{
    const std::string record = EncodeRecord(kind, payload);
    OutputFile file(dataFile, OutputFile::Mode::OpenExisting);
    const uint64_t end = file.lockEnd();
    if (end < 4) {
        // Records lie at 4 or beyond: offset 0 means "no record".
        file.append(std::string_view(kDataFileSignature + end, 4 - end));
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

CheckedRecord ReadCheckedRecord(const DataFileReader &reader, int32_t offset)
{
    CheckedRecord result;
    std::vector<std::string> &problems = result.problems;
    std::string raw;
    // Lack of memory says nothing about the record: it must not be called
    // damaged (compaction could drop it), so it propagates.
    try {
        raw = reader.ReadRawRecord(offset);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const EFileError &) {
        // A read that failed says nothing about the bytes on the disk.
        throw;
    } catch (const std::exception &e) {
        problems.push_back(e.what());
        return result;
    }
    const TPictureKind kind = KindFromRecordSignature(std::string_view(raw).substr(0, 4));
    const std::string_view block = std::string_view(raw).substr(8);
    std::string payload;
    size_t consumed = 0;
    try {
        payload = decodeChunks(block, consumed);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        problems.push_back(e.what());
        return result;
    }
    const uint32_t stored = getLittle32(block.data());
    if (stored != payload.size())
        problems.push_back(toolbox::format("payload length field says %u bytes, the chunks hold %zu", stored,
                                           payload.size()));
    if (consumed != block.size())
        problems.push_back(toolbox::format("%zu bytes after the last chunk", block.size() - consumed));
    try {
        CheckPictureData(kind, payload);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        problems.push_back(e.what());
    }
    result.record.kind = kind;
    result.record.payload = std::move(payload);
    return result;
}

} // namespace glyra
