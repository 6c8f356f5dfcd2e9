// TQPDecodeAhead: worker threads that decode the items of an extraction or test run ahead
// of the per-item loop, into memory, while the caller's thread raises the events of the
// current item and writes it.
//
// The loop decodes the item it comes to next itself unless a worker already has it, and the
// workers take the items after that one, so that every processor inflates; while the loop
// waits for a worker's item, it decodes a later one ahead itself. A worker runs the
// same item decoder as the loop, reading the archive through a positional
// reader of its own (the archive stream's position never moves because of it), into a sink
// that records the output and every Progress and Write call in order. When the loop comes to
// that item, it replays the recording into the item's real sink: the same calls with the same
// arguments, stopping where the real sink says stop, and then the decoder's verdict, damaged
// data included. So the events, questions, files and results are those of decoding on the
// caller's thread; only where the inflating happens changes.
//
// Which items: those the selection tagged, stored, deflated or Deflate64, no folder, from a
// single-file archive held in a file, of at least kSmallestItem bytes and each within its
// share of a fixed budget of bytes held ahead. An encrypted item is decoded ahead when the
// password the loop last used (UsePassword) opens it; the worker never asks for another, and
// the loop plays the item back only when it opened the item with that same password. Any
// other encrypted item is the loop's, whose password loop asks as it always did. Everything else, and every item whose recording does not match what the
// loop is about to decode, is decoded by the loop as it always was.
//
// Owned by the run (TQPExtractRun), whose threads (run_threads.h) it borrows; its destruction
// stops every worker's job and frees every buffer, whichever way the run ends. The run's
// settings say how many workers (none turns it off) and which inflater they use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/extract/item_decoder.h"
#include "platform/platform.h"
#include "platform/threads.h"

#include "archive/extract/item_plan.h"
#include "archive/extract/output_steps.h"

class TQPDirArray;
class TQPFileStream;
class TQPRunThreads;

class TQPDecodeAhead {
 public:
  // Decoded bytes held ahead, across all workers, at most.
  static constexpr uint64_t kBudget = uint64_t{64} << 20;
  // Items decoded ahead of the loop at most: far enough to keep every worker busy, without
  // holding the budget's worth of small files that the loop will not reach for a while.
  static constexpr size_t kItemsAhead = 256;
  // Smaller items stay with the loop: inflating a few KiB costs less than handing the item
  // over between threads, and the loop spends its time creating the file anyway.
  static constexpr uint64_t kSmallestItem = 32 << 10;
  // Output buffers of items played back are kept for the next ones up to this many bytes:
  // fresh memory for every item costs a page fault per 4 KiB, about as much as the writing.
  static constexpr size_t kSpareBytes = size_t{16} << 20;

  TQPDecodeAhead();
  ~TQPDecodeAhead();
  TQPDecodeAhead(const TQPDecodeAhead&) = delete;
  TQPDecodeAhead& operator=(const TQPDecodeAhead&) = delete;

  // Starts the workers over the tagged items of `dir`, in index order (the loop's order), read
  // from `archive`, a single file whose items' data ends at `dataEnd` at most, encrypted items
  // with `password` until UsePassword says otherwise, on workers of `threads` (borrowed until
  // Stop). Does nothing when there is nothing to decode ahead or `archive` is null.
  void Start(const TQPDirArray& dir, uint64_t dataEnd, TQPFileStream* archive, const std::string& password,
             const TQPRunSettings& settings, TQPRunThreads& threads);

  // The password the workers try on the encrypted items they take from now on: the one in
  // force on the loop's thread. Called before the first item and whenever it may have changed.
  void UsePassword(const std::string& password);

  // Called where the loop decodes the item whose local header is at `localHeaderOffset`, with
  // the job it is about to run on data starting at `dataOffset` (an encrypted one opened with
  // `password`, else null). When a worker decoded exactly that, plays the recording into
  // `sink` and returns the decoder's result; otherwise (none, or not finished and not started)
  // returns nothing and the caller decodes as usual. Items planned before this one are given
  // up, and a given-up or replayed item never comes back.
  std::optional<TQPDecodeResult> Replay(uint64_t localHeaderOffset, uint64_t dataOffset, const TQPDecodeJob& job,
                                        const std::string* password, IQPDecodeSink& sink);

  // Ends every worker's job and frees every recording. Safe to call more than once.
  void Stop();

  bool Active() const { return !workers_.empty(); }
  // Items played back from a worker since the program started, over all runs: for tests and
  // diagnostics, since nothing else can tell.
  static uint64_t ItemsReplayed();
  // Items a worker finished with a result the loop can play back, likewise.
  static uint64_t ItemsDecoded();

