// The structure-aware mutations of the fuzz targets' archives: each changes the parsed records
// (zip_records.h) in one way, and MutateArchive drives them for LLVMFuzzerCustomMutator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "zip_records.h"

namespace zipmodel {

enum class Mutation {
  kFieldValue,   // a numeric field of a fixed part takes a value that matters to readers
  kFlags,        // a flag bit of a local or central header flips
  kMethod,       // an item's compression method changes
  kName,         // an item's name bytes change (separators, dots, drive letters, high bytes)
  kExtraField,   // an extra field is added (ZIP64, AES, Unicode name), dropped or changed
  kReorder,      // two records of one kind swap places
  kDuplicate,    // a record is repeated
  kDrop,         // a record goes
  kZip64,        // an item's sizes and offset move into a ZIP64 field, or ZIP64 end records appear
  kData,         // the bytes of an item's data or of raw bytes change (by the byte mutator)
  kCount
};

using Random = std::minstd_rand;
// libFuzzer's byte mutator, or a stand-in: mutates data[0, size) within max bytes, returns the new size.
using ByteMutator = size_t (*)(uint8_t* data, size_t size, size_t max);

// Applies `m` to `records`; false when they offer nothing to apply it to.
bool Mutate(std::vector<Record>& records, Mutation m, Random& random, ByteMutator bytes);

// The custom mutator: the first `prefix` bytes of the input are the target's options (bits
// flipped now and then), the rest an archive. It is parsed, given one to three mutations and
// written back consistent or not by the lowest bit of `seed`; a fifth of the calls, and
// inputs with no records, get byte mutations only. Returns the new size (at most `max`).
size_t MutateArchive(uint8_t* data, size_t size, size_t max, unsigned seed, size_t prefix, ByteMutator bytes);

}  // namespace zipmodel
