// The subcommands of the quillpack tool. Each takes the arguments after its name and returns
// the process exit status, and tells its usage and options for --help from the same option
// table that parses its arguments.
#pragma once

#include <string>
#include <vector>

#include "tools/option_table.h"

int RunList(const std::vector<std::string>& args);
int RunTest(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
// `sfx STUB ARCHIVE OUTPUT`, or `sfx -o OUTPUT [options] PATH...`, which it hands over to
// RunSfxFromPaths.
int RunSfx(const std::vector<std::string>& args);
// `create ARCHIVE [options] PATH...`, and `sfx -o OUTPUT [options] PATH...`.
int RunCreate(const std::vector<std::string>& args);
int RunSfxFromPaths(const std::vector<std::string>& args);

// A command's usage line(s) (without a line break at the end) and its option lines.
struct CommandHelp {
  std::string usage;
  std::string options;
};
// Where the option lines of --help start, below the command's description.
inline constexpr const char* kHelpIndent = "            ";
inline CommandHelp HelpFrom(const OptionTable& table) { return {table.UsageLine(), table.OptionLines(kHelpIndent)}; }
CommandHelp ListHelp();
CommandHelp TestHelp();
CommandHelp ExtractHelp();
CommandHelp SfxHelp();
CommandHelp CreateHelp();
