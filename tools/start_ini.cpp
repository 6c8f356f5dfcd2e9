// Finding the stub, making start.ini and describing the start-up. The stub opens
// start.ini's first line relative to the destination and reads it in the ANSI code page
// unless a byte-order mark says UTF-8, so a name beyond ASCII gets the mark.
#include "tools/start_ini.h"

#include <algorithm>
#include <stdexcept>

#include "archive/base/path_utils.h"
#include "archive/extract/safe_path.h"
#include "platform/platform.h"
#include "tools/engine_path.h"

#ifndef QP_BUILD_STUB
#error "QP_BUILD_STUB names the stub this build makes"
#endif

namespace pf = qp::platform;

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FindStub(const std::string& chosen) {
  if (!chosen.empty()) {
    if (!pf::FileExists(EnginePath(chosen))) throw std::runtime_error(chosen + ": no such stub");
    return chosen;
  }
  const std::u16string beside = QPFolderOf(pf::ExecutablePath()) + u"sfxstub.exe";
  if (pf::FileExists(beside)) return pf::Utf16ToUtf8(beside);
  if (pf::FileExists(EnginePath(QP_BUILD_STUB))) return QP_BUILD_STUB;
  throw std::runtime_error("no sfxstub.exe beside the tool nor in the build (" + std::string(QP_BUILD_STUB) +
                           "); give one with --stub FILE");
}

void AddStartIni(std::vector<TQPWriteEntry>& entries, const std::string& run) {
  // The stub refuses a line that leaves the destination or names no plain file (a device, a
  // name Windows would shorten): a self-extractor that could only show that refusal is not
  // worth making.
  std::u16string shown = pf::Utf8ToUtf16(run);
  std::replace(shown.begin(), shown.end(), u'/', u'\\');
  if (!StaysInsideDestination(shown) || !IsPlainFileName(shown))
    throw std::runtime_error("--run " + run + ": not a file name the self-extractor opens (it must stay inside the "
                             "destination and name a plain file, no device)");
  std::string stored = run;
  std::replace(stored.begin(), stored.end(), '\\', '/');
  const auto has = [&](const std::string& name) {
    return std::any_of(entries.begin(), entries.end(), [&](const TQPWriteEntry& e) { return Lower(e.Name) == Lower(name); });
  };
  if (!has(stored) || stored.back() == '/') throw std::runtime_error("--run " + run + ": no such file among the items to store");
  if (has("start.ini")) throw std::runtime_error("--run: the items already hold a start.ini");
  std::string line = run;
  std::replace(line.begin(), line.end(), '/', '\\');
  const bool ascii = std::all_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x80; });
  TQPWriteEntry entry;
  entry.Name = "start.ini";
  entry.Content = (ascii ? "" : "\xEF\xBB\xBF") + line + "\r\n";
  entry.Size = entry.Content.size();
  // The newest time among the items: reproducible, and never newer than SOURCE_DATE_EPOCH.
  for (const TQPWriteEntry& e : entries) {
    if (e.UnixTime >= entry.UnixTime) {
      entry.UnixTime = e.UnixTime;
      entry.DosDateTime = e.DosDateTime;
    }
  }
  entries.push_back(entry);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
}

std::string HowItStarts(const std::string& output, const std::string& run) {
  const bool setup = Lower(FileNamePart(output)).find("setup") != std::string::npos;
  std::string line = setup ? output + " starts in setup mode (its name holds \"setup\"): it extracts to the "
                             "temporary folder, overwriting"
                           : output + " starts with its window: the user chooses the destination (preset to "
                             "the program's folder)";
  return line + (run.empty() ? "; it opens nothing afterwards" : "; afterwards it opens " + run);
}
