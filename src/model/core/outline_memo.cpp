#include "model/core/outline_memo.h"

#include <bit>
#include <cstdint>

#include "geom/polygon.h"

namespace mxt {

namespace {

thread_local TMXTOutlineMemo* gCurrentMemo = nullptr;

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
  TEntry& entry = FEntries[key];
  entry.Inputs = std::move(inputs);
  entry.Failed = merged == nullptr;
  entry.Merged = merged ? merged->Clone() : nullptr;
}

}  // namespace mxt
