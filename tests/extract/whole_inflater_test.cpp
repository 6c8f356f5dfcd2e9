// The whole-item inflater keeps its buffers from item to item: each item's output must be its
// own whatever the sizes before it, a damaged stream must not pass for one, and buffers above
// the kept size must not leak into the next item.
#include <gtest/gtest.h>

#include <string>

#include "archive/inflate/whole_inflate.h"
#include "tests/support/zip_builder.h"

namespace {

std::string Text(size_t size, char seed) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += std::string("word ") + static_cast<char>(seed + i % 17) + " ";
  text.resize(size);
  return text;
}

std::string Inflated(TQPWholeInflater& inflater, const std::string& packed, size_t size) {
  uint8_t* room = inflater.InputRoom(packed.size());
  std::copy(packed.begin(), packed.end(), room);
  const TQPWholeOutput out = inflater.Inflate(room, packed.size(), size);
  std::string result = out.bytes ? std::string(reinterpret_cast<const char*>(out.bytes), size) : "<none>";
  inflater.Release();
  return result;
}

}  // namespace

TEST(WholeInflater, EachItemGetsItsOwnOutputAcrossReusedBuffers) {
  if (!QPWholeInflateEnabled(TQPInflaterChoice::Auto)) GTEST_SKIP() << "built without libdeflate";
  TQPWholeInflater inflater;
  // Large, small, larger than kept, then small again: the small ones reuse a larger buffer,
  // the one above the kept size is returned and must not be what the next item sees.
  for (const size_t size : {size_t{3} << 20, size_t{1000}, TQPWholeInflater::kKeptBytes + 4096, size_t{5}}) {
    const std::string text = Text(size, static_cast<char>('a' + size % 7));
    EXPECT_EQ(Inflated(inflater, RawDeflate(text), size), text) << size;
  }
  // The stored size wrong by one either way, and the stream cut short: no output.
  const std::string text = Text(70000, 'k');
  const std::string packed = RawDeflate(text);
  EXPECT_EQ(Inflated(inflater, packed, text.size() - 1), "<none>");
  EXPECT_EQ(Inflated(inflater, packed, text.size() + 1), "<none>");
  EXPECT_EQ(Inflated(inflater, packed.substr(0, packed.size() / 2), text.size()), "<none>");
  EXPECT_EQ(Inflated(inflater, packed, text.size()), text);
}
