// quillpack: the engine's command-line tool. `quillpack list ARCHIVE` prints the item names,
// `quillpack test ARCHIVE ...` checks items without writing them, `quillpack extract ARCHIVE
// ...` extracts items, `quillpack sfx` makes a self-extractor, `quillpack create` a ZIP
// archive; --help and --version say what the tool is. The commands are listed here once.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "archive/component/archiver.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "tools/commands.h"
#include "tools/option_table.h"
#include "tools/terminal_text.h"

#ifndef QP_VERSION
#error "QP_VERSION comes from the project's version in CMake"
#endif

namespace {

// The commands in the order --help tells them, with what each does; the usage lines and the
// option lines come from the commands' own option tables.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
  CommandHelp (*help)();
  const char* about;
};

const Command kCommands[] = {
    {"list", RunList, ListHelp, "the item names, one per line, in directory order\n"},
    {"test", RunTest, TestHelp,
     "decodes the selected items without writing anything and checks their size\n"
     "and CRC-32; prints a line per failing item and a summary\n"},
    {"extract", RunExtract, ExtractHelp, "writes the selected items below DIR (default: the current folder)\n"},
    {"sfx", RunSfx, SfxHelp,
     "writes STUB followed by ARCHIVE as OUTPUT and checks that the engine finds\n"
     "the archive's items behind the stub (removes OUTPUT and exits 1 otherwise)\n"
     "With -o: makes the self-extractor OUTPUT of the PATHs in one step: the stub and\n"
     "a ZIP archive of the PATHs, written as by create. It says how OUTPUT will start:\n"
     "with its window, or in setup mode when its name holds \"setup\"\n"},
    {"create", RunCreate, CreateHelp,
     "writes the ZIP archive ARCHIVE of the PATHs, with the same writer as sfx -o\n"},
};

constexpr const char* kWriting =
    "  create and sfx -o:\n"
    "            Names: a PATH is stored as given, a folder with all it holds (dist gives\n"
    "            dist/...); -C DIR reads the PATHs inside DIR. Links to files and folders inside\n"
    "            the tree are followed. Items are sorted by name; SOURCE_DATE_EPOCH caps the\n"
    "            stored times, for reproducible output.\n"
    "            The output is written beside OUTPUT, tested by the engine, then renamed into\n"
    "            place: on any error nothing is left and an existing OUTPUT is untouched.\n"
    "            Names Windows cannot hold, names differing only in letter case, special files\n"
    "            and links that dangle, loop or leave the tree are errors, listed together\n"
    "            QP_WORKERS=N compresses on N threads (default: one per processor)\n";

constexpr const char* kTail =
    "  MASK      selects items by name: * and ? as wildcards, / or \\ as separator\n"
    "  --        ends the options in every command: the words after it are files or masks,\n"
    "            even when they start with -. -q, in every command, leaves errors on stderr\n"
    "            and the exit status as they are\n"
    "\n"
    "exit status:\n"
    "  0  everything selected was listed, passed the test or was written (or kept by -o)\n"
    "  1  the archive could not be opened, an item failed or was skipped for want of a\n"
    "     password, test or extract found the archive cut off or damaged, or no item\n"
    "     matching the masks, or the run was cancelled\n"
    "  2  usage error\n"
    "  3  extract: nothing failed, but existing files were kept because the answer was No\n";

std::string UsageText() {
  std::string text;
  for (const Command& command : kCommands)
    text += Indented(command.help().usage, text.empty() ? "usage: " : "       ", "       ");
  return text + "       quillpack --help | --version\n";
}

int Usage() {
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

int Help() {
  std::string text = UsageText() + "\n";
  for (const Command& command : kCommands) {
    std::string name = std::string("  ") + command.name;
    name.resize(std::char_traits<char>::length(kHelpIndent), ' ');
    text += Indented(command.about, name, kHelpIndent);
    text.resize(text.size() - std::char_traits<char>::length(kHelpIndent) - 1);
    text += command.help().options;
  }
  text += kWriting;
  text += kTail;
  std::fputs(text.c_str(), stdout);
  return 0;
}

int Version() {
  // The component's version carries a trailing blank.
  std::string component = qp::platform::Utf16ToUtf8(TQuillpack(nullptr).GetCurrentVersion());
  while (!component.empty() && component.back() == ' ') component.pop_back();
  std::printf("quillpack %s (archive component %s)\n", QP_VERSION, component.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> all = qp::platform::terminal::CommandArguments(argc, argv);
  if (all.size() < 2) return Usage();
  const std::string command = all[1];
  const std::vector<std::string> args(all.begin() + 2, all.end());
  try {
    if (command == "--help" || command == "-h") return Help();
    if (command == "--version") return Version();
    for (const Command& c : kCommands)
      if (command == c.name) return c.run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", MessageForTerminal(e.what()).c_str());
    return 1;
  }
  return Usage();
}
