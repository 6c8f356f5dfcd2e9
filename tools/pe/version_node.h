// The nodes of a version resource (VS_VERSIONINFO and the blocks below it): each a key, a
// value (text or bytes) and children, read from and written to the resource's layout of
// lengths and four-byte alignment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe/byte_io.h"

struct VersionNode {
  std::u16string Key;
  uint16_t Type = 0;  // 1: the value is text, counted in UTF-16 units with its terminating zero
  Bytes Value;
  std::vector<VersionNode> Children;

  VersionNode* Child(const std::u16string& key);
};

// Throws EPeFormat for lengths that run past their parent or a nesting deeper than a version
// resource has.
VersionNode ReadVersionNode(const Bytes& data);
Bytes WriteVersionNode(const VersionNode& node);

// The value of a text node: `text` and its terminating zero.
Bytes TextValue(const std::u16string& text);
