// The options of one quillpack command, each declared once with its name, the name of its
// value and its help line; the same table parses the command's words and writes its usage
// line and its part of --help, so that the three cannot drift apart.
#pragma once

#include <functional>
#include <string>
#include <vector>

class OptionTable {
 public:
  // Checks or converts a value; returns the usage error, or "" when the value was taken.
  using Taker = std::function<std::string(const std::string& value)>;

  // `before` and `after` are the operands as the usage line shows them, around the options
  // ("ARCHIVE" and "[MASK ...]" for `extract ARCHIVE [-d DIR] ... [MASK ...]`).
  OptionTable(std::string command, std::string before, std::string after);

  // An option without a value: sets `target`.
  OptionTable& Flag(const std::string& name, bool& target, const std::string& help);
  // An option with a value, which it stores in `target` (the last one given counts).
  OptionTable& Text(const std::string& name, const std::string& value, std::string& target, const std::string& help);
  // An option with a value that `take` checks or converts (or collects, for a repeatable one).
  OptionTable& Func(const std::string& name, const std::string& value, Taker take, const std::string& help);
  // The option declared last is shown in the usage line without brackets (the command's
  // checks demand it, the parser does not), or not at all (an older spelling, still accepted).
  OptionTable& Required();
  OptionTable& Unlisted();
  // ... or refused with a reason that names it ("--run belongs to sfx"), for an option that a
  // related command has and this one has not.
  OptionTable& Refused(const std::string& reason);

  // Takes the options out of `args`, wherever they stand, and leaves the other words in
  // `operands` in their order. "--" ends the options: every later word is an operand, so that
  // a file named "-x.zip" can be given. A lone "-" is an operand too. Returns the usage error
  // (an unknown option, a value missing or refused), or "" for none.
  std::string Parse(const std::vector<std::string>& args, std::vector<std::string>& operands) const;

  bool Declares(const std::string& name) const;
  // "quillpack extract ARCHIVE [-d DIR] [-q] [MASK ...]", wrapped into more lines (no line
  // break at the end) when long.
  std::string UsageLine() const;
  // The listed options, one a line after `indent`, their help in a column ("-d DIR    the
  // folder ..."); a help text with line breaks continues in that column.
  std::string OptionLines(const std::string& indent) const;

 private:
  struct Option {
    std::string name;
    std::string value;  // empty for a flag
    Taker take;
    std::string help;
    bool required = false;
    bool listed = true;
    std::string refusal;
  };
  const Option* Find(const std::string& name) const;

  std::string command_;
  std::string before_;
  std::string after_;
  std::vector<Option> options_;
};

// `text` with `first` in front of its first line and `rest` in front of the others, ending in a
// line break.
std::string Indented(const std::string& text, const std::string& first, const std::string& rest);

// A usage error of `table`'s command on stderr, with its usage line; returns 2, the status of a
// usage error.
int UsageError(const OptionTable& table, const std::string& message);
