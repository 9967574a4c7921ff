#pragma once
// Fuzz entry points, shared by the libFuzzer builds and the replay driver
// that the tests run. Each returns 0; a fault aborts.
#include <cstddef>
#include <cstdint>

namespace glyra::fuzz {

// The input as a hostile chunk, then as chunk content that must round-trip.
int Lzrw(const uint8_t *data, size_t size);
// The input as the value stream of a list file.
int ListFile(const uint8_t *data, size_t size);
// The input as a picture record: kind signature, block length, block.
int Record(const uint8_t *data, size_t size);

// The input as a BMP file, an icon file and a metafile: the checks and the
// decoders stay inside the input and agree with each other.
int Bitmap(const uint8_t *data, size_t size);
int Icon(const uint8_t *data, size_t size);
int Metafile(const uint8_t *data, size_t size);
// The input as a metafile played onto a small image (needs Qt).
int MetafilePlay(const uint8_t *data, size_t size);

} // namespace glyra::fuzz
