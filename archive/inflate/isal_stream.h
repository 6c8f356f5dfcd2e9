// TQPIsalStream: ISA-L's streaming inflate of an item's raw deflate data, block by block, kept
// across the items of a run (where the program has ISA-L: Available()). It gives each block's output in pieces of at most kPiece bytes
// with what a caller needs to make the very calls zlib's inflate makes over the same block
// (output_steps.h): whether the output goes on after a full piece, whether the stream ended
// in the block with four bytes after it (where zlib, fed a zlib header, wants its trailer),
// and where a damaged stream failed.
//
// The block's output is all its input can give, as with zlib. ISA-L holds some back: a code
// table that reads up to three symbols in one lookup refuses all of them when the last is not
// complete, so the literals in front of it are read here from ISA-L's lookup table and added to
// the block's output; ISA-L gives them again with the next block, and they are passed over
// there. Output that ISA-L keeps in its own buffer when a piece is full is drained before the
// block is done.
//
// A damaged stream may part the two: ISA-L takes code tables that zlib refuses (an incomplete
// literal/length or distance code, which no common writer makes; an item with one can even
// extract whole where zlib calls it damaged), and finds some distances too far back a few
// bytes after zlib. The calls then differ once the two places fall in different 1 MiB calls
// (tests/extract/inflater_differential_test.cpp counts how often).
//
// Unlike zlib's stream it has no helper thread that inflates the next piece while the caller
// writes the one before: measured on the big and large archives of bench/extract_speed.sh,
// pieces handed over gained nothing that held up, neither where ISA-L takes most of a block's
// time (big: two pieces a block) nor where writing does (large: some sixty pieces a block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TQPIsalStream {
 public:
  static constexpr size_t kPiece = 0x100000;  // zlib's output of one call at most

  struct Piece {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool more = false;        // a whole kPiece, and the block's output goes on after it
    // (The block's last piece.) The stream ended in this block with four bytes of it or more
    // after the end.
    bool streamEnds = false;
    // The stream is damaged: no piece follows. Its output ran `failedAt` bytes past the start
    // of this piece (this piece's size or more: ISA-L may have decoded bytes it did not hand
    // out) before the bad code, block header or distance.
    bool failed = false;
    uint64_t failedAt = 0;
  };

  // Whether the program streams through ISA-L. A build without ISA-L, and a program that leaves
  // it out to stay small (the self-extractor, archive/CMakeLists.txt), links a stand-in whose
  // streams fail at once: callers ask this first and stream through zlib instead.
  static bool Available();

  TQPIsalStream();
  ~TQPIsalStream();
  TQPIsalStream(const TQPIsalStream&) = delete;
  TQPIsalStream& operator=(const TQPIsalStream&) = delete;

  // Per item of `compressedSize` bytes: a fresh stream. The pieces' buffer need not be larger
  // than one block of the item can inflate to (as zlib's, zlib_stream.h).
  void Begin(uint64_t compressedSize);
  // Per block: the next pieces come from `length` bytes at `data`.
  void StartBlock(const uint8_t* data, size_t length);
  // The next piece of the block: after a piece without `more` (or a failed one) the block is
  // done. Its data stays valid until the next call.
  Piece Next();

 private:
  struct State;

  int Drain(uint8_t*& start, uint8_t*& end, size_t room);
  Piece Finish(Piece piece, uint8_t* end);
  size_t HeldLiterals(uint8_t* out);

  std::unique_ptr<State> state_;  // ISA-L's state (some 90 KiB), made for the first item
  std::unique_ptr<uint8_t[]> output_;
  size_t outputSize_ = 0;
  size_t room_ = kPiece;  // a piece's size at most, for the current item
  bool heldTaken_ = false;  // the block's held-back literals are in its output
  // Literals put with an earlier block that ISA-L gives again, and the byte carried from the
  // piece before (ISA-L's byte after a full piece, or a literal past it).
  uint8_t repeat_[4] = {};
  size_t repeats_ = 0;
  uint8_t carry_[4] = {};
  size_t carried_ = 0;
};
