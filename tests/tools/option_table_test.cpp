// The option tables: where options may stand, what "--" and a lone "-" are, values that look
// like options, the usage errors; and the help each command's table writes, which must name
// every option it parses exactly once.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/commands.h"
#include "tools/option_table.h"

namespace {

struct Words {
  bool quiet = false;
  bool verbose = false;
  std::string dir;
  std::string old;
  std::vector<std::string> keys;
};

OptionTable Table(Words& w) {
  OptionTable table("demo", "ARCHIVE", "[MASK ...]");
  table.Flag("-q", w.quiet, "quiet");
  table.Text("-d", "DIR", w.dir, "the folder\nover two lines");
  table.Func("--key", "K=V", [&w](const std::string& v) {
    if (v.find('=') == std::string::npos) return "--key takes KEY=VALUE, not " + v;
    w.keys.push_back(v);
    return std::string();
  }, "repeatable");
  table.Flag("-v", w.verbose, "verbose").Required();
  table.Text("-o", "OLD", w.old, "an older spelling").Unlisted();
  table.Flag("--other", w.verbose, "another command's").Refused("belongs to other");
  return table;
}

std::string ParseError(const std::vector<std::string>& args) {
  Words w;
  std::vector<std::string> operands;
  return Table(w).Parse(args, operands);
}

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(OptionTable, OptionsStandAnywhereAndDashDashEndsThem) {
  Words w;
  std::vector<std::string> operands;
  EXPECT_EQ(Table(w).Parse({"a.zip", "-q", "m1", "-d", "-dir", "--key", "x=1", "--key", "y=2", "-o", "o", "--", "-x.zip",
                            "-v", "--", "-"},
                           operands),
            "");
  EXPECT_TRUE(w.quiet);
  EXPECT_FALSE(w.verbose);  // after --, -v is an operand
  EXPECT_EQ(w.dir, "-dir");  // a value is the next word, whatever it looks like
  EXPECT_EQ(w.keys, (std::vector<std::string>{"x=1", "y=2"}));
  EXPECT_EQ(w.old, "o");
  EXPECT_EQ(operands, (std::vector<std::string>{"a.zip", "m1", "-x.zip", "-v", "--", "-"}));

  std::vector<std::string> plain;
  EXPECT_EQ(Table(w).Parse({"-", "", "b"}, plain), "");
  EXPECT_EQ(plain, (std::vector<std::string>{"-", "", "b"}));
}

TEST(OptionTable, UsageErrors) {
  EXPECT_EQ(ParseError({"a.zip", "-x.zip"}), "unknown option -x.zip");
  EXPECT_EQ(ParseError({"a.zip", "-d"}), "-d needs a value");
  EXPECT_EQ(ParseError({"--key", "novalue"}), "--key takes KEY=VALUE, not novalue");
  EXPECT_EQ(ParseError({"--other"}), "--other belongs to other");
  EXPECT_EQ(ParseError({"--q"}), "unknown option --q");
}

TEST(OptionTable, UsageLineAndHelpNameEachListedOptionOnce) {
  Words w;
  const OptionTable table = Table(w);
  const std::string usage = table.UsageLine();
  EXPECT_EQ(usage, "quillpack demo ARCHIVE [-q] [-d DIR] [--key K=V] -v [MASK ...]");
  const std::string lines = table.OptionLines("  ");
  EXPECT_EQ(lines,
            "  -q                    quiet\n"
            "  -d DIR                the folder\n"
            "                        over two lines\n"
            "  --key K=V             repeatable\n"
            "  -v                    verbose\n");
  EXPECT_TRUE(table.Declares("-o"));
  EXPECT_FALSE(table.Declares("-x"));
}

// Every option a command's table parses, by trying the words of its help: each listed one
// parses, and the help lists it once (a name followed by a blank or a line's end).
// sfx's usage starts with its older form, whose -q is the other form's: `skipLines` skips it.
void ExpectEachOptionOnce(const CommandHelp& help, const std::vector<std::string>& expected, size_t skipLines = 0) {
  std::string usage = help.usage;
  for (size_t i = 0; i < skipLines; ++i) usage.erase(0, usage.find('\n') + 1);
  std::istringstream in(help.options);
  std::vector<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first;
    if (words >> first && first[0] == '-') listed.push_back(first);
  }
  EXPECT_EQ(listed, expected) << help.options;
  for (const std::string& name : expected) {
    EXPECT_EQ(Count(usage, "[" + name + "]") + Count(usage, "[" + name + " ") + Count(usage, " " + name + " "), 1u)
        << name << " in " << usage;
  }
  // Both fit 96 columns, the usage lines with "usage: " in front.
  for (const auto& [text, width] : {std::pair{help.usage, 89u}, std::pair{help.options, 96u}}) {
    std::istringstream rows(text);
    for (std::string row; std::getline(rows, row);) EXPECT_LE(row.size(), width) << row;
  }
}

TEST(CommandHelp, EveryCommandListsItsOptionsOnceAndTakesQ) {
  ExpectEachOptionOnce(ListHelp(), {"-v", "-q"});
  ExpectEachOptionOnce(TestHelp(), {"-p", "-q"});
  ExpectEachOptionOnce(ExtractHelp(), {"-d", "-o", "-p", "-q", "-x"});
  ExpectEachOptionOnce(SfxHelp(), {"-o", "-C", "--level", "--run", "--password", "--password-file", "--classic",
                                   "--stub", "--icon", "--version", "-q"},
                       1);
  ExpectEachOptionOnce(CreateHelp(), {"-C", "--level", "--password", "--password-file", "--classic", "-q"});
  // sfx shows its older form too, whose one option is -q.
  EXPECT_EQ(SfxHelp().usage.rfind("quillpack sfx [-q] STUB ARCHIVE OUTPUT\n", 0), 0u) << SfxHelp().usage;
}

}  // namespace
