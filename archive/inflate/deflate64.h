// TQPDeflate64Decoder: decodes the Deflate64 data of one item (method 9): deflate with a
// 64 KiB window, length code 285 meaning 3 plus 16 extra bits (up to 65538 bytes), and the
// distance codes 30 and 31 (up to 65536 bytes back). zlib reads deflate only, so the engine
// decodes this itself. The decoder pulls compressed bytes from its input, piece by piece, and
// pushes output in chunks of about 1 MiB; it never needs the whole item in memory. It owns its
// window and output buffer for one Decode; input and output are borrowed for that call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class IQPDeflate64Input {
 public:
  virtual ~IQPDeflate64Input() = default;
  // The next piece of compressed bytes (valid until the next call); false when there is none.
  [[nodiscard]] virtual bool Pull(const uint8_t*& data, size_t& size) = 0;
};

class IQPDeflate64Output {
 public:
  virtual ~IQPDeflate64Output() = default;
  // Takes decoded bytes; false when the decoding is to stop.
  [[nodiscard]] virtual bool Put(const uint8_t* data, size_t size) = 0;
};

enum class [[nodiscard]] TQPDeflate64Status {
  Done,       // the final block ended
  Truncated,  // the input ended inside the stream
  Damaged,    // a block type, code table, length, symbol or distance that cannot be
  Stopped,    // the output said stop
};

class TQPDeflate64Decoder {
 public:
  static constexpr size_t kWindow = 65536;
  static constexpr size_t kMaxMatch = 65538;
  // Output handed over per Put, at most.
  static constexpr size_t kChunk = 1 << 20;

  TQPDeflate64Decoder();
  ~TQPDeflate64Decoder();
  TQPDeflate64Decoder(const TQPDeflate64Decoder&) = delete;
  TQPDeflate64Decoder& operator=(const TQPDeflate64Decoder&) = delete;

  TQPDeflate64Status Decode(IQPDeflate64Input& input, IQPDeflate64Output& output);

 private:
  struct State;

  std::unique_ptr<State> state_;
};
