/*
 * Three fuzz checks, for the compressor, the list file and picture records. Each feeds the input
 * to a decoder and treats the expected exception as a rejected input. It then checks that what was
 * decoded encodes and decodes back the same. Any broken rule calls fault, which aborts so the
 * fuzzer keeps the input.
 */
#include "fuzz_targets.h"

#include "glyra/datafile.h"
#include "glyra/lists.h"
#include "glyra/listio.h"
#include "glyra/lzrw.h"
#include "../tests/lzrw_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace glyra::fuzz {

namespace {

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
}

} // namespace

int Lzrw(const uint8_t *data, size_t size)
{
    // Exactly sized buffers, so that a sanitizer sees any stray access.
    std::vector<uint8_t> out(kLzrwBufferSize);
    try {
        // A damaged chunk may throw ElzrwDamagedChunk, which is accepted, but a decoder that
        // claims more than kLzrwChunkSize bytes is a fault.
        if (Decompress(data, out.data(), size) > kLzrwChunkSize)
            fault("decoder reports more than a chunk");
    } catch (const ElzrwDamagedChunk &) {
    }

    const size_t n = std::min(size, kLzrwChunkSize);
    std::vector<uint8_t> in(data, data + n);
    std::vector<uint8_t> chunk(n + 16);
    const size_t m = Compress(in.data(), chunk.data(), n);
    // A chunk of n bytes must encode to between 1 and n + 1 bytes; for an empty input that means
    // exactly 1.
    if (m < 1 || m > n + 1)
        fault("chunk length out of range");
    chunk.resize(m);
    // The encoder must match the test reference byte for byte, not merely decode back.
    if (chunk != testing::referenceCompress(in))
        fault("encoding differs from the reference");
    if (Decompress(chunk.data(), out.data(), m) != n || !std::equal(in.begin(), in.end(), out.begin()))
        fault("round trip differs");
    return 0;
}

int ListFile(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    TTopicList topics;
    ListReader reader(bytes);
    try {
        topics.ReadData(reader);
    } catch (const EReadError &) {
        return 0;
    }
    if (reader.position() > size)
        fault("reader passed the end");
    // What was read writes and reads back unchanged.
    std::string first;
    ListWriter writer(first);
    topics.WriteData(writer);
    TTopicList again;
    ListReader reader2(first);
    // This read is not guarded: if a list that this code wrote fails to read, the exception leaves
    // the target and ends the run.
    again.ReadData(reader2);
    std::string second;
    ListWriter writer2(second);
    again.WriteData(writer2);
    if (first != second || again.TotalBmpCount() != topics.TotalBmpCount())
        fault("list does not read back");
    return 0;
}

int Record(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (size < 8)
        return 0;
    try {
        const TPictureKind kind = KindFromRecordSignature(bytes.substr(0, 4));
        // The first four bytes choose the kind, bytes four to seven are skipped here, and the
        // block is decoded from byte eight on.
        const std::string payload = DecodeRecordBlock(bytes.substr(8));
        const std::string record = EncodeRecord(kind, payload);
        if (DecodeRecordBlock(std::string_view(record).substr(8)) != payload)
            fault("record does not round-trip");
    } catch (const EBadRecordSignature &) {
    } catch (const EReadError &) {
    } catch (const ElzrwDamagedChunk &) {
    }
    return 0;
}

} // namespace glyra::fuzz
