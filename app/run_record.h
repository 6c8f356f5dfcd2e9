// TRunRecord: what one extraction run did with each item of the archive, learnt from the
// component's events, so that the follow-up launch opens only what this run put in place and
// never an older file that happens to lie in the destination under the same name.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "archive/base/types.h"

enum class TItemOutcome {
  // No item of the archive lands under that name.
  NotInArchive,
  // The run wrote the item, or the user chose to keep the existing file (No, No to all).
  InPlace,
  // The item failed, was skipped for want of a password, was cancelled or never reached:
  // whatever the destination holds under its name is not this archive's.
  NotInPlace,
};

class TRunRecord {
 public:
  // `fold` gives names the letter case the file system ignores, so that "START.INI" and
  // "start.ini" are one file.
  using TFold = std::function<std::u16string(const std::u16string&)>;
  explicit TRunRecord(TFold fold) : fold_(std::move(fold)) {}

  // Forgets everything: a new run starts.
  void Clear();
  // An item of the open archive (stored name, '/' or '\' between folders), listed before the
  // run: it counts as not in place until the run finishes it.
  void ItemListed(const std::u16string& name);

  // The run's events, in their order for one item. An item starts with its destination name
  // (OnExtractFile; a retry starts it again), may be skipped by the password question, and
  // ends either normally (its end of progress, `cancelled` when the run was cancelled under
  // it) or with a failure, answered by `action`.
  void ItemStarted(const std::u16string& name);
  void ItemSkipped();
  void ItemEnded(bool cancelled);
  void ItemFailed(TQPAction action);
  // The run ended cancelled (its final progress carried Cancel).
  void RunCancelled() { aborted_ = true; }

  // Abort answered to a failure, or the run cancelled: the payload is incomplete by choice.
  bool Aborted() const { return aborted_; }
  // What became of the item that lands at `name` below the destination ('\' or '/' between
  // folders, "." and ".." resolved). The last item to land there decides.
  TItemOutcome Outcome(const std::u16string& name) const;

 private:
  enum class TState { Pending, Skipped, Done, Failed };
  // The name as one key per destination file; empty for a name that would not stay inside
  // the destination (no such item is ever written).
  std::u16string Key(const std::u16string& name) const;

  TFold fold_;
  std::map<std::u16string, TState> items_;
  std::u16string current_;
  bool aborted_ = false;
};
