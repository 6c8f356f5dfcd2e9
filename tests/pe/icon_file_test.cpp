// The icon file reader: a file of bitmap and PNG images reads, and every kind of damage is
// refused with a reason before anything could reach a program's resources.
#include <gtest/gtest.h>

#include "tools/pe/icon_file.h"

namespace {

// Builds a 40-byte bitmap header for a 32-bit image with height 2 * side, followed by zeroed
// bytes. Bitmap(32) comes to 4520 bytes and Bitmap(16) to 1256.
Bytes Bitmap(uint32_t side) {
  Bytes d(40 + (side * 4 + side / 8 + 3) / 4 * 4 * side + side * 8, 0);
  Put32(d, 0, 40);
  Put32(d, 4, side);
  Put32(d, 8, side * 2);
  Put16(d, 12, 1);
  Put16(d, 14, 32);
  return d;
}

// Holds only the PNG signature and an IHDR chunk of length 13 with width and height in big-endian,
// padded to 60 bytes.
Bytes Png(uint32_t side) {
  Bytes d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<uint8_t>(side >> shift));
  for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<uint8_t>(side >> shift));
  d.resize(60, 0);
  return d;
}

// An icon file of the images, each entry saying `side` (0 for 256).
Bytes IconFile(const std::vector<std::pair<uint8_t, Bytes>>& images) {
  Bytes f;
  Append16(f, 0);
  Append16(f, 1);
  Append16(f, static_cast<uint16_t>(images.size()));
  // Images follow the 6-byte header and a 16-byte entry per image, back to back, so with three
  // images the first starts at 54.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const auto& [side, data] : images) {
    f.insert(f.end(), {side, side, 0, 0});
    Append16(f, 1);
    Append16(f, 32);
    Append32(f, static_cast<uint32_t>(data.size()));
    Append32(f, offset);
    offset += static_cast<uint32_t>(data.size());
  }
  for (const auto& image : images) f.insert(f.end(), image.second.begin(), image.second.end());
  return f;
}

Bytes Good() { return IconFile({{0, Png(256)}, {32, Bitmap(32)}, {16, Bitmap(16)}}); }

// Passes only when EPeFormat is thrown and its message contains reason; accepting the file counts
// as a failure.
void ExpectRefused(const Bytes& file, const std::string& reason) {
  try {
    ReadIconFile(file);
    ADD_FAILURE() << "accepted; expected: " << reason;
  } catch (const EPeFormat& e) {
    EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
  }
}

TEST(IconFile, ReadsBitmapAndPngImages) {
  const std::vector<IconImage> images = ReadIconFile(Good());
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].Width, 0);
  EXPECT_EQ(images[0].Data, Png(256));
  EXPECT_EQ(images[1].Width, 32);
  EXPECT_EQ(images[1].BitCount, 32);
  EXPECT_EQ(images[2].Data, Bitmap(16));
}

TEST(IconFile, RefusesDamage) {
  ExpectRefused(Bytes{'M', 'Z', 0, 0, 0, 0}, "not an icon file");
  ExpectRefused(IconFile({}), "0 images");
  Bytes cut = Good();
  // A directory of three images needs 6 + 48 = 54 bytes, so cutting to 30 leaves it short.
  cut.resize(30);
  ExpectRefused(cut, "icon directory");
  Bytes outside = Good();
  Put32(outside, 6 + 12, static_cast<uint32_t>(outside.size()));  // the first image's offset: the end
  ExpectRefused(outside, "outside the file");
  Bytes intoDirectory = Good();
  // The second image's offset, 6, points into the directory itself.
  Put32(intoDirectory, 6 + 16 + 12, 6);
  ExpectRefused(intoDirectory, "outside the file");
  Bytes shared = Good();
  // The third entry's offset and size are copied from the second's, so both claim the same bytes.
  Put32(shared, 6 + 32 + 12, Get32(shared, 6 + 16 + 12));  // the third image at the second's place
  Put32(shared, 6 + 32 + 8, Get32(shared, 6 + 16 + 8));
  ExpectRefused(shared, "share bytes");
  ExpectRefused(IconFile({{48, Png(256)}}), "the PNG is 256x256, its entry says 48x48");
  ExpectRefused(IconFile({{48, Bitmap(32)}}), "disagrees with its entry");
  Bytes shortBitmap = Bitmap(32);
  // Bitmap(32) is 4520 bytes, and cut to 200 its pixel rows run past the image's data.
  shortBitmap.resize(200);
  ExpectRefused(IconFile({{32, shortBitmap}}), "run past");
  ExpectRefused(IconFile({{16, Bytes(100, 7)}}), "neither a PNG nor a bitmap");
}

TEST(IconFile, RefusesOversizedFiles) {
  // The second image alone is kMaxIconFileBytes, so with the first image and the directory the
  // file goes over the limit.
  ExpectRefused(IconFile({{32, Bitmap(32)}, {0, Bytes(kMaxIconFileBytes, 0)}}), "more than the 4 MiB");
  std::vector<std::pair<uint8_t, Bytes>> many(kMaxIconImages + 1, {16, Bitmap(16)});
  ExpectRefused(IconFile(many), "65 images");
}

}  // namespace
