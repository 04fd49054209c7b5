#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/core/snap_provider_intf.h"

namespace geom {
class THVNCustomLine2d;
class THVNMultiPolygon2d;
class THVNPolygon2d;
class THVNVector2d;
}  // namespace geom

namespace mxt {

class TCustomAxisEDO;

// End, mid, centre, foot, vertex and intersection points of the elements near the cursor. All
// distances are plan distances; a snap point takes the cursor's z. The model's CAD pictures
// (raster drawings the cursor may snap into) are not read: the takeoff projects carry none yet.
class TMXTSnapEDOPointProvider : public IMXTSnapEDOPointProvider {
 public:
  static constexpr int kDefaultHighlightRange = 2000;

  TMXTSnapEDOPointProvider();
  ~TMXTSnapEDOPointProvider() override;

  geom::THVNPoint3d GetBasePoint() const override { return FBasePoint; }
  const TMXTSnapEDOPointDynArray& GetPoints() const override { return FPoints; }
  const TMXTSnapEDOPointDynArray& GetCursorFeet() const override { return FCursorFeet; }
  const TMXTSnapEDOPointDynArray& GetIntersections() const override { return FIntersections; }
  TMXTSnapKinds GetSnapKinds() const override { return FSnapKinds; }
  bool IsEnabled() const override { return FEnabled && FSnapKinds != 0; }
  bool IsExplicitEnabled() const override { return FExplicitEnabled && FSnapKinds != 0; }
  int GetHighlightRange() const override { return FHighlightRange; }
  std::uint32_t GetMarkerColor() const override { return FMarkerColor; }
  bool GetIntersectEnabled() const override { return FIntersectEnabled; }
  bool GetUserFlag() const override { return FUserFlag; }
  void SetUserFlag(bool value) override { FUserFlag = value; }
  void SetHighlightRange(int value) override;
  void SetSnapKinds(TMXTSnapKinds value) override { FSnapKinds = value; }
  void SetBasePoint(const geom::THVNPoint3d& pt) override;
  void SetEnabled(bool value) override;
  void SetExplicitEnabled(bool value) override;
  void SetOnAdjust(TMXTSnapAdjustHandler handler) override { FOnAdjust = std::move(handler); }
  void SetIntersectEnabled(bool value) override;
  void UpdateCandidates(const std::vector<TMXTElementDrawObj*>& list,
                        const geom::THVNPoint3d& cursor) override;
  void SetCandidates(const std::vector<TMXTElementDrawObj*>& list) override;
  void AddCandidate(TMXTElementDrawObj* edo) override;
  bool FindSnapPoint(const geom::THVNPoint3d& cursor, geom::THVNPoint3d& snapPt,
                     double pickDistance, geom::THVNPoint3d& adjustedPt, int& n,
                     std::int64_t& m) override;
  void Clear(bool resetBase, bool resetKinds) override;
  void RefreshCandidates() override;

  bool IsActive() const { return FEnabled || FExplicitEnabled || FIntersectEnabled; }
  bool HasBasePoint() const { return FHasBasePoint; }
  void SetOnHighlight(TMXTSnapHighlightHandler handler) { FOnHighlight = std::move(handler); }
  // Red markers over a yellowish element (a positive colour with red and green above 204 and
  // blue below 25.5), else yellow.
  void SetBackColor(std::int64_t colour);

 private:
  void AddPoint(const geom::THVNPoint3d& pt, std::uint8_t kind);
  void AddPoint2d(const geom::THVNVector2d& pt, std::uint8_t kind, double z);
  void AddShapeCandidate(TMXTElementDrawObj* edo);
  void AddAxisCandidate(TMXTElementDrawObj* edo);
  void AddOutlinePoints(const geom::THVNMultiPolygon2d& outline, int kind, double z);
  void AddCurvePoints(const geom::THVNCustomLine2d& curve, int kind, double z, bool ends);
  void AddFeet(const geom::THVNCustomLine2d& curve, double z);
  void BuildIntersections(const std::vector<TMXTElementDrawObj*>& list);
  void BuildCursorFeet(const geom::THVNPoint3d& cursor);
  void HighlightNearest(const geom::THVNPoint3d& cursor);

  TMXTSnapAdjustHandler FOnAdjust;
  bool FEnabled = false;
  bool FExplicitEnabled = false;
  bool FIntersectEnabled = false;
  bool FUserFlag = false;
  std::vector<TMXTElementDrawObj*> FShapeCandidates;
  std::vector<TMXTElementDrawObj*> FAxisCandidates;
  TMXTSnapEDOPointDynArray FPoints;
  TMXTSnapEDOPointDynArray FCursorFeet;
  TMXTSnapEDOPointDynArray FIntersections;
  geom::THVNPoint3d FBasePoint;
  bool FHasBasePoint = false;
  int FHighlightRange = kDefaultHighlightRange;
  TMXTSnapKinds FSnapKinds = 0;
  std::uint32_t FMarkerColor = kSnapMarkerYellow;
  TMXTSnapHighlightHandler FOnHighlight;
  std::unordered_set<std::string> FCentreKeys;
  std::unordered_set<std::string> FFootKeys;
};

// The plan curve of an element: an axis's full curve, a line shape's axis; nil for others.
const geom::THVNCustomLine2d* SnapAxisCurve(const TMXTElementDrawObj& edo);

}  // namespace mxt
