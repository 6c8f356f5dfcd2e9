// Parsing a command's words by its option table, and the usage and help text made from it.
#include "tools/option_table.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The help column starts here, wide enough for "--password-file FILE"; usage lines wrap
// before this width, so that with "usage: " in front they fit 96 columns.
constexpr size_t kHelpColumn = 22;
// 89 columns plus the 7 of "usage: " makes 96.
constexpr size_t kUsageWidth = 89;

}  // namespace

OptionTable::OptionTable(std::string command, std::string before, std::string after)
    : command_(std::move(command)), before_(std::move(before)), after_(std::move(after)) {}

// An empty value name is what marks a flag to Parse, so the taker receives "" and sets target.
// Repeating the flag changes nothing.
OptionTable& OptionTable::Flag(const std::string& name, bool& target, const std::string& help) {
  return Func(name, "", [&target](const std::string&) {
    target = true;
    return std::string();
  }, help);
}

OptionTable& OptionTable::Text(const std::string& name, const std::string& value, std::string& target,
                               const std::string& help) {
  return Func(name, value, [&target](const std::string& given) {
    target = given;
    return std::string();
  }, help);
}

// Options are kept in declaration order, which is the order of the usage line and the help. Find
// returns the first match, so a second option with the same name is never reached.
OptionTable& OptionTable::Func(const std::string& name, const std::string& value, Taker take, const std::string& help) {
  Option option;
  option.name = name;
  option.value = value;
  option.take = std::move(take);
  option.help = help;
  options_.push_back(std::move(option));
  return *this;
}

// Required, Unlisted and Refused act on options_.back(), so each must follow the Flag, Text or
// Func it qualifies, and never on an empty table.
OptionTable& OptionTable::Required() {
  options_.back().required = true;
  return *this;
}

OptionTable& OptionTable::Unlisted() {
  options_.back().listed = false;
  return *this;
}

const OptionTable::Option* OptionTable::Find(const std::string& name) const {
  const auto it = std::find_if(options_.begin(), options_.end(), [&name](const Option& o) { return o.name == name; });
  return it == options_.end() ? nullptr : &*it;
}

// The refusal becomes the option's name plus the reason, such as "--run belongs to sfx". The
// option is also dropped from the usage and help.
OptionTable& OptionTable::Refused(const std::string& reason) {
  options_.back().listed = false;
  options_.back().refusal = options_.back().name + " " + reason;
  return *this;
}

bool OptionTable::Declares(const std::string& name) const { return Find(name) != nullptr; }

std::string OptionTable::Parse(const std::vector<std::string>& args, std::vector<std::string>& operands) const {
  bool onlyOperands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // "", "-" and every word not starting with '-' are operands. After "--", every word is an
    // operand.
    if (onlyOperands || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      onlyOperands = true;
      continue;
    }
    const Option* option = Find(word);
    // The first error ends parsing: an unknown option, then a refusal, a missing value, and then
    // the taker's own error. Operands collected so far stay in `operands`.
    if (!option) return "unknown option " + word;
    if (!option->refusal.empty()) return option->refusal;
    std::string value;
    if (!option->value.empty()) {
      // The next word is the value whatever it looks like: a password may start with '-'.
      if (i + 1 == args.size()) return word + " needs a value";
      // For example, `-p -q` takes "-q" as the password instead of reading it as a flag.
      value = args[++i];
    }
    const std::string refused = option->take(value);
    if (!refused.empty()) return refused;
  }
  return "";
}

std::string OptionTable::UsageLine() const {
  std::vector<std::string> pieces;
  if (!before_.empty()) pieces.push_back(before_);
  for (const Option& o : options_) {
    if (!o.listed) continue;
    const std::string shown = o.value.empty() ? o.name : o.name + " " + o.value;
    pieces.push_back(o.required ? shown : "[" + shown + "]");
  }
  if (!after_.empty()) pieces.push_back(after_);
  // Long lines wrap below the first operand, as a hand-written synopsis would.
  const std::string head = "quillpack " + command_;
  std::string text;
  std::string line = head;
  for (const std::string& piece : pieces) {
    // A wrap happens only after at least one piece is on the line, so a piece wider than the limit
    // still stands alone instead of leaving an empty line. Continuation lines are indented by the
    // width of "quillpack COMMAND".
    if (line.size() > head.size() && line.size() + 1 + piece.size() > kUsageWidth) {
      text += line + "\n";
      line = std::string(head.size(), ' ');
    }
    line += " " + piece;
  }
  return text + line;
}

std::string OptionTable::OptionLines(const std::string& indent) const {
  const std::string continuation = "\n" + std::string(indent.size() + kHelpColumn, ' ');
  std::string text;
  for (const Option& o : options_) {
    if (!o.listed) continue;
    std::string line = indent + o.name + (o.value.empty() ? "" : " " + o.value);
    // A name too wide for its column has its help on the next line.
    if (line.size() + 2 > indent.size() + kHelpColumn) line += continuation;
    // After a continuation the line is already longer than the column, so this resize adds
    // nothing.
    line.resize(std::max(line.size(), indent.size() + kHelpColumn), ' ');
    for (const char c : o.help) line += c == '\n' ? continuation : std::string(1, c);
    text += line + "\n";
  }
  return text;
}

std::string Indented(const std::string& text, const std::string& first, const std::string& rest) {
  std::string out = first;
  // A text ending in a line break gets `rest` and then a final line break, leaving an indented
  // empty line.
  for (const char c : text) out += c == '\n' ? "\n" + rest : std::string(1, c);
  return out + "\n";
}

int UsageError(const OptionTable& table, const std::string& message) {
  // The "usage: " prefix and the seven-space continuation line up wrapped lines as kUsage does.
  std::fprintf(stderr, "quillpack: %s\n%s", message.c_str(), Indented(table.UsageLine(), "usage: ", "       ").c_str());
  return 2;
}
