#pragma once
// Picture records of the data file (docs/catalogue-files.md, "Data file").
#include "glyra/fileio.h"
#include "glyra/picture.h"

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

// Creates a new data file holding only its signature (at a link's target).
// Fails when anything stands at the name: nothing is ever replaced.
void CreateDataFile(const std::string &path);

// Appends the record of a payload at the data file's real end (the caller
// holds the catalogue's lock; the file is locked too, for its hard links),
// flushes it and returns its offset. A file
// shorter than its signature is completed first: offset 0 means "no record".
int32_t AppendRecord(const std::string &dataFile, TPictureKind kind, std::string_view payload);

struct CheckedRecord {
    RecordData record;                 // valid when problems is empty
    std::vector<std::string> problems; // everything found wrong
};

// Reads and decodes the record at offset and checks it (a failed read is an
// EFileError, never a problem of the record): the stored payload
// length, the block length, and the picture's data. A record that decodes
// soundly is accepted even when our encoder would write it differently (it
// may come from another writer). A changed byte inside stored picture data
// cannot always be seen: the format has no checksum.
CheckedRecord ReadCheckedRecord(const DataFileReader &reader, int32_t offset);
inline std::vector<std::string> VerifyRecord(const DataFileReader &reader, int32_t offset)
{
    return ReadCheckedRecord(reader, offset).problems;
}

} // namespace glyra
