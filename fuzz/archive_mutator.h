// QP_FUZZ_ARCHIVE_MUTATOR(prefix): gives a fuzz target whose input is `prefix` option bytes
// and then an archive the structure-aware mutator of fuzz/zipmodel/, with libFuzzer's own
// byte mutations as its fallback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/zipmodel/zip_mutations.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max);

#define QP_FUZZ_ARCHIVE_MUTATOR(prefix)                                                              \
  extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max, unsigned seed) { \
    return zipmodel::MutateArchive(data, size, max, seed, (prefix), LLVMFuzzerMutate);               \
  }
