#pragma once

// The line shape: the plan shape of linear elements (walls, beams, strip foundations,
// lintels, eaves). Its geometry is an axis, a straight line or an arc; everything across and
// above it comes from the element's properties (each 0 without property values):
//   "Width"        the width of the band
//   "AxisOffset"   distance from the axis to the left edge line, so the band runs from
//                  -AxisOffset (left) to Width - AxisOffset (right) across the axis
//   "StartPtTopElev", "StartPtBottomElev", "EndPtTopElev", "EndPtBottomElev"
// Elevations between the ends follow the axis linearly. The shape may carry an arch record
// (arched openings and lintels) and haunch records (beams), and owns a line-shape info, the
// object through which the line calculators see the element as a line.
//
// The arc kind byte is 0 exactly when the axis is straight, else the arc's kind (1..4).
//
// Record (after the class-name header "TMXTLineShape"), little-endian:
//   version tag   4     u32 0xABCD0002 (absent in version-0 records; 0xABCD0001 in version 1)
//   curve kind    1     u8: 0 a straight axis, any other value an arc
//   axis          32/41 the plane geometry's line or arc stream
//   arch          4     i32 flag (version 1 and later); when it is 1, 12 further i32 follow
//                       (the 13 words of the arch record, flag included)
//   haunches      4     i32 n (version 2), then n haunch records of 17 bytes
//                       (u8, i32, i32, f64)
// Writers always write version 2. Reading raises base::EReadError for a record that ends
// early or counts more haunches than bytes remain.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "model/core/element_types.h"
#include "model/core/shape_intf.h"
#include "model/core/shape_kinds.h"
#include "model/geometry/shape_common.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

class TMXTLineShape;

// The element as a line, for the line calculators.
class IMXTLineEdoInfo {
 public:
  virtual ~IMXTLineEdoInfo() = default;
  // Id of the element's drawn-object row, -1 without property values.
  virtual std::int32_t GetEDOID() const = 0;
  virtual const geom::THVNCustomLine2d* GetLine() const = 0;
  virtual double GetWidth() const = 0;
  virtual double GetAxisOffset() const = 0;
  // The element is an eave (type 64).
  virtual bool IsEave() const = 0;
  // A second width and axis offset the calculators may be asked to use; 0 for line shapes.
  virtual double GetAltWidth() const { return 0; }
  virtual double GetAltAxisOffset() const { return 0; }
  virtual TMXTLineShape* GetLineShape() const = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const = 0;
  // The line elements of the given types that touch this one in plan and in height.
  virtual std::vector<IMXTLineEdoInfo*> GetConnectedInfos(
      const TMXTElementTypeSet& types) const = 0;
};

// What the line calculators ask about the lines joined at each end of an element.
class IMXTLineEdoInfoProvider {
 public:
  virtual ~IMXTLineEdoInfoProvider() = default;
  virtual std::vector<IMXTLineEdoInfo*> GetConnectedAtStart() = 0;
  virtual std::vector<IMXTLineEdoInfo*> GetConnectedAtEnd() = 0;
  // A second pair of lists some callers ask for instead; empty here.
  virtual std::vector<IMXTLineEdoInfo*> GetAltConnectedAtStart() { return {}; }
  virtual std::vector<IMXTLineEdoInfo*> GetAltConnectedAtEnd() { return {}; }
};

// The line-shape info. Whatever the line calculators cache in it is stale once Dirty is set;
// the shape sets it on every change and when the element reports a change of line data.
// The connection search is kept as element ids and looked up on each use, so that a
// neighbour that went since is left out rather than reached through a stale pointer.
class TMXTLineShapeInfo : public IMXTLineEdoInfo, public IMXTLineEdoInfoProvider {
 public:
  explicit TMXTLineShapeInfo(TMXTLineShape* lineShape) : FLineShape(lineShape) {}
  ~TMXTLineShapeInfo() override;

  void SetPropValues(std::shared_ptr<IPropValues> propValues) {
    FPropValues = std::move(propValues);
  }
  const std::shared_ptr<IPropValues>& GetPropValues() const { return FPropValues; }
  bool IsDirty() const { return FDirty; }
  void SetDirty(bool dirty) { FDirty = dirty; }
  void Reset();
  // Copies Dirty, the midlines and the connection cache.
  void Assign(const TMXTLineShapeInfo& other);

