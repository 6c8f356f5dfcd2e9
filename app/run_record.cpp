// TRunRecord: the outcome of each item of one extraction run, by destination name.
#include "app/run_record.h"

#include <vector>

#include "archive/extract/safe_path.h"

void TRunRecord::Clear() {
  items_.clear();
  current_.clear();
  aborted_ = false;
}

std::u16string TRunRecord::Key(const std::u16string& name) const {
  std::u16string path = name;
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  if (!StaysInsideDestination(path)) return {};
  // The file system resolves "." and ".." by the letters alone, so "a\..\start.ini" and
  // ".\start.ini" are start.ini at the top of the destination.
  std::vector<std::u16string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(u'\\', pos);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::u16string key;
  for (const std::u16string& part : parts) key += (key.empty() ? u"" : u"\\") + part;
  return fold_ ? fold_(key) : key;
}

void TRunRecord::ItemListed(const std::u16string& name) {
  const std::u16string key = Key(name);
  if (!key.empty()) items_.try_emplace(key, TState::Pending);
}

void TRunRecord::ItemStarted(const std::u16string& name) {
  current_ = Key(name);
  if (!current_.empty()) items_[current_] = TState::Pending;
}

void TRunRecord::ItemSkipped() {
  if (!current_.empty()) items_[current_] = TState::Skipped;
}

void TRunRecord::ItemEnded(bool cancelled) {
  if (current_.empty()) return;
  TState& state = items_[current_];
  // A skipped item ends like a written one; only the password question told them apart.
  if (state == TState::Pending) state = cancelled ? TState::Failed : TState::Done;
  current_.clear();
}

void TRunRecord::ItemFailed(TQPAction action) {
  if (!current_.empty()) items_[current_] = TState::Failed;
  if (action == fxaAbort) aborted_ = true;
  // Retry starts the item again with its OnExtractFile; Ignore leaves it failed.
  current_.clear();
}

TItemOutcome TRunRecord::Outcome(const std::u16string& name) const {
  const std::u16string key = Key(name);
  const auto found = key.empty() ? items_.end() : items_.find(key);
  if (found == items_.end()) return TItemOutcome::NotInArchive;
  return found->second == TState::Done ? TItemOutcome::InPlace : TItemOutcome::NotInPlace;
}
