#pragma once
// LZRW1/KH chunk codec. One chunk is at most 32768 input bytes; the chunk
// layout is described in docs/catalogue-files.md, section "Compressed chunks".
#include "toolbox/exception.h"

#include <cstddef>
#include <cstdint>

namespace glyra {

class ElzrwCompressor : public toolbox::Exception {
public:
    using Exception::Exception;
};

// A chunk that breaks the codec's limits: it would write past 32768 bytes,
// copy from before the start of its output, or ends inside an item.
class ElzrwDamagedChunk : public ElzrwCompressor {
public:
    using ElzrwCompressor::ElzrwCompressor;
};

constexpr size_t kLzrwChunkSize = 32768;
// Both buffers carry 16 bytes of slack so the inner loops can move whole
// words near the end without a bounds check per byte.
constexpr size_t kLzrwBufferSize = kLzrwChunkSize + 16;

constexpr uint8_t kLzrwFlagCompressed = 0x40;
constexpr uint8_t kLzrwFlagStored = 0x80;

// Encodes the first n bytes of src (n <= 32768) into dst and returns the chunk
// length m, 1 <= m <= n + 1. dst must hold n + 16 bytes. Only the n source
// bytes are read. Uses a per-thread hash table, so it is not reentrant within
// a thread (it never calls back).
size_t Compress(const uint8_t *src, uint8_t *dst, size_t n);

// Decodes a chunk of m bytes into dst, which must hold kLzrwBufferSize bytes,
// and returns the number of bytes produced (at most 32768). Throws
// ElzrwDamagedChunk for a chunk that breaks the limits; it never reads past
// src + m nor writes past dst + kLzrwBufferSize.
size_t Decompress(const uint8_t *src, uint8_t *dst, size_t m);

} // namespace glyra