  std::int32_t GetEDOID() const override;
  const geom::THVNCustomLine2d* GetLine() const override;
  double GetWidth() const override;
  double GetAxisOffset() const override;
  bool IsEave() const override;
  TMXTLineShape* GetLineShape() const override { return FLineShape; }
  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override;
  std::vector<IMXTLineEdoInfo*> GetConnectedInfos(const TMXTElementTypeSet& types) const override;

  // The eaves (type 64) joined at the start or at the end of this line.
  std::vector<IMXTLineEdoInfo*> GetConnectedAtStart() override;
  std::vector<IMXTLineEdoInfo*> GetConnectedAtEnd() override;

  // An eave's centre line and its two edge lines cut at its joins, worked out when Dirty is
  // set; other elements keep what they had (nil at first). Owned by the info.
  const geom::THVNCustomLine2d* GetMidlineResult();
  const geom::THVNCustomLine2d* GetMidlineA();
  const geom::THVNCustomLine2d* GetMidlineB();

 private:
  void ComputeMidlines();

  TMXTLineShape* FLineShape;
  std::shared_ptr<IPropValues> FPropValues;
  bool FDirty = true;
  mutable bool FConnectedKnown = false;
  mutable TMXTElementTypeSet FConnectedTypes;
  mutable std::vector<std::int32_t> FConnectedIDs;
  std::unique_ptr<geom::THVNCustomLine2d> FMidlineResult;
  std::unique_ptr<geom::THVNCustomLine2d> FMidlineA;
  std::unique_ptr<geom::THVNCustomLine2d> FMidlineB;
};

// Builds the side-view section of an arch record (the element model's arch geometry): the
// profile along the axis, x from 0 to its length, y from the top down.
using TMXTArchSectionBuilder = std::function<std::unique_ptr<geom::THVNMultiPolygon2d>(
    const geom::THVNCustomLine2d& axis, const TMXTLineArchInfo& arch, double sectionHeight,
    double axisOffset, double width)>;

using THaunchList = std::vector<std::unique_ptr<TBeamHaunchedInfo>>;

class TMXTLineShape : public TMXTShape, public IMXTLineShape {
 public:
  // A shape with an empty straight axis; the section is not owned.
  explicit TMXTLineShape(const geom::THVNMultiPolygon2d* section = nullptr);
  ~TMXTLineShape() override;

  std::string ClassName() const override { return "TMXTLineShape"; }
  // The line-data notice (kShapeLineInfoChanged) only marks the line info; any other change
  // marks it, refreshes the outline and notifies.
  void Changed(TMXTUpdateAbleObject* sender, const void* data) override;
  // Gives the line info the same property values.
  void SetPropValues(std::shared_ptr<IPropValues> propValues) override;

  // ---- axis ----
  const geom::THVNCustomLine2d* GetLine() const override { return FAxis.get(); }
  // Takes the curve (nil is refused); the arc kind and radius follow it.
  void SetLine(std::unique_ptr<geom::THVNCustomLine2d> curve);
  std::uint8_t GetArcKind() const { return FArcKind; }
  double GetRadius() const { return FRadius; }
  std::uint8_t GetStreamVersion() const { return FStreamVersion; }
  // Turns the axis straight (0) or into an arc of that kind (1..4) between the same ends,
  // with the kept radius; an impossible arc falls back to straight. Kinds above 4 raise.
  void SetArcKind(std::uint8_t kind);
  // Keeps the radius, and gives it to an arc axis (exact comparison).
  void SetRadius(double radius);
  const geom::THVNMultiPolygon2d* GetSection() const override { return FSection; }
  void SetSection(const geom::THVNMultiPolygon2d* section) { FSection = section; }

  // ---- properties ----
  double GetWidth() const { return Prop("Width"); }
  double GetAxisOffset() const { return Prop("AxisOffset"); }
  double GetStartPtTopElev() const { return Prop("StartPtTopElev"); }
  double GetStartPtBottomElev() const { return Prop("StartPtBottomElev"); }
  double GetEndPtTopElev() const { return Prop("EndPtTopElev"); }
  double GetEndPtBottomElev() const { return Prop("EndPtBottomElev"); }

