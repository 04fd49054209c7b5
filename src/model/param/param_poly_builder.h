#pragma once

// Cross-sections of strip foundations (element type 51) and strip foundation units (81)
// built from section parameters: trapezoids, stacked rectangles, a base slab carrying two
// walls, and brick footings that step out by 62.5 mm per step.
//
// Section coordinates: x across the strip, 0 on its axis; y upward, 0 at the bottom of the
// section; millimetres. The parameter list is "name=value" entries separated by ";";
// parameter k is the value of the k-th entry (the whole entry when it has no "="), read as a
// double, or as an integer for step counts (a count written "2.0" is no integer and gives 0
// steps); what is no number reads as 0.
//
// Also here: the process-wide switch with which the selection-property merge stops its own
// change propagation while it rebuilds the merged record.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "geom/polygon.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

// One side of a brick footing.
struct TBrickFootingInfo {
  double InnerOffset = 0;  // inner face of the wall from the axis (0 for a single wall)
  double WallWidth = 0;
  double Height = 0;  // total height of the section
  double StepHeight = 0;
  std::int32_t StepCount = 0;
  bool EqualSteps = true;  // false: full and half steps alternate, a full one first
};

class TMXTParamPolyBuilder {
 public:
  TMXTParamPolyBuilder(std::shared_ptr<zeb::IZEBRecord> elementRecord, std::string paramText,
                       std::int32_t sectionType);
  virtual ~TMXTParamPolyBuilder() = default;

  bool Build() { return BuildPolygon(); }
  // The result, handed to the caller (nil when none was built).
  std::unique_ptr<geom::THVNPolygon2d> TakePolygon() { return std::move(FPolygon); }

  std::int32_t GetSectionType() const { return FSectionType; }
  const std::string& GetParamText() const { return FParamText; }

  // Appends one side of a brick footing: the steps from the bottom outward in, the wall's
  // outer face up to the top, and with an inner offset the wall's inner face down to the top
  // of the steps.
  static void AddBrickSteps(geom::THVNPolygon2d& polygon, const TBrickFootingInfo& info);

 protected:
  // Keeps the element's _GEO row; always true.
  virtual bool BuildPolygon();

  std::shared_ptr<zeb::IZEBRecord> FElementRecord;
  std::shared_ptr<zeb::IZEBRecord> FGeoRecord;
  std::unique_ptr<geom::THVNPolygon2d> FPolygon;

 private:
  std::int32_t FSectionType;
  std::string FParamText;
};

class TMXTStripFDParamPolyBuilder : public TMXTParamPolyBuilder {
 public:
  using TMXTParamPolyBuilder::TMXTParamPolyBuilder;

  // The value text of parameter k (1-based); empty when there is no such entry.
  std::string GetParam(int k) const;

  static geom::THVNPolygon2d OneSidedBrickPolygon(const TBrickFootingInfo& info);
  static geom::THVNPolygon2d SymmetricBrickPolygon(const TBrickFootingInfo& info);
  static geom::THVNPolygon2d TwoWallBrickPolygon(const TBrickFootingInfo& info, double rightWidth,
                                                 double leftWidth);
  // Appends source's vertices from the last to the first, mirrored across the y axis.
  static void AppendMirrored(geom::THVNPolygon2d& target, const geom::THVNPolygon2d& source);

 protected:
  // The polygon of the section type, cleaned up; a type without a shape leaves none (and
  // still answers true).
  bool BuildPolygon() override;

 private:
  double P(int k) const;
  std::int32_t IntP(int k) const;
  bool BuildPlainShape(geom::THVNPolygon2d& polygon) const;
  bool BuildBrickFooting(geom::THVNPolygon2d& polygon) const;
};

namespace MXTParamPolyBuilder {

// False unless elementRecord is a row of table "Element"; for element types 51 and 81 the
// section of that type and parameters goes to polygon (nil when the type has no shape) and
// the answer is true; any other type gives false.
bool BuildStripSectionPolygon(const std::shared_ptr<zeb::IZEBRecord>& elementRecord,
                              std::int32_t sectionType, std::string_view paramText,
                              std::unique_ptr<geom::THVNPolygon2d>& polygon);

void SuspendPropSync();
void ResumePropSync();
bool IsPropSyncSuspended();

}  // namespace MXTParamPolyBuilder

}  // namespace mxt
