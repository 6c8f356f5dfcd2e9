// TQPBaseArchiver::RunLinks: what the component lends a run of the per-item loop, or one item
// decoded outside any run, for its length: its dispatchers as the run's events, its archive
// source, the password prompt, and the settings the run reads as it goes. The prompt is the
// component's password with its published OnPassword dispatcher (so a derived component that
// overrides DoOnPassword is asked).
#pragma once

#include "archive/component/archiver.h"
#include "archive/crypt/password_loop.h"
#include "archive/extract/run_borrows.h"

class TQPBaseArchiver::RunLinks final : private IQPPasswordPrompt {
 public:
  explicit RunLinks(TQPBaseArchiver& owner)
      : owner_(owner),
        borrows_{owner,
                 *owner.source_,
                 *this,
                 &owner,
                 *owner.options_,
                 owner.ExtractCorruptedFiles,
                 owner.BaseDir,
                 owner.rememberedCurrentDir_,
                 owner.failureSystemError_} {}
  RunLinks(const RunLinks&) = delete;
  RunLinks& operator=(const RunLinks&) = delete;

  const TQPRunBorrows& Borrows() const { return borrows_; }

 private:
  std::string& Password() override { return owner_.password_; }
  bool Ask(const std::u16string& name, std::string& password) override {
    bool skip = false;
    owner_.DoOnPassword(name, password, skip);
    return !skip;
  }
  bool AnswersByProgram() const override { return static_cast<bool>(owner_.OnPassword); }

  TQPBaseArchiver& owner_;
  const TQPRunBorrows borrows_;
};
