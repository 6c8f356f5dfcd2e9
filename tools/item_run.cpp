// The one skeleton of `test` and `extract`.
#include "tools/item_run.h"

#include "platform/terminal/terminal.h"
#include "tools/engine_path.h"
#include "tools/progress_bar.h"
#include "tools/selection.h"
#include "tools/terminal_questions.h"
#include "tools/terminal_text.h"
#include "tools/typed_password.h"

// The -p taker sets hasPassword as well as the text, so a password given as an empty word still
// counts as given. Both takers capture `words` by reference, so `words` must outlive the table's
// Parse.
void AddItemOptions(OptionTable& table, ItemWords& words, const std::string& quietHelp) {
  table.Func("-p", "PASSWORD", [&words](const std::string& value) {
    words.hasPassword = true;
    words.password = value;
    return std::string();
  }, "the password of encrypted items");
  table.Flag("-q", words.quiet, quietHelp);
}

int ParseItemWords(const OptionTable& table, const std::vector<std::string>& args, ItemWords& words) {
  std::vector<std::string> operands;
  const std::string refused = table.Parse(args, operands);
  if (!refused.empty()) return UsageError(table, refused);
  if (operands.empty()) return UsageError(table, "no ARCHIVE given");
  words.archive = operands.front();
  words.masks.assign(operands.begin() + 1, operands.end());
  return 0;
}

ItemRunOutcome RunOnItems(CountingArchiver& archiver, const ItemWords& words, const ItemRunStyle& style) {
  InstallTerminalQuestions();
  archiver.FileName = EnginePath(words.archive);
  // The password is converted only here, after parsing, so the last -p given is the one used.
  if (words.hasPassword) archiver.SetPassword(PasswordFromArgument(words.password));

  ItemRunOutcome outcome;
  ProgressBar bar(!words.quiet);
  // escapeAll makes full escaping apply even when stdout is a pipe; extract sets it because its
  // failure lines go to stderr.
  const bool terminal = style.escapeAll || qp::platform::terminal::StdoutIsTerminal();
  // Clearing the bar first keeps a failure line from being written into the bar's line. Setting
  // fxaIgnore lets the run go on with the next item, while the count records the failure.
  archiver.OnProcessFileFailure = [&](TComponent*, const std::u16string& name, TQPProcessOperation, int32_t,
                                      int32_t, const std::u16string& message, TQPAction& action) {
    bar.Clear();
    // Not every engine message names the item (a full disk does not), so the line does.
    std::fprintf(style.failures, "%s: %s\n", ShownItemName(name, terminal).c_str(),
                 FailureForTerminal(message, archiver.FailureSystemError()).c_str());
    std::fflush(style.failures);
    ++outcome.failed;
    action = fxaIgnore;
  };
  ConnectProgress(archiver, bar);

  // Ctrl+C is caught across the open, the run and the close. Interrupted() is read only after
  // release, once the bar is cleared, so the cancelled line stands alone.
  CatchInterrupt();
  archiver.OpenArchive(kOpenModeReadOnlyDenyNone);
  // This is read right after opening, so style.opened can report a rebuilt directory before any
  // item runs.
  outcome.rebuilt = RebuiltDirectoryNotice(archiver.GetDirectoryState());
  if (style.opened) style.opened(outcome.rebuilt);
  RunOnSelection(archiver, words.masks, style.exclusion, style.operation);
  outcome.selected = TaggedItems(archiver, style.countFolders);
  archiver.CloseArchive();
  bar.Clear();
  ReleaseInterrupt();
  if (Interrupted()) {
    std::fprintf(stderr, "quillpack: %s\n", style.cancelled);
    outcome.cancelled = true;
  }
  return outcome;
}
