// Little-endian fields in a byte buffer, every read and write checked against its end: the
// stub's headers and an icon file are read as they come, and a field past the end is a
// damaged file, never a read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe/pe_error.h"

using Bytes = std::vector<uint8_t>;

// True when [offset, offset + size) lies inside a buffer of `total` bytes, without overflow.
inline bool Within(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

inline void Need(const Bytes& bytes, uint64_t offset, uint64_t size, const char* what) {
  if (!Within(offset, size, bytes.size())) throw EPeFormat(std::string(what) + " runs past the end of the data");
}

inline uint16_t Get16(const Bytes& bytes, uint64_t offset, const char* what = "a field") {
  Need(bytes, offset, 2, what);
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline uint32_t Get32(const Bytes& bytes, uint64_t offset, const char* what = "a field") {
  Need(bytes, offset, 4, what);
  return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                               static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

inline void Put16(Bytes& bytes, uint64_t offset, uint16_t value) {
  Need(bytes, offset, 2, "a written field");
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(Bytes& bytes, uint64_t offset, uint32_t value) {
  Need(bytes, offset, 4, "a written field");
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void Append16(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

inline void Append32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Zero bytes up to the next multiple of `alignment` (a power of two).
inline void PadTo(Bytes& bytes, size_t alignment) {
  while (bytes.size() % alignment != 0) bytes.push_back(0);
}

inline uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }
