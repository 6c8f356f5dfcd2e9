// `quillpack list [-v] [-q] ARCHIVE`: the item names, one per line in UTF-8, as stored, in
// directory order; with -v, the columns of every item between a header and a totals line,
// which -q leaves out. The archive is opened through the component, read only, so split sets
// and self-extractors are found as the component finds them.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/component/archiver.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "tools/commands.h"
#include "tools/engine_path.h"
#include "tools/option_table.h"
#include "tools/terminal_questions.h"
#include "tools/terminal_text.h"
#include "tools/verbose_listing.h"

namespace {

struct ListWords {
  bool verbose = false;
  bool quiet = false;
};

OptionTable ListTable(ListWords& words) {
  OptionTable table("list", "", "ARCHIVE");
  table.Flag("-v", words.verbose,
             "adds size, packed size, ratio, method, date and time,\n"
             "CRC-32 and an encrypted mark (*), under a header and over\n"
             "a line of totals");
  table.Flag("-q", words.quiet, "the item lines alone: with -v, no header and no totals\n"
             "(the plain listing has none)");
  return table;
}

// One buffered write: listings of 100,000 items must not cost a system call per line.
std::string NameLines(const TQPDirArray& directory, bool terminal) {
  std::string out;
  const int32_t count = directory.Count();
  out.reserve(static_cast<size_t>(count) * 32);
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = qp::platform::Utf16ToUtf8(directory.ItemRef(i).ItemName);
    out += terminal ? EscapeControls(name) : EscapeLineBreaks(name);
    out += '\n';
  }
  return out;
}

}  // namespace

CommandHelp ListHelp() {
  ListWords unused;
  return HelpFrom(ListTable(unused));
}

int RunList(const std::vector<std::string>& args) {
  ListWords words;
  const OptionTable table = ListTable(words);
  std::vector<std::string> operands;
  const std::string refused = table.Parse(args, operands);
  if (!refused.empty()) return UsageError(table, refused);
  if (operands.size() != 1) return UsageError(table, "list takes one ARCHIVE");
  InstallTerminalQuestions();
  TQuillpack archiver(nullptr);
  archiver.FileName = EnginePath(operands.front());
  archiver.OpenArchive(kOpenModeReadOnlyDenyNone);
  // A terminal sees no control character of a name; a pipe gets the names byte for byte,
  // except that a line break is escaped so that every line is one name.
  const bool terminal = qp::platform::terminal::StdoutIsTerminal();
  const TQPDirArray& directory = archiver.DirManager()->Directory;
  const std::string out = words.verbose ? VerboseListing(directory, terminal, !words.quiet) : NameLines(directory, terminal);
  std::fwrite(out.data(), 1, out.size(), stdout);
  archiver.CloseArchive();
  return 0;
}
