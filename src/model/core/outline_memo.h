#pragma once

// Merged outlines remembered while a container loads its elements.
//
// A complex element's outline is the union of its units' outlines; the load asks for it
// many times (the element's own elevation point, then every neighbour whose elevation
// searches below or above it) and each union runs the polygon clipper again. While a load
// runs on a thread, the union computed for a set of unit outlines is kept and handed out
// again for exactly the same outlines, compared bit for bit: the union is a function of
// them alone, so the kept one is the one a fresh merge would give. Any other outlines
// merge afresh. Nothing is kept outside a load, nor for another thread.

#include <memory>
#include <unordered_map>
#include <vector>

namespace geom {
class THVNMultiPolygon2d;
}

namespace mxt {

class TMXTOutlineMemo {
 public:
  using TOutline = std::unique_ptr<geom::THVNMultiPolygon2d>;

  // Makes a memo current on this thread for its lifetime (an inner scope keeps the outer
  // memo).
  class TScope {
   public:
    TScope();
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    std::unique_ptr<TMXTOutlineMemo> FOwn;
  };

  // The memo of this thread's running load; nil outside one.
  static TMXTOutlineMemo* Current();

  // The union kept for the key's last inputs when `inputs` equals them bit for bit: found
  // is set and the answer is a copy of the union (nil when the merge had failed).
  TOutline Find(const void* key, const std::vector<TOutline>& inputs, bool& found) const;
  // Keeps the union (nil: the merge failed) of these inputs for the key.
  void Keep(const void* key, std::vector<TOutline> inputs, const geom::THVNMultiPolygon2d* merged);

  // Whether two outlines are the same bit for bit (vertex kinds, arcs and coordinates).
  static bool SameBits(const geom::THVNMultiPolygon2d& a, const geom::THVNMultiPolygon2d& b);

 private:
  struct TEntry {
    std::vector<TOutline> Inputs;
    TOutline Merged;
    bool Failed = false;
  };
  std::unordered_map<const void*, TEntry> FEntries;
};

}  // namespace mxt
