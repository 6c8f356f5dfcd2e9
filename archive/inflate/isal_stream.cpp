// ISA-L's inflate in pieces, with zlib's view of where each block's output ends.
#include "archive/inflate/isal_stream.h"

#include <algorithm>
#include <cstring>

#include "archive/inflate/zlib_stream.h"

#if QP_HAVE_ISAL
#include <isa-l/igzip_lib.h>

struct TQPIsalStream::State {
  inflate_state inflate;
};
#else
struct TQPIsalStream::State {};
#endif

bool TQPIsalStream::Available() { return QP_HAVE_ISAL; }

TQPIsalStream::TQPIsalStream() = default;

TQPIsalStream::~TQPIsalStream() = default;

#if QP_HAVE_ISAL

namespace {

// Held-back literals looked for at most: one lookup reads three symbols at most.
constexpr size_t kMaxHeld = 3;
// Room around a piece for repeated literals passed over in front and literals added behind.
constexpr size_t kSlack = 8;
// A result of ours, not ISA-L's: the literals it gave again are not those read off its table.
constexpr int kRepeatDiffers = -1000;

// ISA-L's lookup of literal/length codes (igzip_inflate.c): an entry for each value of the
// next 12 bits holds the code length of all it reads at bit 28 on, the count of symbols read at
// bit 26, and the symbols, the first in the low byte (alone: the low 25 bits); bit 25 marks a
// code longer than 12 bits, found in a second table. -1 where the bits start no code that
// fits, else the first symbol (a literal when below 256).
int FirstSymbol(uint32_t entry) {
  const uint32_t length = entry >> 28, count = (entry >> 26) & 3;
  if ((entry & (1u << 25)) || length == 0 || count == 0) return -1;
  return static_cast<int>(count == 1 ? entry & 0x1FFFFFF : entry & 0xFF);
}

// The literal whose code starts `bits` (of which `known` are input), and its code length: the
// fewest leading bits that every entry they start begins with the same literal. False when
// the known bits start no whole literal code.
bool LeadingLiteral(const uint32_t* lookup, uint64_t bits, int known, uint8_t& literal, int& length) {
  for (int l = 1; l <= std::min(known, ISAL_DECODE_LONG_BITS); ++l) {
    const auto prefix = static_cast<uint32_t>(bits & ((1u << l) - 1));
    const int first = FirstSymbol(lookup[prefix]);
    bool same = first >= 0;
    for (uint32_t rest = 1; same && rest < (1u << (ISAL_DECODE_LONG_BITS - l)); ++rest)
      same = FirstSymbol(lookup[prefix | rest << l]) == first;
    if (!same) continue;
    if (first >= 256) return false;
    literal = static_cast<uint8_t>(first);
    length = l;
    return true;
  }
  return false;
}

}  // namespace

void TQPIsalStream::Begin(uint64_t compressedSize) {
  room_ = TQPZlibStream::OutputRoom(compressedSize);
  if (!output_ || outputSize_ < room_ + kSlack) {
    output_.reset(new uint8_t[room_ + kSlack]);
    outputSize_ = room_ + kSlack;
  }
  if (!state_) state_ = std::make_unique<State>();
  isal_inflate_init(&state_->inflate);
  // Raw deflate, no check: the item's CRC-32 is taken of what is written.
  state_->inflate.crc_flag = ISAL_DEFLATE;
  repeats_ = 0;
  carried_ = 0;
}

void TQPIsalStream::StartBlock(const uint8_t* data, size_t length) {
  inflate_state& s = state_->inflate;
  s.next_in = const_cast<uint8_t*>(data);
  s.avail_in = static_cast<uint32_t>(length);
  heldTaken_ = false;
}

