// quillpack: the engine's command-line tool. `quillpack list ARCHIVE` prints the item names,
// `quillpack test ARCHIVE ...` checks items without writing them, `quillpack extract ARCHIVE
// ...` extracts items, `quillpack sfx` makes a self-extractor, `quillpack create` a ZIP archive; --help and
// --version say what the tool is.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "archive/component/archiver.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "tools/commands.h"
#include "tools/terminal_text.h"

#ifndef QP_VERSION
#error "QP_VERSION comes from the project's version in CMake"
#endif

namespace {

// This is the synopsis of every command. Usage prints it alone on stderr, and Help prints it on
// stdout ahead of kHelp.
constexpr const char* kUsage =
    "usage: quillpack list [-v] ARCHIVE\n"
    "       quillpack test ARCHIVE [MASK ...] [-p PASSWORD]\n"
    "       quillpack extract ARCHIVE [-d DIR] [-o prompt|always|never|newer|older] [-p PASSWORD]\n"
    "                         [-x EXCLUDE] [MASK ...]\n"
    "       quillpack sfx STUB ARCHIVE OUTPUT\n"
    "       quillpack sfx -o OUTPUT.exe [-C DIR] [--level N] [--run FILE] [--password | --password-file FILE\n"
    "                     [--classic]] [--stub FILE] [-q] PATH...\n"
    "       quillpack create ARCHIVE.zip [-C DIR] [--level N] [--password | --password-file FILE\n"
    "                        [--classic]] [-q] PATH...\n"
    "       quillpack --help | --version\n";

// The exit-status lines restate what the commands return. For example, extract's 3 comes only when
// nothing failed or was skipped, the directory was not rebuilt, and an answer was No.
constexpr const char* kHelp =
    "\n"
    "  list      the item names, one per line, in directory order; -v adds size, packed size,\n"
    "            ratio, method, date and time, CRC-32, an encrypted mark (*) and totals\n"
    "  test      decodes the selected items without writing anything and checks their size\n"
    "            and CRC-32; prints a line per failing item and a summary\n"
    "  extract   writes the selected items below DIR (default: the current folder)\n"
    "            -o   what to do with an existing file (default: ask)\n"
    "            -p   the password of encrypted items\n"
    "            -x   leave out the items this mask names\n"
    "  sfx       writes STUB followed by ARCHIVE as OUTPUT and checks that the engine finds\n"
    "            the archive's items behind the stub (removes OUTPUT and exits 1 otherwise)\n"
    "  sfx -o    makes the self-extractor OUTPUT of the PATHs in one step: the stub (sfxstub.exe\n"
    "            beside the tool, else the build's own; --stub FILE for another) and a ZIP archive\n"
    "            of the PATHs. It says how OUTPUT will start: with its window, or in setup mode\n"
    "            when its name holds \"setup\"\n"
    "            --run FILE   store a start.ini naming FILE (a file among the items, named as\n"
    "                         stored), which the self-extractor opens after extracting\n"
    "  create    writes the ZIP archive ARCHIVE of the PATHs, with the same writer. For both:\n"
    "            Names: a PATH is stored as given, a folder with all it holds (dist gives\n"
    "            dist/...); -C DIR reads the PATHs inside DIR, so -C dist . stores dist's contents\n"
    "            at the top. Links to files and folders inside the tree are followed. Items are\n"
    "            sorted by name; SOURCE_DATE_EPOCH caps the stored times, for reproducible output\n"
    "            --level N    0 stores, 1 (fastest) to 12 (smallest) deflate; default 6,\n"
    "                         never larger than zip -6; 1-5 faster, 7 as 6 with a deeper\n"
    "                         second try, 8-9 deeper searches, 10-12 optimal parsing (slow)\n"
    "            --password   asks twice on the terminal; --password-file FILE reads the first\n"
    "                         line of FILE. Items are encrypted with AES-256; item names stay\n"
    "                         readable to anyone. --classic uses the traditional PKZIP scheme\n"
    "                         instead, which is weak\n"
    "            -q           no progress and no summary\n"
    "            The output is written beside OUTPUT, tested by the engine, then renamed into\n"
    "            place: on any error nothing is left and an existing OUTPUT is untouched.\n"
    "            Names Windows cannot hold, names differing only in letter case, special files\n"
    "            and links that dangle, loop or leave the tree are errors, listed together\n"
    "            QP_WORKERS=N compresses on N threads (default: one per processor)\n"
    "  MASK      selects items by name: * and ? as wildcards, / or \\ as separator\n"
    "\n"
    "exit status:\n"
    "  0  everything selected was listed, passed the test or was written (or kept by -o)\n"
    "  1  the archive could not be opened, an item failed or was skipped for want of a\n"
    "     password, test or extract found the archive cut off or damaged, or no item\n"
    "     matching the masks, or the run was cancelled\n"
    "  2  usage error\n"
    "  3  extract: nothing failed, but existing files were kept because the answer was No\n";

// This runs for a missing or unknown command and returns 2, the same status UsageError gives.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(kHelp, stdout);
  return 0;
}

// A temporary component is built with a null owner only to read its version. The loop trims every
// trailing blank, and an empty string stays empty.
int Version() {
  // The component's version carries a trailing blank.
  std::string component = qp::platform::Utf16ToUtf8(TQuillpack(nullptr).GetCurrentVersion());
  while (!component.empty() && component.back() == ' ') component.pop_back();
  // QP_VERSION is a compile-time macro; the #error above stops the build when it is not defined.
  std::printf("quillpack %s (archive component %s)\n", QP_VERSION, component.c_str());
  return 0;
}

}  // namespace

// all[0] is the program name and all[1] the command. The words after the command go to it
// unchanged, options included.
int main(int argc, char** argv) {
  const std::vector<std::string> all = qp::platform::terminal::CommandArguments(argc, argv);
  // Only the program name was given, so this is a usage error with status 2.
  if (all.size() < 2) return Usage();
  const std::string command = all[1];
  const std::vector<std::string> args(all.begin() + 2, all.end());
  // Any std::exception thrown by a command, such as an archive failing to open, becomes one line
  // on stderr and status 1. Other thrown types are not caught here.
  try {
    // -h is accepted as well, although the usage text shows only --help.
    if (command == "--help" || command == "-h") return Help();
    if (command == "--version") return Version();
    if (command == "list") return RunList(args);
    if (command == "test") return RunTest(args);
    if (command == "extract") return RunExtract(args);
    if (command == "sfx") return RunSfx(args);
    if (command == "create") return RunCreate(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", MessageForTerminal(e.what()).c_str());
    return 1;
  }
  // An unknown command falls through every test to this usage error.
  return Usage();
}
