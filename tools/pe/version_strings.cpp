// Checking the publisher's version strings before anything is written.
#include "tools/pe/version_strings.h"

#include <algorithm>

#include "tools/pe/pe_error.h"

namespace {

// Counted in UTF-16 units after decoding, so a character above U+FFFF counts as two.
constexpr size_t kMaxValueUnits = 1024;

// Strict UTF-8 to UTF-16: no overlong forms, surrogates or values above U+10FFFF.
std::optional<std::u16string> DecodeUtf8(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    // `extra` is the count of continuation bytes. Continuation bytes used as leads, 0xC0 and 0xC1
    // (which could only start overlong forms) and 0xF5 upward all get 9, which means rejection.
    const size_t extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xF0 && lead < 0xF5 ? 3 : 9;
    // The last continuation byte at i + extra must lie inside the text.
    if (extra == 9 || i + extra >= text.size()) return std::nullopt;
    // Keeps the lead's payload bits: the mask is 0x1F for one extra byte, 0x0F for two and 0x07
    // for three.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (byte(i + k) & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // The minimum for each length rejects overlong forms: E0 80 80 decodes to 0, which is below
    // 0x800.
    if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
    if (c >= 0x10000) {
      // A surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D from the high ten
      // bits and 0xDE00 from the low ten.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += extra + 1;
  }
  return out;
}

bool DigitsAndDots(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
}

std::string KeyList() {
  std::string list;
  for (const std::string& key : VersionKeys()) list += (list.empty() ? "" : ", ") + key;
  return list;
}

}  // namespace

const std::vector<std::string>& VersionKeys() {
  static const std::vector<std::string> keys = {"FileDescription", "FileVersion",     "ProductName",
                                                "ProductVersion",  "CompanyName",     "LegalCopyright",
                                                "OriginalFilename", "InternalName",   "Comments"};
  return keys;
}

VersionString ParseVersionString(const std::string& argument) {
  // Splits at the first '=', so the value itself may contain '='.
  const size_t equals = argument.find('=');
  if (equals == std::string::npos) throw EPeFormat("--version " + argument + ": KEY=VALUE expected");
  VersionString result{argument.substr(0, equals), {}};
  const std::string shown = "--version " + result.Key;
  // An exact, case-sensitive comparison.
  if (std::find(VersionKeys().begin(), VersionKeys().end(), result.Key) == VersionKeys().end())
    throw EPeFormat(shown + ": unknown key (one of " + KeyList() + "; letter case counts)");
  const std::optional<std::u16string> value = DecodeUtf8(argument.substr(equals + 1));
  if (!value) throw EPeFormat(shown + ": the value is not valid UTF-8");
  if (value->empty()) throw EPeFormat(shown + ": an empty value");
  if (value->size() > kMaxValueUnits) throw EPeFormat(shown + ": a value longer than " + std::to_string(kMaxValueUnits) + " characters");
  // Checks UTF-16 units: C0 controls and DEL are rejected, while U+0080 to U+009F pass.
  if (std::any_of(value->begin(), value->end(), [](char16_t c) { return c < 0x20 || c == 0x7F; }))
    throw EPeFormat(shown + ": the value holds a control character");
  // Only values made wholly of digits and dots must be numeric: "1.2 beta" passes as free text,
  // while "1..2" or "1.70000" is an error.
  if ((result.Key == "FileVersion" || result.Key == "ProductVersion") && DigitsAndDots(*value) && !NumericVersion(*value))
    throw EPeFormat(shown + "=" + argument.substr(equals + 1) + ": a version of digits and dots is 1 to 4 numbers of 0 to 65535");
  result.Value = *value;
  return result;
}

std::optional<std::array<uint16_t, 4>> NumericVersion(const std::u16string& text) {
  std::array<uint16_t, 4> parts{};
  size_t part = 0, digits = 0;
  uint32_t number = 0;
  // i runs one past the end so that the last part closes like one ended by a dot.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'.') {
      // An empty part (a leading, trailing or doubled dot) or a fifth part rejects the text.
      if (digits == 0 || part == 4) return std::nullopt;
      parts[part++] = static_cast<uint16_t>(number);
      number = 0;
      digits = 0;
    } else if (text[i] >= u'0' && text[i] <= u'9' && digits < 5) {
      number = number * 10 + (text[i] - u'0');
      ++digits;
      if (number > 0xFFFF) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // Parts that were never reached stay 0: "1.2" gives {1, 2, 0, 0}.
  return parts;
}
