// What an entry of the directory is: a file, a folder, or an entry that contradicts itself.
// Reading the directory, correcting offsets, the overlap check, the search, extraction and
// testing all ask this one judgement, so none of them can take an item for a folder that
// another treats as a file.
#pragma once

#include <cstdint>

struct TDirItem;

enum class TQPItemKind : uint8_t {
  File,
  Folder,
  // The folder bit alone, on an entry that carries data its writer does not call a file's:
  // neither kind can be trusted, and passing it over as a folder would hide its data. Or a
  // streamed entry whose sizes the rebuild never found: its data cannot be told.
  Damaged,
};


// A name that ends in a separator is a folder. So is an entry whose folder attribute (0x10)
// is set and which holds no data, unless a Unix writer's mode calls it a regular file (some
// fill the DOS byte with noise); with data and no such mode it is damaged. An entry of unknown
// sizes is damaged too, unless its name makes it a folder.
[[nodiscard]] TQPItemKind QPItemKindOf(const TDirItem& item);

// Why a damaged entry fails (native error 8) when it is extracted or tested.
[[nodiscard]] const char16_t* QPDamagedCause(const TDirItem& item);

// The attributes the search's attribute filter judges: the stored ones, without the folder
// bit on an entry that is no folder.
[[nodiscard]] uint32_t QPSearchAttributesOf(const TDirItem& item);
