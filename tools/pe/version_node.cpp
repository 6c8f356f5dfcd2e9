// Reading and writing version-resource nodes: a node is its length, its value's length, its
// type, its key (zero-terminated UTF-16), padding to four bytes, its value, then its children,
// each starting on four bytes.
#include "tools/pe/version_node.h"

namespace {

// The root reads at depth 0, so a node more than four levels below it is rejected, which also
// bounds the recursion.
constexpr int kMaxDepth = 4;

VersionNode ReadAt(const Bytes& data, size_t at, size_t end, int depth) {
  if (depth > kMaxDepth) throw EPeFormat("the version resource nests too deep");
  const uint16_t length = Get16(data, at, "a version node");
  // The length includes the six header bytes, so less than 6 cannot hold them; comparing with `end
  // - at` keeps a child inside its parent.
  if (length < 6 || length > end - at) throw EPeFormat("a version node's length runs past its block");
  const size_t nodeEnd = at + length;
  const uint16_t valueLength = Get16(data, at + 2);
  VersionNode node;
  node.Type = Get16(data, at + 4);
  size_t p = at + 6;
  for (;; p += 2) {
    if (p + 2 > nodeEnd) throw EPeFormat("a version node's key has no end");
    const char16_t c = Get16(data, p);
    if (c == 0) break;
    node.Key += c;
  }
  // Skips the key's zero, then pads to four bytes counted from the start of `data`.
  p = AlignUp(p + 2, 4);
  // Text values count UTF-16 units: "1.0" with its zero has valueLength 4 and takes 8 bytes.
  const size_t valueBytes = node.Type == 1 ? 2u * valueLength : valueLength;
  if (p > nodeEnd || valueBytes > nodeEnd - p) throw EPeFormat("a version node's value runs past the node");
  node.Value.assign(data.begin() + p, data.begin() + p + valueBytes);
  for (p = AlignUp(p + valueBytes, 4); p < nodeEnd; p = AlignUp(p, 4)) {
    // Some writers count the padding behind the last child into the node.
    if (nodeEnd - p < 6 || Get16(data, p) == 0) break;
    node.Children.push_back(ReadAt(data, p, nodeEnd, depth + 1));
    // The child's own length moves p past it; the loop header then aligns p for the next child.
    p += Get16(data, p);
  }
  return node;
}

}  // namespace

VersionNode* VersionNode::Child(const std::u16string& key) {
  for (VersionNode& child : Children)
    if (child.Key == key) return &child;
  return nullptr;
}

VersionNode ReadVersionNode(const Bytes& data) { return ReadAt(data, 0, data.size(), 0); }

Bytes WriteVersionNode(const VersionNode& node) {
  Bytes out;
  // Placeholder for the node's length, patched at the end once the children are written.
  Append16(out, 0);
  // The inverse of the reader's rule: a type 1 value of 8 bytes is written as 4 units.
  Append16(out, static_cast<uint16_t>(node.Type == 1 ? node.Value.size() / 2 : node.Value.size()));
  Append16(out, node.Type);
  for (char16_t c : node.Key) Append16(out, c);
  Append16(out, 0);
  PadTo(out, 4);
  out.insert(out.end(), node.Value.begin(), node.Value.end());
  for (const VersionNode& child : node.Children) {
    PadTo(out, 4);
    const Bytes bytes = WriteVersionNode(child);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // Lengths are 16-bit fields, checked at every level as the nested nodes are written.
  if (out.size() > 0xFFFF) throw EPeFormat("the version resource grows past 64 KB");
  Put16(out, 0, static_cast<uint16_t>(out.size()));
  return out;
}

Bytes TextValue(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) Append16(out, c);
  Append16(out, 0);
  return out;
}
