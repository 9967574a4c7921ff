#pragma once
// Picture records of the data file (docs/catalogue-files.md, "Data file").
#include "core/fileio.h"
#include "core/picture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glyra {

// "Bad DAT-file insight signature"
class EBadRecordSignature : public toolbox::Exception {
public:
    using Exception::Exception;
};

inline constexpr char kDataFileSignature[] = "GYD1";
inline constexpr char kListFileSignature[] = "GYL1";
inline constexpr char kBadRecordSignature[] = "Bad DAT-file insight signature";
constexpr size_t kRecordHeaderSize = 12; // kind, block length, payload length
constexpr size_t kRecordChunkSize = 32768;

// The complete record (kind signature, block length, block) of a payload.
// Throws EInvalidGraphic for TPictureKind::None.
std::string EncodeRecord(TPictureKind kind, std::string_view payload);

// Kind of a record's 4-byte signature; throws EBadRecordSignature.
TPictureKind KindFromRecordSignature(std::string_view signature);

// Decodes a record's block (everything after the block length): the payload
// length field, then chunks up to the first one that yields fewer than 32768
// bytes. Throws EReadError for a block cut short, ElzrwDamagedChunk for a
// damaged chunk.
std::string DecodeRecordBlock(std::string_view block);

struct RecordData {
    TPictureKind kind = TPictureKind::None;
    std::string payload;
};

struct RecordHeader {
    TPictureKind kind = TPictureKind::None;
    uint32_t blockLength = 0;
    uint32_t payloadLength = 0; // as written; readers do not rely on it
};

// Reads records from one open data file.
class DataFileReader {
public:
    explicit DataFileReader(const std::string &path) : m_file(path) {}
    uint64_t size() const { return m_file.size(); }
    RecordData ReadRecord(int32_t offset) const;
    // The 12 bytes before the chunks, without decoding anything.
    RecordHeader ReadRecordHeader(int32_t offset) const;
    // The raw record (header and block) at offset, as far as its length says.
    std::string ReadRawRecord(int32_t offset) const;

private:
    InputFile m_file;
};

// Creates (or truncates) a data file holding only its signature.
void CreateDataFile(const std::string &path);

// Everything found wrong with the record at offset; empty when it is sound.
// Beyond decoding, it checks the stored payload length, the block length,
// the picture's header and that encoding the payload again gives the same
// bytes. A changed byte inside stored picture data cannot be seen: the format
// has no checksum.
std::vector<std::string> VerifyRecord(const DataFileReader &reader, int32_t offset);

} // namespace glyra
