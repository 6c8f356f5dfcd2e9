// The proof that a written archive reads as the self-extractor will read it: the engine opens
// the file (behind the stub, when there is one) and tests every item.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Throws std::runtime_error with the reason when the engine does not find `items` items or one
// of them fails its test.
void CheckWrittenArchive(const std::u16string& path, size_t items, const std::optional<std::string>& password);
