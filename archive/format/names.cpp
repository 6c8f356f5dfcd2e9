// Name decoding.
#include "archive/format/names.h"

#include <algorithm>

#include "archive/format/crc32.h"
#include "archive/format/little_endian.h"
#include "archive/format/records.h"
#include "platform/platform.h"

namespace {

// The only version byte of the Unicode path field that ParseUnicodePathField accepts; with any
// other it returns false and the stored name stands.
constexpr uint8_t kUnicodePathVersion = 1;

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, which is 0x80 to 0xBF.
bool IsContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// Length of the well-formed UTF-8 sequence at p (n bytes left), or 0.
size_t Utf8SequenceLength(const uint8_t* p, size_t n) {
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above reach the final return 0. The narrowed second-byte
  // ranges after 0xE0 and 0xF0 reject overlong forms, and the one after 0xF4 rejects code points
  // past U+10FFFF. For example, C3 A9 gives 2, but E0 80 80 gives 0.
  uint8_t b = p[0];
  if (b < 0x80) return 1;
  auto in = [](uint8_t v, uint8_t lo, uint8_t hi) { return v >= lo && v <= hi; };
  if (in(b, 0xC2, 0xDF)) return n >= 2 && IsContinuation(p[1]) ? 2 : 0;
  if (b == 0xE0) return n >= 3 && in(p[1], 0xA0, 0xBF) && IsContinuation(p[2]) ? 3 : 0;
  if (in(b, 0xE1, 0xEF)) return n >= 3 && IsContinuation(p[1]) && IsContinuation(p[2]) ? 3 : 0;
  if (b == 0xF0)
    return n >= 4 && in(p[1], 0x90, 0xBF) && IsContinuation(p[2]) && IsContinuation(p[3]) ? 4 : 0;
  if (in(b, 0xF1, 0xF3))
    return n >= 4 && IsContinuation(p[1]) && IsContinuation(p[2]) && IsContinuation(p[3]) ? 4 : 0;
  if (b == 0xF4)
    return n >= 4 && in(p[1], 0x80, 0x8F) && IsContinuation(p[2]) && IsContinuation(p[3]) ? 4 : 0;
  return 0;
}

}  // namespace

// The first high byte that starts no whole sequence makes the name Other at once. For example,
// "caf" C3 A9 is Utf8, "caf" E9 is Other, and a name with no byte at or above 0x80 (the empty one
// too) is Ascii.
TNameBytesKind ClassifyNameBytes(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  bool sawHigh = false;
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) return TNameBytesKind::Other;
    sawHigh = true;
    i += len;
  }
  return sawHigh ? TNameBytesKind::Utf8 : TNameBytesKind::Ascii;
}

std::u16string DecodeCentralName(std::string_view bytes, uint16_t flags, bool oemNames,
                                 uint16_t versionMadeBy) {
  const TNameBytesKind kind = ClassifyNameBytes(bytes);
  // ASCII is the same in every code page and in UTF-8: the common case needs no conversion.
  if (kind == TNameBytesKind::Ascii) return std::u16string(bytes.begin(), bytes.end());
  // The host byte is the high byte of the version made by. A name from a Unix or OS X writer that
  // is valid UTF-8 is decoded as UTF-8 even without the UTF-8 flag.
  const uint8_t host = static_cast<uint8_t>(versionMadeBy >> 8);
  if (kind == TNameBytesKind::Utf8 && (host == kHostUnix || host == kHostOsX))
    return qp::platform::Utf8ToUtf16(bytes);
  std::string converted;
  // The OEM conversion applies only when the UTF-8 flag is clear. The result is classified again,
  // so bytes that form valid UTF-8 after it are decoded as UTF-8, and only the rest go through the
  // ANSI code page.
  if (oemNames && (flags & kFlagUtf8) == 0) {
    converted = qp::platform::OemToAnsi(bytes);
    bytes = converted;
  }
  if (ClassifyNameBytes(bytes) == TNameBytesKind::Utf8) return qp::platform::Utf8ToUtf16(bytes);
  return qp::platform::AnsiToUtf16(bytes);
}

std::u16string DecodeRebuiltName(std::string_view bytes, bool applyOem) {
  // A rebuilt name ends at its first NUL byte, and any bytes after it are dropped.
  size_t zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  if (applyOem) return qp::platform::AnsiToUtf16(qp::platform::OemToAnsi(bytes));
  return qp::platform::AnsiToUtf16(bytes);
}

bool ParseUnicodePathField(const uint8_t* data, size_t size, std::string_view storedName,
                           std::u16string& name) {
  // Size must exceed 5: one version byte and four CRC bytes, then at least one byte of name text.
  if (size <= 5 || data[0] != kUnicodePathVersion) return false;
  // This is the CRC-32 of the stored name bytes, with the usual all-ones start and final
  // inversion. A field whose CRC belongs to other name bytes is ignored.
  const uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, storedName.data(), storedName.size());
  if (GetLE<uint32_t>(data + 1) != crc) return false;
  const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);
  if (ClassifyNameBytes(text) == TNameBytesKind::Other) return false;
  name = qp::platform::Utf8ToUtf16(text);
  return true;
}

bool TUnicodeExtendedInfo::Parse(const uint8_t* data, size_t size) {
  Name.clear();
  // Eight bytes are needed: the four-byte signature and the four-byte count of UTF-16 code units.
  if (size < 8) return false;
  Signature = GetLE<uint32_t>(data);
  if (Signature != kUnicodeNameSignature) return false;
  uint32_t units = GetLE<uint32_t>(data + 4);
  // A count past the end of the field takes the code units that are there: sizing the name
  // by a hostile count would ask for gigabytes that the archive never held.
  units = std::min<uint32_t>(units, static_cast<uint32_t>((size - 8) / 2));
  // For example, size 14 with a stored count of 100 gives (14 - 8) / 2 = 3 code units read.
  Name.resize(units);
  for (uint32_t i = 0; i < units; ++i) Name[i] = GetLE<uint16_t>(data + 8 + 2 * i);
  return true;
}
