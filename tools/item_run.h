// The skeleton `test` and `extract` share: their common words (ARCHIVE, MASKs, -p, -q), and
// one run of the component over the selected items, with the progress bar, Ctrl+C as Cancel
// and a line for every failing item. Each command adds its own options before and judges the
// outcome after.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/counting_archiver.h"
#include "tools/option_table.h"

struct ItemWords {
  std::string archive;
  std::vector<std::string> masks;
  bool hasPassword = false;
  std::string password;  // -p, as given on the command line
  bool quiet = false;    // -q
};

// Declares -p and -q in `table`, bound to `words`; `quietHelp` says what -q leaves out.
void AddItemOptions(OptionTable& table, ItemWords& words, const std::string& quietHelp);
// Parses `args` by `table` (which declares -p and -q for `words`): 0, or 2 after a usage
// error on stderr (an option the table refuses, no ARCHIVE).
int ParseItemWords(const OptionTable& table, const std::vector<std::string>& args, ItemWords& words);

// How one command runs and reports.
struct ItemRunStyle {
  TQPProcessOperation operation = poTest;
  std::string exclusion;          // items left out (-x)
  std::FILE* failures = stdout;   // where each failing item's line goes
  bool escapeAll = false;         // every control character of a name escaped there, not only line breaks
  bool countFolders = false;      // folders count among the selected items
  const char* cancelled = "";     // the line on stderr after Ctrl+C
  // Told right after the archive opened, with the rebuilt-directory notice (or nullptr).
  std::function<void(const char* rebuilt)> opened;
};

struct ItemRunOutcome {
  int failed = 0;
  int selected = 0;
  const char* rebuilt = nullptr;  // what to tell about a directory rebuilt from local headers
  bool cancelled = false;         // Ctrl+C; the line on stderr is written
};

// Opens ARCHIVE in `archiver` (configured by the command, save name and password) and runs
// the style's operation on the selected items. Failures to open throw, as the component does.
ItemRunOutcome RunOnItems(CountingArchiver& archiver, const ItemWords& words, const ItemRunStyle& style);
