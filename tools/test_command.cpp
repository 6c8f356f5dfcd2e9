// `quillpack test ARCHIVE [-p PASSWORD] [-q] [MASK ...]`: decodes the selected items (all when
// no mask is given) without writing them, through the engine's own decoder, so that the
// checks are those of an extraction. One line per failing item and a summary on stdout; exit
// status 0 when every item passed, 1 otherwise. With -q only what failed is told.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"
#include "tools/commands.h"
#include "tools/counting_archiver.h"
#include "tools/item_run.h"
#include "tools/terminal_text.h"

namespace {

OptionTable TestTable(ItemWords& words) {
  OptionTable table("test", "ARCHIVE", "[MASK ...]");
  AddItemOptions(table, words, "only what failed: no progress bar, and no summary when\n"
                               "every item passed");
  return table;
}

}  // namespace

CommandHelp TestHelp() {
  ItemWords unused;
  return HelpFrom(TestTable(unused));
}

int RunTest(const std::vector<std::string>& args) {
  ItemWords words;
  const OptionTable table = TestTable(words);
  if (const int status = ParseItemWords(table, args, words)) return status;

  const bool terminal = qp::platform::terminal::StdoutIsTerminal();
  CountingArchiver archiver;
  ItemRunStyle style;
  style.operation = poTest;
  style.failures = stdout;
  style.cancelled = "test cancelled";
  // A directory rebuilt from the local headers lacks the items whose headers were cut off or
  // unreadable: a test that passed the rest would hide them. Said before the failing items.
  style.opened = [&](const char* rebuilt) {
    if (rebuilt)
      std::printf("%s: %s\n", (terminal ? EscapeControls(words.archive) : EscapeLineBreaks(words.archive)).c_str(),
                  rebuilt);
  };
  const ItemRunOutcome run = RunOnItems(archiver, words, style);
  const int tested = run.selected;

  if (run.cancelled) return 1;
  if (!words.masks.empty() && tested == 0 && run.failed == 0) {
    // A mask that matches nothing is a mistake to point out, not a passed test.
    std::fputs("quillpack: no item matches the masks\n", stderr);
    return 1;
  }
  if (run.rebuilt && run.failed == 0 && archiver.skipped == 0) {
    std::printf("%d item(s) passed, but the directory was rebuilt\n", tested);
    return 1;
  }
  if (run.failed > 0 || archiver.skipped > 0) {
    std::printf("%d of %d item(s) failed, %d skipped for want of a password\n", run.failed, tested, archiver.skipped);
    return 1;
  }
  if (!words.quiet) std::printf("no errors in %d item(s)\n", tested);
  return 0;
}
