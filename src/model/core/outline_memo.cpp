/*
 * Remembers merged outlines and notes what each shape's outline was made from, for as long as a
 * scope is open on the thread. The outermost TScope owns the memo and Current hands it out. For
 * unions, callers try Find and, when nothing is found, merge and call Keep. For shapes,
 * ShapeOutlineHolds tests a note that ShapeOutlineMade wrote earlier. Both ways rest on exact bit
 * comparison, so a doubtful match costs a recomputation, not a wrong outline.
 */
#include "model/core/outline_memo.h"

#include <bit>
#include <cstdint>

#include "geom/polygon.h"

namespace mxt {

namespace {

thread_local TMXTOutlineMemo* gCurrentMemo = nullptr;

// Bits differ where == would not: 0.0 and -0.0 count as different, while a NaN equals itself when
// its bits are the same.
bool SameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameVertex(const geom::THVNVertex2d& a, const geom::THVNVertex2d& b) {
  return a.Kind == b.Kind && a.ArcType == b.ArcType && SameDouble(a.Pt.X, b.Pt.X) &&
         SameDouble(a.Pt.Y, b.Pt.Y) && SameDouble(a.Radius, b.Radius) &&
         SameDouble(a.Radius2, b.Radius2);
}

}  // namespace

TMXTOutlineMemo::TScope::TScope() {
  // An inner scope leaves FOwn empty, which tells its destructor to leave the outer memo current.
  if (gCurrentMemo) return;
  FOwn = std::make_unique<TMXTOutlineMemo>();
  gCurrentMemo = FOwn.get();
}

TMXTOutlineMemo::TScope::~TScope() {
  if (FOwn) gCurrentMemo = nullptr;
}

TMXTOutlineMemo* TMXTOutlineMemo::Current() {
  return gCurrentMemo;
}

// Order counts: the same ring started at another vertex compares as different.
bool TMXTOutlineMemo::SameBits(const geom::THVNMultiPolygon2d& a,
                               const geom::THVNMultiPolygon2d& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (int i = 0; i < a.GetCount(); ++i) {
    const auto& va = a.GetItems(i).Vertices();
    const auto& vb = b.GetItems(i).Vertices();
    if (va.size() != vb.size()) return false;
    for (std::size_t k = 0; k < va.size(); ++k)
      if (!SameVertex(va[k], vb[k])) return false;
  }
  return true;
}

TMXTOutlineMemo::TOutline TMXTOutlineMemo::Find(const void* key,
                                                const std::vector<TOutline>& inputs,
                                                bool& found) const {
  // A null answer alone is ambiguous: with found false the caller must merge, with found true the
  // merge is known to fail.
  found = false;
  const auto it = FEntries.find(key);
  if (it == FEntries.end()) return nullptr;
  const TEntry& entry = it->second;
  if (entry.Inputs.size() != inputs.size()) return nullptr;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (!SameBits(*entry.Inputs[i], *inputs[i])) return nullptr;
  found = true;
  return entry.Failed ? nullptr : entry.Merged->Clone();
}

void TMXTOutlineMemo::Keep(const void* key, std::vector<TOutline> inputs,
                           const geom::THVNMultiPolygon2d* merged) {
  // Each key has one entry, so new inputs overwrite the former ones and their union.
  TEntry& entry = FEntries[key];
  entry.Inputs = std::move(inputs);
  entry.Failed = merged == nullptr;
  entry.Merged = merged ? merged->Clone() : nullptr;
}

bool TMXTOutlineMemo::ShapeOutlineHolds(const void* shape, const geom::THVNMultiPolygon2d* outline,
                                        const geom::THVNMultiPolygon2d* section,
                                        std::span<const double> values) const {
  const auto it = FShapes.find(shape);
  if (it == FShapes.end()) return false;
  const TShapeNote& note = it->second;
  if (!outline || note.Outline != outline || note.Section != section || note.Count != values.size())
    return false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
    // With eight values in place, value 7 is in Bits[7] and value 8 in More[0].
    const std::uint64_t kept =
        i < TShapeNote::kInPlace ? note.Bits[i] : note.More[i - TShapeNote::kInPlace];
    if (bits != kept) return false;
  }
  if (!section) return true;
  const auto seen = FSections.find(section);
  // Equal vertices are not enough. If a note was made at stamp 1 and the section was then noted
  // changed, its copy is new and its stamp 2: SameBits passes, but the old note must fail.
  return seen != FSections.end() && seen->second.Stamp == note.SectionStamp &&
         SameBits(*section, *seen->second.Copy);
}

void TMXTOutlineMemo::ShapeOutlineMade(const void* shape, const geom::THVNMultiPolygon2d* outline,
                                       const geom::THVNMultiPolygon2d* section,
                                       std::span<const double> values) {
  // The old note has to go too, or it could later vouch for an outline it does not describe.
  if (!outline || values.size() > kShapeValues) {
    ForgetShape(shape);
    return;
  }
  std::uint32_t stamp = 0;
  if (section) {
    // A new entry has no copy, so its stamp goes from 0 to 1 at once; 0 is left to notes without a
    // section.
    TSection& seen = FSections[section];
    // A section found changed (or another object at the address of one seen before) gets a
    // new stamp: notes made with its former vertices no longer hold.
    if (!seen.Copy || !SameBits(*section, *seen.Copy)) {
      seen.Copy = section->Clone();
      ++seen.Stamp;
    }
    stamp = seen.Stamp;
  }
  TShapeNote& note = FShapes[shape];
  note.Outline = outline;
  note.Section = section;
  note.SectionStamp = stamp;
  note.Count = static_cast<std::uint32_t>(values.size());
  if (values.size() > TShapeNote::kInPlace) {
    // The buffer is sized for the largest count, 20 - 8 = 12 further values, so it can be reused
    // whatever the next count is.
    if (!note.More)
      note.More = std::make_unique<std::uint64_t[]>(kShapeValues - TShapeNote::kInPlace);
  } else {
    note.More.reset();
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
    if (i < TShapeNote::kInPlace)
      note.Bits[i] = bits;
    else
      note.More[i - TShapeNote::kInPlace] = bits;
  }
}

void TMXTOutlineMemo::ForgetShape(const void* shape) {
  FShapes.erase(shape);
}

}  // namespace mxt
