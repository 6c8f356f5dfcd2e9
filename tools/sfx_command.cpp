// `quillpack sfx [-q] STUB ARCHIVE OUTPUT` (the older form; `sfx -o` is create_command.cpp's):
// a self-extractor is the stub with the archive appended, nothing more. The command writes that
// concatenation and then opens OUTPUT with the engine, as the stub will, to prove that the
// archive is found behind the stub and each of its items at its local header.
// When it is not, OUTPUT is removed and the exit status is 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/component/archiver.h"
#include "archive/base/exception.h"
#include "archive/format/little_endian.h"
#include "archive/format/records.h"
#include "platform/platform.h"
#include "tools/commands.h"
#include "tools/create_options.h"
#include "tools/engine_path.h"
#include "tools/option_table.h"
#include "tools/terminal_questions.h"

namespace pf = qp::platform;

namespace {

constexpr size_t kCopyChunk = size_t{1} << 20;

// Appends the whole of `path` to `out`; false with a message on stderr on failure.
bool AppendFile(pf::File& out, const std::u16string& path, const std::string& shown) {
  pf::File in;
  if (!in.Open(path, pf::fmOpenRead | pf::fmShareDenyWrite)) {
    std::fprintf(stderr, "quillpack sfx: cannot open %s (error %d)\n", shown.c_str(), in.LastError());
    return false;
  }
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const int64_t got = in.Read(buffer.data(), buffer.size());
    if (got < 0) {
      std::fprintf(stderr, "quillpack sfx: cannot read %s (error %d)\n", shown.c_str(), in.LastError());
      return false;
    }
    if (got == 0) return true;
    if (out.Write(buffer.data(), static_cast<size_t>(got)) != got) {
      std::fprintf(stderr, "quillpack sfx: cannot write the output (error %d)\n", out.LastError());
      return false;
    }
  }
}

// One item as the self-extractor meets it: its stored name and, unless it is a folder, the
// bytes of its local header (fixed part and name) where the directory points, empty when no
// local header is there. Counting items would pass an archive whose items all point into the
// stub; opening each one does not.
struct OpenedItem {
  std::u16string name;
  bool folder = false;
  std::string localHeader;
  bool operator==(const OpenedItem&) const = default;
};

std::string LocalHeaderAt(pf::File& file, uint64_t offset) {
  std::string header(TLocalFileHeader::kSize, '\0');
  if (offset > static_cast<uint64_t>(INT64_MAX) || file.Seek(static_cast<int64_t>(offset), pf::SeekOrigin::Begin) < 0 ||
      file.Read(header.data(), header.size()) != static_cast<int64_t>(header.size()))
    return {};
  const auto* raw = reinterpret_cast<const uint8_t*>(header.data());
  if (GetLE<uint32_t>(raw) != kLocalHeaderSignature) return {};
  std::string name(GetLE<uint16_t>(raw + 26), '\0');
  if (!name.empty() && file.Read(name.data(), name.size()) != static_cast<int64_t>(name.size())) return {};
  return header + name;
}

// Every item of `path` as the engine reads it, each opened at its local header.
std::vector<OpenedItem> OpenEveryItem(const std::u16string& path) {
  TQuillpack archiver(nullptr);
  archiver.FileName = path;
  archiver.OpenArchive(kOpenModeReadOnlyDenyNone);
  pf::File file;
  if (!file.Open(path, pf::fmOpenRead | pf::fmShareDenyNone)) throw std::runtime_error("cannot be read");
  std::vector<OpenedItem> items;
  const TQPDirArray& directory = archiver.DirManager()->Directory;
  for (int32_t i = 0; i < directory.Count(); ++i) {
    const TDirItem& item = directory.ItemRef(i);
    OpenedItem& opened = items.emplace_back(OpenedItem{item.ItemName, item.IsFolder(), {}});
    if (!opened.folder) opened.localHeader = LocalHeaderAt(file, item.LocalHeaderOffset());
  }
  archiver.CloseArchive();
  return items;
}

bool Fail(const std::u16string& output, const std::string& message) {
  pf::DeleteFile(output);
  std::fprintf(stderr, "quillpack sfx: %s\n", message.c_str());
  return false;
}

bool MakeSelfExtractor(const std::string& stubArg, const std::string& archiveArg, const std::string& outputArg,
                       bool quiet) {
  const std::u16string stub = EnginePath(stubArg);
  const std::u16string archive = EnginePath(archiveArg);
  const std::u16string output = EnginePath(outputArg);
  if (output == stub || output == archive) {
    std::fputs("quillpack sfx: OUTPUT must be a file of its own\n", stderr);
    return false;
  }
  // The archive must read on its own first, every item found: then a failure below is the
  // stub's doing.
  std::vector<OpenedItem> expected;
  try {
    expected = OpenEveryItem(archive);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillpack sfx: %s: %s\n", archiveArg.c_str(), e.what());
    return false;
  }
  for (const OpenedItem& item : expected) {
    if (item.folder || !item.localHeader.empty()) continue;
    std::fprintf(stderr, "quillpack sfx: %s: item %s has no local header where the directory points\n",
                 archiveArg.c_str(), pf::Utf16ToUtf8(item.name).c_str());
    return false;
  }
  {
    pf::File out;
    if (!out.Create(output)) {
      std::fprintf(stderr, "quillpack sfx: cannot create %s (error %d)\n", outputArg.c_str(), out.LastError());
      return false;
    }
    const bool written = AppendFile(out, stub, stubArg) && AppendFile(out, archive, archiveArg) && out.Flush();
    out.Close();
    if (!written) return Fail(output, "nothing written");
  }
  try {
    if (OpenEveryItem(output) != expected)
      return Fail(output, outputArg + " does not open the archive's items behind the stub; removed");
  } catch (const std::exception& e) {
    return Fail(output, outputArg + " does not read: " + e.what() + "; removed");
  }
  if (!quiet) std::printf("%s: %zu items behind the stub\n", outputArg.c_str(), expected.size());
  return true;
}

// The older form's words: its three files and -q, which means the same as in the other form.
OptionTable FilesTable(bool& quiet) {
  OptionTable table("sfx", "", "STUB ARCHIVE OUTPUT");
  table.Flag("-q", quiet, "no summary");
  return table;
}

}  // namespace

CommandHelp SfxHelp() {
  bool quiet = false;
  CreateOptions unused;
  const OptionTable table = WriterOptionTable(true, unused);
  // The older form's one option is the other's -q, listed there.
  return {FilesTable(quiet).UsageLine() + "\n" + table.UsageLine(), table.OptionLines(kHelpIndent)};
}

int RunSfx(const std::vector<std::string>& args) {
  // Three files and no option but -q: the older form, stub and archive given. Anything else
  // is the form with -o, which tells what is wrong with the words.
  bool quiet = false;
  std::vector<std::string> files;
  if (!FilesTable(quiet).Parse(args, files).empty() || files.size() != 3) return RunSfxFromPaths(args);
  InstallTerminalQuestions();
  return MakeSelfExtractor(files[0], files[1], files[2], quiet) ? 0 : 1;
}
