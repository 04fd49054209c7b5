#include "model/elements/attached_elements.h"

#include <cmath>

#include "geom/intersect.h"
#include "geom/position.h"
#include "model/core/check_error_list.h"

namespace mxt::MXTAttachedEDOs {

namespace {

constexpr double kMinCeilingArea = 4;
constexpr double kMinPolygonMeasure = 20;

bool Has(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

}  // namespace

std::vector<geom::THVNMultiPolygon2d> CeilingOutlines(const geom::THVNMultiPolygon2d& slab,
                                                      const geom::THVNMultiPolygon2d& room) {
  std::vector<geom::THVNMultiPolygon2d> outlines;
  bool ok = true;
  geom::THVNMultiPolygon2d overlap =
      geom::THVNIntersectFunc2d::IntPolygon(slab, room, nullptr, geom::kTolerance, &ok);
  if (!ok) return outlines;
  double area = 0;
  std::vector<geom::THVNPolygon2d> outers, holes;
  for (int i = 0; i < overlap.GetCount(); ++i) {
    geom::THVNPolygon2d polygon = overlap.GetItems(i);
    area += polygon.Area();
    polygon.Normalize();
    if (polygon.Count() < 3 || std::fabs(polygon.Area()) < kMinPolygonMeasure) continue;
    (polygon.IsClockwise() ? holes : outers).push_back(std::move(polygon));
  }
  if (std::fabs(area) <= kMinCeilingArea) return outlines;
  for (const auto& outer : outers) {
    geom::THVNMultiPolygon2d outline;
    outline.Add(outer);
    for (const auto& hole : holes) {
      const auto at = geom::THVNPositionFunc2d::PolyPolyPosition(hole, outer);
      if (at == geom::TPolyPosition::Inside || at == geom::TPolyPosition::InsideTouching)
        outline.Add(hole);
    }
    outlines.push_back(std::move(outline));
  }
  return outlines;
}

void ThinRejectedMessages(TMXTCheckEDOErrList& errors, int firstOwn, bool fewEdges) {
  const int last = errors.Count() - 1;
  if (last < firstOwn || last < 0) return;
  const std::string text = errors.GetMessage(last);
  if (Has(text, "虚墙")) return;
  if (fewEdges && (Has(text, "不能与") || Has(text, "重叠布置"))) return;
  errors.Delete(last);
}

void DropSkirtingOverlapMessages(TMXTCheckEDOErrList& errors, int firstOwn) {
  for (int i = errors.Count() - 1; i >= std::max(firstOwn, 0); --i) {
    const std::string text = errors.GetMessage(i);
    if (Has(text, "不能与") && Has(text, "重叠布置") && Has(text, "踢脚")) errors.Delete(i);
  }
}

}  // namespace mxt::MXTAttachedEDOs