  // ---- edge lines (new curves the caller owns; nil when the offset is impossible, an arc
  // side reaching past its centre) ----
  std::unique_ptr<geom::THVNCustomLine2d> GetLeftEdgeLine() const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetRightEdgeLine() const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetCenterLine() const override;
  // As GetCenterLine, but the unchanged axis copy when the width is 0 or the axis already
  // runs in the middle.
  std::unique_ptr<geom::THVNCustomLine2d> GetCenterLineExact() const;

  // ---- arch and haunches ----
  const TMXTLineArchInfo* GetArchInfo() const { return FArch.get(); }
  bool HasArchInfo() const { return FArch && FArch->HasArch(); }
  // Word 0 equal to 0 drops the record; otherwise all 13 words are kept. No notification.
  void SetArchInfo(const std::array<std::int32_t, 13>& words);
  const THaunchList* GetHaunchInfos() const { return FHaunches.get(); }
  int GetHaunchCount() const { return FHaunches ? static_cast<int>(FHaunches->size()) : -1; }
  // Appends a haunch, making the list when there is none. No notification.
  void AddHaunchInfo(std::unique_ptr<TBeamHaunchedInfo> haunch);
  // Empties the haunch list (a merged beam keeps none). No notification.
  void ClearHaunchInfos() {
    if (FHaunches) FHaunches->clear();
  }

  // ---- elevations, outline, boxes ----
  double GetTopElevAt(const geom::THVNVector2d& point) const override;
  double GetBottomElevAt(const geom::THVNVector2d& point) const override;
  // The higher top of the two ends, the lower bottom of the two ends.
  double GetTopElev() const override;
  double GetBottomElev() const override;
  void UpdateOutline() override;
  // The band along the axis (owned by the shape).
  const geom::THVNMultiPolygon2d* GetOutline() override;
  TMXTBox3d GetBox3d(const geom::THVNMultiPolygon2d& outline) const override;
  // GetBox3d with the height of the arched side view when the shape has an arch: the
  // section turned by the slope of the top and set on the top at the start. Without an arch
  // section builder an arched shape raises (its box cannot be known).
  TMXTBox3d GetBox3dWithArch(const geom::THVNMultiPolygon2d& outline) const;
  static void SetArchSectionBuilder(TMXTArchSectionBuilder builder);
  // GetBox3d grown by each haunch: upward above the top, else below the bottom.
  TMXTBox3d GetBox3dWithHaunches(const geom::THVNMultiPolygon2d& outline, bool upward) const;
  TMXTBox3d GetEndSection(bool atStart) const;
  // The closest point of the centre line when it lies within half the width (plus the
  // tolerance) of the point, at the given point's z.
  bool SnapPoint3d(const geom::THVNPoint3d& point, geom::THVNPoint3d& result,
                   double tolerance) const;
  bool IsValid() const override;
  std::string GetDescription() const override;

  // ---- copies and records ----
  // Copies axis, arch record, haunches and the line info's state of a line shape, then
  // notifies.
  void Assign(const TMXTShape& source) override;
  std::unique_ptr<TMXTShape> Clone() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

  TMXTLineShapeInfo& GetLineInfo() { return *FLineInfo; }
  const TMXTLineShapeInfo& GetLineInfo() const { return *FLineInfo; }

 private:
  double Prop(std::string_view name) const;
  // Start value at the axis start, end value at its end, linear along the axis between.
  double InterpolateElev(const geom::THVNVector2d& point, double startValue, double endValue) const;
  std::unique_ptr<geom::THVNCustomLine2d> OffsetAxis(double distance) const;
  const geom::THVNMultiPolygon2d* RefreshOutline() const;
  // Keeps the arc kind and radius in step with the axis.
  void TakeArcOfAxis();

  const geom::THVNMultiPolygon2d* FSection = nullptr;
  std::unique_ptr<geom::THVNCustomLine2d> FAxis;
  std::uint8_t FArcKind = 0;
  mutable std::uint8_t FStreamVersion = 0;
  double FRadius = 0;
  std::unique_ptr<TMXTLineArchInfo> FArch;
  std::unique_ptr<THaunchList> FHaunches;
  std::unique_ptr<TMXTLineShapeInfo> FLineInfo;
  mutable std::unique_ptr<geom::THVNMultiPolygon2d> FOutline;
};

}  // namespace mxt
