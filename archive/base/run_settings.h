// TQPRunSettings: how an extraction or test run may use the machine. The engine reads no
// environment; a program that wants these adjustable (the command-line tool does) sets them on
// the component before a run. Nothing here changes what a run produces: the events, files and
// results are the same for every setting, only where and how fast the decoding happens.
#pragma once

#include <cstdint>
#include <optional>

// Which inflaters decode the deflated items.
enum class TQPInflaterChoice : uint8_t {
  // libdeflate where the build has it and the item fits whole, else ISA-L's streaming inflate
  // where the build has it, else zlib's (item_decoder.h)
  Auto,
  Zlib,  // zlib's streaming inflate for every item
};

struct TQPRunSettings {
  // Threads that decode items ahead of the loop; unset: one per further processor. 0 keeps every
  // item on the loop's thread. The engine caps it.
  std::optional<unsigned> Workers;
  TQPInflaterChoice Inflater = TQPInflaterChoice::Auto;
};