TQPIsalStream::Piece TQPIsalStream::Next() {
  uint8_t* start = output_.get();
  uint8_t* end = std::copy(carry_, carry_ + carried_, start);
  carried_ = 0;
  int result = Drain(start, end, room_);
  Piece piece;
  piece.data = start;
  auto delivered = static_cast<size_t>(end - start);
  if (result >= 0 && delivered == room_) {
    // A full piece: one byte more, carried to the next piece, tells whether the output goes
    // on (ISA-L may hold more in its own buffer, or the input may have more). No repeated
    // literal is due any more: ISA-L gave them before the piece's bytes.
    uint8_t* probe = carry_;
    uint8_t* next = carry_;
    result = Drain(probe, next, 1);
    carried_ = static_cast<size_t>(next - carry_);
    delivered += carried_;
    if (result >= 0 && carried_ > 0) {
      piece.size = room_;
      piece.more = true;
      return piece;
    }
  }
  if (result < 0) {
    const inflate_state& s = state_->inflate;
    // What ISA-L decoded before the failure and kept back in its buffer counts too.
    const uint64_t kept = result == kRepeatDiffers ? 0 : static_cast<uint64_t>(s.tmp_out_valid - s.tmp_out_processed);
    carried_ = 0;
    piece.size = std::min(delivered, room_);
    piece.failed = true;
    piece.failedAt = std::max<uint64_t>(delivered + kept, repeats_) - repeats_;
    return piece;
  }
  return Finish(piece, end);
}

// Inflates behind `end` until `room` bytes follow `start` or ISA-L has nothing more from the
// block's input. The literals ISA-L gives again are passed over: in front of the piece they
// move its start. ISA-L's result: negative when the stream is damaged.
int TQPIsalStream::Drain(uint8_t*& start, uint8_t*& end, size_t room) {
  inflate_state& s = state_->inflate;
  int result = ISAL_DECOMP_OK;
  while (static_cast<size_t>(end - start) < room && s.block_state != ISAL_BLOCK_FINISH) {
    s.next_out = end;
    s.avail_out = static_cast<uint32_t>(room - static_cast<size_t>(end - start));
    result = isal_inflate(&s);
    const bool stopped = s.avail_out != 0;
    uint8_t* const from = end;
    end = s.next_out;
    const size_t repeated = std::min(repeats_, static_cast<size_t>(end - from));
    if (repeated > 0) {
      if (!std::equal(repeat_, repeat_ + repeated, from)) return kRepeatDiffers;
      if (from == start) {
        start += repeated;
      } else {
        std::memmove(from, from + repeated, static_cast<size_t>(end - from) - repeated);
        end -= repeated;
      }
      repeats_ -= repeated;
      std::memmove(repeat_, repeat_ + repeated, repeats_);
    }
    if (result < 0 || stopped) break;
  }
  return result;
}

// The block's output is all there is: the literals ISA-L holds back are added, and where the
// stream ended in this block, the bytes after it are counted.
TQPIsalStream::Piece TQPIsalStream::Finish(Piece piece, uint8_t* end) {
  const inflate_state& s = state_->inflate;
  if (s.block_state == ISAL_BLOCK_FINISH) {
    // ISA-L keeps the bits it read past the end: its whole bytes are the block's too.
    piece.streamEnds = s.avail_in + static_cast<uint32_t>(s.read_in_length) / 8 >= 4;
  } else if (!heldTaken_) {
    end += HeldLiterals(end);
    heldTaken_ = true;
  }
  auto size = static_cast<size_t>(end - piece.data);
  if (size > room_) {
    // The literals added run past a full piece: the rest starts the next one.
    carried_ = size - room_;
    std::copy(piece.data + room_, piece.data + size, carry_);
    size = room_;
    piece.more = true;
  }
  piece.size = size;
  return piece;
}

// The literals whose codes are whole in the bits ISA-L holds at the end of the block's input,
// which zlib writes with this block: those not put with an earlier block go to `out`, and all
// of them are what ISA-L will give again.
size_t TQPIsalStream::HeldLiterals(uint8_t* out) {
  const inflate_state& s = state_->inflate;
  if (s.block_state != ISAL_BLOCK_CODED) return 0;
  uint8_t held[kMaxHeld];
  size_t count = 0;
  int used = 0, length = 0;
  const uint32_t* const lookup = s.lit_huff_code.short_code_lookup;
  while (count < kMaxHeld && LeadingLiteral(lookup, s.read_in >> used, s.read_in_length - used, held[count], length)) {
    used += length;
    ++count;
  }
  // Literals still to be repeated from an earlier block (one whose input ended before ISA-L
  // gave them again) are among them.
  if (count <= repeats_) return 0;
  std::copy(held + repeats_, held + count, out);
  const size_t fresh = count - repeats_;
  std::copy(held, held + count, repeat_);
  repeats_ = count;
  return fresh;
}

#else

void TQPIsalStream::Begin(uint64_t) {}

void TQPIsalStream::StartBlock(const uint8_t*, size_t) {}

TQPIsalStream::Piece TQPIsalStream::Next() {
  Piece piece;
  piece.failed = true;
  return piece;
}

#endif
