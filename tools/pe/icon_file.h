// A standard .ico file read into its images: each one a bitmap (BITMAPINFOHEADER with its
// colour and mask data) or a PNG, with the size, colour and bit-depth fields of its directory
// entry, which the program's icon group repeats.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pe/byte_io.h"

inline constexpr uint64_t kMaxIconFileBytes = 4u << 20;
inline constexpr uint16_t kMaxIconImages = 64;

struct IconImage {
  uint8_t Width = 0;  // 0 stands for 256, as in the file
  uint8_t Height = 0;
  uint8_t ColorCount = 0;
  uint16_t Planes = 0;
  uint16_t BitCount = 0;
  Bytes Data;
};

// Throws EPeFormat with the reason for anything that is not a sound icon file: another kind of
// file, more than kMaxIconFileBytes or kMaxIconImages, an image outside the file or overlapping
// the directory or another image, or an image whose own header disagrees with its entry.
std::vector<IconImage> ReadIconFile(const Bytes& file);