 private:
  enum class State : uint8_t { Waiting, Decoding, Ready, Gone };
  // What the worker that takes an entry writes while it is Decoding, and the loop reads once it
  // saw it Ready under the lock (or ReleaseLocked frees once it is no longer Decoding).
  struct Decoded {
    bool usable = false;  // a result that the loop's own decode would give as well
    uint64_t dataOffset = 0;
    TQPDecodeJob ran;  // the job as the loop plans it
    std::string password;  // what opened an encrypted item (wiped with the entry)
    TQPDecodeStatus status = TQPDecodeStatus::Damaged;
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;  // of bytes, which may be a larger spare
    TQPRecordedSteps steps;  // the decoder's calls, into bytes
  };
  struct Entry {
    TQPItemFacts facts;  // from the directory, fixed when the run starts
    // Guarded by mutex_ (a member of the owner, which the analysis cannot name from here).
    State state = State::Waiting;
    bool abandoned = false;  // given up while a worker decodes it
    qp::platform::HandedOver<Decoded> out;
  };
  struct Spare {
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
  };
  struct Decoder;

  // A reader of its own on `archive` and an inflater, without a thread yet; null when the
  // archive cannot be opened again.
  std::unique_ptr<Decoder> MakeDecoder(TQPFileStream& archive);
  void WorkerLoop(Decoder& decoder) QP_EXCLUDES(mutex_);
  void Decode(Decoder& decoder, Entry& entry) QP_EXCLUDES(mutex_);
  // Decodes an entry just taken (Waiting) with `decoder`, without the lock, and settles it;
  // mutex_ held on entry and exit.
  void DecodeTakenLocked(Decoder& decoder, Entry& entry) QP_REQUIRES(mutex_);
  // On the loop's thread while it waits for a worker: decodes the first untaken entry ahead,
  // within the budget and the window, with hand_; false when there is none. mutex_ held.
  bool LendAHandLocked() QP_REQUIRES(mutex_);
  // Opens an encrypted item with the password in force; false when it does not open.
  bool Open(Decoder& decoder, Decoded& out, IQPItemDecryptor& decryptor, uint64_t& dataOffset) QP_EXCLUDES(mutex_);
  // Gives an entry a buffer of at least `size` bytes: a spare one, else a new one.
  void TakeBuffer(Decoded& out, size_t size) QP_EXCLUDES(mutex_);
  // Keeps an entry's buffer as a spare while they hold less than kSpareBytes, else frees it,
  // with its recorded calls; mutex_ held.
  void KeepBufferLocked(Decoded& out) QP_REQUIRES(mutex_);
  // Frees what an entry holds and returns its bytes to the budget; mutex_ held.
  void ReleaseLocked(Entry& entry) QP_REQUIRES(mutex_);
  // Gives up the entries before `end` that the loop passed by; mutex_ held.
  void PassLocked(size_t end) QP_REQUIRES(mutex_);
  // Wakes the workers waiting for room once there is room for a good part of the window, not
  // for every item the loop takes: small items would otherwise cost a wake-up each; mutex_ held.
  void WakeWorkersLocked() QP_REQUIRES(mutex_);

  std::vector<Entry> entries_;
  std::unordered_map<uint64_t, size_t> byOffset_;
  std::vector<std::unique_ptr<Decoder>> workers_;
  std::unique_ptr<Decoder> hand_;  // the loop's reader and inflater, no thread: see LendAHandLocked
  uint64_t dataEnd_ = 0;
  uint64_t share_ = 0;
  TQPInflaterChoice choice_ = TQPInflaterChoice::Auto;

  qp::platform::Mutex mutex_;
  qp::platform::Condition done_;  // an entry stopped Decoding: the loop may wait for one
  qp::platform::Condition room_;  // workers waiting for room in the budget or the window
  size_t next_ QP_GUARDED_BY(mutex_) = 0;     // the first entry no worker has looked at
  size_t passed_ QP_GUARDED_BY(mutex_) = 0;   // the entries before this one are behind the loop
  uint64_t held_ QP_GUARDED_BY(mutex_) = 0;   // bytes reserved by entries Decoding or Ready
  unsigned sleeping_ QP_GUARDED_BY(mutex_) = 0;  // workers waiting on room_
  std::string password_ QP_GUARDED_BY(mutex_);   // the loop's password, for the items taken next
  std::vector<Spare> spare_ QP_GUARDED_BY(mutex_);  // output buffers free for the next entries
  size_t spareBytes_ QP_GUARDED_BY(mutex_) = 0;
  // Set under mutex_; read by the workers' sinks without it, to stop a decode early.
  std::atomic<bool> quit_{false};
};
