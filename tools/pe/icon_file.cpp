// Reading an .ico file. Its directory is trusted for nothing: every image must lie inside the
// file, apart from the directory and from every other image, and say itself what its entry
// says (a PNG's IHDR, a bitmap's header), so a damaged file is refused here and never reaches
// a program's resources.
#include "tools/pe/icon_file.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Big32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

uint32_t Side(uint8_t stored) { return stored == 0 ? 256 : stored; }

std::string Which(size_t index) { return "icon image " + std::to_string(index + 1); }

void CheckPng(const IconImage& image, size_t index) {
  const Bytes& d = image.Data;
  if (d.size() < 33 || std::memcmp(&d[12], "IHDR", 4) != 0) throw EPeFormat(Which(index) + ": a PNG without its header");
  const uint32_t width = Big32(d, 16), height = Big32(d, 20);
  if (width != Side(image.Width) || height != Side(image.Height))
    throw EPeFormat(Which(index) + ": the PNG is " + std::to_string(width) + "x" + std::to_string(height) +
                    ", its entry says " + std::to_string(Side(image.Width)) + "x" + std::to_string(Side(image.Height)));
}

void CheckBitmap(const IconImage& image, size_t index) {
  const Bytes& d = image.Data;
  if (d.size() < 40 || Get32(d, 0) != 40) throw EPeFormat(Which(index) + ": neither a PNG nor a bitmap");
  const uint32_t width = Get32(d, 4), height = Get32(d, 8);
  const uint16_t bits = Get16(d, 14);
  if (width != Side(image.Width) || height != 2 * Side(image.Height))
    throw EPeFormat(Which(index) + ": the bitmap's size disagrees with its entry");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) throw EPeFormat(Which(index) + ": a bitmap of " + std::to_string(bits) + " bits per pixel");
  // The colour rows and the 1-bit mask rows, each padded to four bytes, must be there.
  const uint64_t colourRow = (uint64_t{width} * bits + 31) / 32 * 4, maskRow = (uint64_t{width} + 31) / 32 * 4;
  const uint32_t used = Get32(d, 32);
  const uint64_t palette = bits <= 8 ? 4ull * (used != 0 ? used : 1u << bits) : 0;
  if (40 + palette + (colourRow + maskRow) * Side(image.Height) > d.size())
    throw EPeFormat(Which(index) + ": the bitmap's pixels run past its data");
}

void CheckImage(IconImage& image, size_t index) {
  if (image.Data.size() >= 8 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.Data.begin())) {
    CheckPng(image, index);
    return;
  }
  CheckBitmap(image, index);
  // Some writers leave the entry's depth at zero; the group entry should carry it.
  if (image.BitCount == 0) image.BitCount = Get16(image.Data, 14);
  if (image.Planes == 0) image.Planes = 1;
}

}  // namespace

std::vector<IconImage> ReadIconFile(const Bytes& file) {
  if (file.size() > kMaxIconFileBytes)
    throw EPeFormat("the icon file has " + std::to_string(file.size()) + " bytes, more than the " +
                    std::to_string(kMaxIconFileBytes >> 20) + " MiB an icon may have");
  if (file.size() < 6 || Get16(file, 0) != 0 || Get16(file, 2) != 1) throw EPeFormat("not an icon file (.ico)");
  const uint16_t count = Get16(file, 4);
  if (count == 0 || count > kMaxIconImages)
    throw EPeFormat("an icon file with " + std::to_string(count) + " images (1 to " + std::to_string(kMaxIconImages) + ")");
  const uint64_t directoryEnd = 6 + 16ull * count;
  Need(file, 0, directoryEnd, "the icon directory");
  // Where each image lies, checked before any is read.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t size = Get32(file, 6 + 16ull * i + 8), offset = Get32(file, 6 + 16ull * i + 12);
    if (offset < directoryEnd || !Within(offset, size, file.size()) || size == 0) throw EPeFormat(Which(i) + " lies outside the file");
    ranges.emplace_back(offset, uint64_t{offset} + size);
  }
  std::vector<std::pair<uint64_t, uint64_t>> sorted = ranges;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].first < sorted[i - 1].second) throw EPeFormat("two icon images share bytes");
  std::vector<IconImage> images;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t at = 6 + 16ull * i;
    IconImage image{file[at], file[at + 1], file[at + 2], Get16(file, at + 4), Get16(file, at + 6), {}};
    image.Data.assign(file.begin() + ranges[i].first, file.begin() + ranges[i].second);
    CheckImage(image, i);
    images.push_back(std::move(image));
  }
  return images;
}
