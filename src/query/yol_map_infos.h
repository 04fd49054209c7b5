#pragma once

// Where each node of a parsed script stood in the script text.
//
// Positions are 1-based byte positions in the UTF-8 script text, the tokenizer's positions
// (platform/text_parser.h): a Chinese character before a name moves it by three, not one. A
// parse records them; the checks that run later on the finished tree read them back so every
// error names its exact place. Without a map nothing is recorded and every read gives 0.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/hash.h"

namespace query {

class TYOLObject;

// The positions of one node: its own, and named parts of it ("TableName", "AliasName", ...),
// whose names compare without regard to case.
class TYOLMapInfo {
 public:
  virtual ~TYOLMapInfo() = default;

  // Without a name the node's own position; a named part's position, 0 when not recorded.
  virtual int GetPosition(std::string_view name = {}) const;
  virtual void SetPosition(std::string_view name, int position);

 private:
  int FPosition = 0;
  // Made on the first named entry: most nodes record only their own position.
  std::unique_ptr<base::TStrKeyHash<int>> FNamedPositions;
};

// The map of one parse. It does not own the tree, nor the tree the map; it must outlive the
// checks that read it. Entries are keyed by the node's serial id rather than its address, so a
// node freed during a parse can never lend its positions to a later node at the same address.
class TYOLMapInfos {
 public:
  // Drops an earlier info of the node and gives it a fresh one at position 0.
  TYOLMapInfo& Register(const TYOLObject& object);
  TYOLMapInfo* Find(const TYOLObject& object) const;
  void Remove(const TYOLObject& object);
  void ClearAll();
  int Count() const { return static_cast<int>(FInfos.size()); }

 private:
  std::unordered_map<std::uint64_t, std::unique_ptr<TYOLMapInfo>> FInfos;
};

// One statement's span in a script: StartPos is its first character, EndPos where its
// terminating semicolon (or the end of a comment) lies; both 1-based.
struct TYOLLineScope {
  int StartPos = 0;
  int EndPos = 0;
};

}  // namespace query
