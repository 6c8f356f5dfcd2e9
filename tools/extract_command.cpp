// `quillpack extract ARCHIVE [-d DIR] [-o prompt|always|never|newer|older] [-p PASSWORD] [-q]
// [-x EXCLUDE] [MASK ...]`: extracts the selected items through the archive component,
// reporting item failures on stderr and counting them; exit status 0 when every selected item
// was written (or kept by the -o rule), 1 when any item failed or was skipped, when the masks
// selected nothing, or when the directory had to be rebuilt from the local headers (a cut-off
// or damaged archive: what was found is written, but items may be missing), 3 when nothing
// failed but the person answered No to replacing an existing file. Everything it says goes
// to stderr; -q leaves out only the progress bar.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/counting_archiver.h"
#include "tools/engine_path.h"
#include "tools/item_run.h"
#include "tools/terminal_text.h"

namespace {

std::string TakeOverwriteMode(const std::string& text, TQPOverwriteMode& mode) {
  static const struct {
    const char* name;
    TQPOverwriteMode mode;
  } kModes[] = {{"prompt", omPrompt}, {"always", omAlways}, {"never", omNever},
                {"newer", omIfNewer}, {"older", omIfOlder}};
  for (const auto& m : kModes) {
    if (text == m.name) {
      mode = m.mode;
      return "";
    }
  }
  return "-o takes prompt, always, never, newer or older, not " + text;
}

struct ExtractWords {
  ItemWords items;
  std::string dir;
  TQPOverwriteMode mode = omPrompt;
  std::string exclusion;
};

OptionTable ExtractTable(ExtractWords& words) {
  OptionTable table("extract", "ARCHIVE", "[MASK ...]");
  table.Text("-d", "DIR", words.dir, "the folder to write the items below (default: the current\n"
                                   "folder)");
  table.Func("-o", "prompt|always|never|newer|older",
             [&words](const std::string& text) { return TakeOverwriteMode(text, words.mode); },
             "what to do with an existing file (default: ask)");
  AddItemOptions(table, words.items, "no progress bar (failures and the counts still on\n"
                                               "stderr)");
  table.Text("-x", "EXCLUDE", words.exclusion, "leave out the items this mask names");
  return table;
}

}  // namespace

CommandHelp ExtractHelp() {
  ExtractWords unused;
  return HelpFrom(ExtractTable(unused));
}

int RunExtract(const std::vector<std::string>& args) {
  ExtractWords words;
  const OptionTable table = ExtractTable(words);
  if (const int status = ParseItemWords(table, args, words.items)) return status;

  CountingArchiver archiver;
  archiver.BaseDir = EnginePath(words.dir);
  archiver.Options().OverwriteMode = words.mode;
  ItemRunStyle style;
  style.operation = poExtract;
  style.exclusion = words.exclusion;
  style.failures = stderr;
  style.escapeAll = true;
  style.countFolders = true;
  style.cancelled = "extraction cancelled";
  const ItemRunOutcome run = RunOnItems(archiver, words.items, style);

  if (run.cancelled) return 1;
  // What could be recovered was written, but a run over a rebuilt directory is never whole.
  if (run.rebuilt)
    std::fprintf(stderr, "quillpack: %s: %s\n", MessageForTerminal(words.items.archive).c_str(), run.rebuilt);
  if (run.failed > 0 || archiver.skipped > 0 || archiver.declined > 0) {
    std::fprintf(stderr,
                 "quillpack: %d item(s) failed, %d item(s) skipped for want of a password, "
                 "%d existing file(s) kept (answered No)\n",
                 run.failed, archiver.skipped, archiver.declined);
    return run.failed > 0 || archiver.skipped > 0 || run.rebuilt ? 1 : 3;
  }
  if (!words.items.masks.empty() && run.selected == 0) {
    std::fputs("quillpack: no item matches the masks\n", stderr);
    return 1;
  }
  return run.rebuilt ? 1 : 0;
}
