#pragma once

// What an element keeps of its searches while a long piece of work asks them again and again
// (the attachments of a room of many edges): its connected group, once it has been found.
// The work that creates it sets it on the element (TMXTElementDrawObj::SetCacheData) and frees
// it afterwards; the list does not own its elements.

#include <vector>

namespace mxt {

class TMXTElementDrawObj;

class TMXTModelEdoCacheData {
 public:
  std::vector<TMXTElementDrawObj*> RelatedEDOs;
  bool Filled = false;
  bool WallGroup = false;  // the group searched for: walls together with wall-like elements
};

}  // namespace mxt
