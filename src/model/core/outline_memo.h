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
//
// A plain shape's outline (a line's band, a section placed at its point) is made afresh on
// every ask as well, several times for each element of a load (its box, its neighbours'
// elevation searches) from inputs that have not changed since. While a load runs, the memo
// notes what each shape's kept outline was made from; the shape keeps that outline as long
// as the same inputs come again, bit for bit, and its section object is the same one with the
// same vertices. A shape that goes away is forgotten, so that no other shape made at its
// address inherits its note.

#include <cstdint>
#include <memory>
#include <span>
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

  // The most numbers a shape's outline is made from (besides its section).
  static constexpr std::size_t kShapeValues = 20;
  // Whether `outline`, the outline `shape` keeps, was noted for it (ShapeOutlineMade) from
  // the same values, bit for bit, and the same section object (nil for none) with the same
  // vertices as then.
  bool ShapeOutlineHolds(const void* shape, const geom::THVNMultiPolygon2d* outline,
                         const geom::THVNMultiPolygon2d* section,
                         std::span<const double> values) const;
  // Notes that `shape` now keeps `outline`, made from these values and section; more than
  // kShapeValues values are not noted (the shape then makes its outline every time).
  void ShapeOutlineMade(const void* shape, const geom::THVNMultiPolygon2d* outline,
                        const geom::THVNMultiPolygon2d* section, std::span<const double> values);
  // Drops the note of a shape whose outline was made otherwise, or that goes away.
  void ForgetShape(const void* shape);
  // Room for the notes of this many shapes, made once rather than by rehashing as they come.
  void ReserveShapes(std::size_t count) { FShapes.reserve(count); }

 private:
  struct TEntry {
    std::vector<TOutline> Inputs;
    TOutline Merged;
    bool Failed = false;
  };
  std::unordered_map<const void*, TEntry> FEntries;

  // The vertices a section object had when last seen, and a stamp that changes whenever they
  // were found changed: a note made before holds only with its own stamp.
  struct TSection {
    std::unique_ptr<geom::THVNMultiPolygon2d> Copy;
    std::uint32_t Stamp = 0;
  };
  std::unordered_map<const geom::THVNMultiPolygon2d*, TSection> FSections;

  struct TShapeNote {
    const geom::THVNMultiPolygon2d* Outline = nullptr;
    const geom::THVNMultiPolygon2d* Section = nullptr;
    std::uint32_t SectionStamp = 0;
    std::uint32_t Count = 0;
    // The first values in place (enough for a straight line or a placed section); an arc's
    // further ones beside.
    static constexpr std::size_t kInPlace = 8;
    std::uint64_t Bits[kInPlace] = {};
    std::unique_ptr<std::uint64_t[]> More;
  };
  std::unordered_map<const void*, TShapeNote> FShapes;
};

}  // namespace mxt
