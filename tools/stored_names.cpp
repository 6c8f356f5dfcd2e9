// Windows' rules for names and its case-insensitive comparison, as the tool applies them to
// the names it is about to store. The device names and trailing dots are the extraction's own
// checks (IsPlainFileName), so that the writer refuses exactly what the stub would.
#include "tools/stored_names.h"

#include <algorithm>
#include <map>

#include "archive/extract/safe_path.h"
#include "platform/platform.h"

namespace pf = qp::platform;

std::string WindowsNameProblem(const std::string& component) {
  const std::u16string name = pf::Utf8ToUtf16(component);
  if (pf::Utf16ToUtf8(name) != component) return "the name is not valid UTF-8";
  if (name.find(u'\\') != std::u16string::npos) return "'\\' separates folders on Windows";
  for (char16_t c : name)
    if (c < 0x20) return "a control character in the name";
  for (char16_t c : std::u16string_view(u":*?\"<>|"))
    if (name.find(c) != std::u16string::npos) return std::string("Windows forbids '") + static_cast<char>(c) + "' in names";
  if (name.back() == u'.' || name.back() == u' ') return "Windows drops a trailing dot or space";
  if (!IsPlainFileName(name)) return "a device name on Windows";
  return "";
}

namespace {

// Windows compares names by upper-casing each UTF-16 unit with its own table; the letters of
// ASCII, Latin-1, Greek and Cyrillic letters cover what names hold in practice (a pair it misses
// is still caught by the self-extractor, which asks before overwriting).
char16_t FoldUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

}  // namespace

std::vector<std::string> CaseCollisions(const std::vector<std::string>& names) {
  std::map<std::u16string, std::string> seen;
  std::vector<std::string> problems;
  for (const std::string& name : names) {
    std::u16string folded = pf::Utf8ToUtf16(name);
    if (!folded.empty() && folded.back() == u'/') folded.pop_back();  // a folder and a file clash too
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldUnit);
    auto [at, added] = seen.emplace(folded, name);
    if (!added && at->second != name)
      problems.push_back(at->second + " and " + name + ": the names differ only in letter case, and Windows would "
                         "keep only one of them");
  }
  return problems;
}
