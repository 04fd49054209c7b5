#pragma once

// Earthwork: excavations (mass excavation 40, trench 41, pit 42) with a working face and a
// side slope per edge over a flat or sloped bottom; the backfills that refill them (43, 44,
// 45) in layers (units 87, 88, 89); and the room backfill (46), a plain slab of fill.
//
// Quantity work (forCalc: the first argument of Build3DBody) applies slopes and working faces
// only when the project's earthwork calculation setting switches them on; drawing and plan
// work always apply them. Building a body or an outline never writes the model: a body that
// cannot be built with its slopes is built with none, and the element's check says so.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "model/core/edo_validation.h"
#include "model/elements/composite_elements.h"
#include "model/elements/custom_model_element.h"

namespace zeb {
class IZEBField;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class TMXTFaceShape;

inline constexpr char kMsgEarthDepthInvalid[] = "图元深度非法";
inline constexpr char kMsgEarthBottomAboveTop[] =
    "图元底面斜面设置不对，使底面和顶面相交了，底面是不能高于顶面的";
inline constexpr char kMsgEarthSlopeDropped[] = "图元放坡无法生成，已按不放坡计算";

// The three kinds an excavation and its backfill share: which switches they read and how
// their per-edge values are kept.
enum class TEarthKind { Mass, Ditch, Pit };

// What the shared earthwork algorithms ask of an excavation or a backfill.
class IMXTEarthworkSource {
 public:
  virtual ~IMXTEarthworkSource() = default;
  virtual TMXTShape* EarthShape() const = 0;
  // A copy of the bottom polygon (empty without one).
  virtual geom::THVNPolygon2d EarthBottomPolygon() const = 0;
  // One value per entry of the edge map (element edge numbers, -1 for created edges).
  virtual std::vector<double> GetWorkingFaceWidths(const std::vector<int>& edgeMap,
                                                   bool forCalc) const = 0;
  virtual std::vector<double> GetSlopeFactors(const std::vector<int>& edgeMap,
                                              bool forCalc) const = 0;
  virtual bool GetSlopeCalcMethod() const = 0;
  virtual bool GetWorkingFaceCalcMethod() const = 0;
  virtual void GetElevations(double& bottom, double& top) const = 0;
  virtual bool EarthIsNew() const = 0;
  // Tells the run that a working face could not be offset and the outline stands unmoved.
  virtual void ReportWorkingFaceFailure() const = 0;
  // The bottom plane's face shape when the bottom is sloped (a face shape whose top is not
  // flat), else nil.
  virtual const TMXTFaceShape* SlopedBottomShape() const;
  // Whether the sloped bottom is built through the slope-earth builder (mass excavation,
  // any backfill over a face shape).
  virtual bool UsesSlopedBottom() const { return SlopedBottomShape() != nullptr; }
};

namespace MXTEarthwork {

// result[i] = factor x values[i].
std::vector<double> ScaleValues(const std::vector<double>& values, double factor);
// The first record of "EarthworkCalcSetting" in the calculation-rule database the model's
// bid mode picks ("BQCalcRule" for bid mode 1, else "NormCalcRule"); nil without one.
std::shared_ptr<zeb::IZEBRecord> GetEarthworkCalcSetting(const zeb::IZEBRecord* elementRecord);
// False without a record or field; else the field's integer is not 0.
bool ReadCalcMethodFlag(const zeb::IZEBRecord* setting, const char* field);
const char* SlopeSwitchField(TEarthKind kind);
const char* WorkingFaceSwitchField(TEarthKind kind);
// The highest and lowest z of the outline lying on the face shape's bottom plane.
bool GetBottomZRange(const TMXTFaceShape& shape, const geom::THVNMultiPolygon2d& outline,
                     double& maxZ, double& minZ);

bool SlopesApply(const IMXTEarthworkSource& src, bool forCalc);
bool WorkingFacesApply(const IMXTEarthworkSource& src, bool forCalc);
// The polygon (the bottom polygon without one) grown by the working faces; edgeMap maps its
// edges to the element's edges, counted from firstEdge.
geom::THVNPolygon2d WorkingFacePolygon(const IMXTEarthworkSource& src, bool forCalc,
                                       const geom::THVNPolygon2d* polygon, int firstEdge,
                                       std::vector<int>& edgeMap);
// The whole outline grown by the first working-face width.
geom::THVNMultiPolygon2d WorkingFaceOutlines(const IMXTEarthworkSource& src, bool forCalc,
                                             std::vector<int>& edgeMap);
// The horizontal run of each edge's slope over the whole height; one per vertex of P.
std::vector<double> SlopeOffsets(const IMXTEarthworkSource& src, const geom::THVNPolygon2d& polygon,
                                 const std::vector<int>& edgeMap, bool forCalc, double height);
// The outline at the top of the slopes (working faces and slopes always applied); false
// when the slope offset cannot be made (top is then the working-face polygon).
bool TopOutline(const IMXTEarthworkSource& src, geom::THVNPolygon2d& top);
// The body. slopeDropped is set when the slopes could not be built and the body stands
// without them.
std::unique_ptr<geom::THVNPolyhedron3d> BuildBody(const IMXTEarthworkSource& src, bool forCalc,
                                                  bool& slopeDropped);
// The flat-bottom body of one polygon with per-edge offsets: retried from the corrected
// bottom; failed when neither can be built.
std::unique_ptr<geom::THVNPolyhedron3d> FlatPolygonBody(const geom::THVNPolygon2d& polygon,
                                                        double bottom, double height,
                                                        const std::vector<double>& offsets,
                                                        bool flag, bool& failed);
// Whether a slope of value on the edges (all when edges is nil) leaves a body that builds.
bool CanApplySlope(const IMXTEarthworkSource& src, double value, const std::vector<int>* edges);
// The sloped-bottom check: 0 when the bottom stays at or below the top, 1 when it reaches
// above (the element reports it), 2 for an outline without polygons (fails unreported).
int CheckSlopedBottom(const IMXTEarthworkSource& src);

}  // namespace MXTEarthwork

// ---- excavations ----

class TMXTEarthEDO : public TMXTCustomModelEdo,
                     public IMXTOwnParentCheck,
                     public IMXTOwnRelation,
                     public IMXTEarthworkSource {
 public:
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetCalcOutline2d() const override;
  void CalcBox() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool forCalc, double hostThickness) override;
  // Depth above 0, a sloped bottom below the top, and slopes that could be built.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  // Related only to an element lying exactly where it lies (the same outline, bottom and
  // top), and then as elements commonly are.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;

  virtual double GetTopElev() const { return FBottomElev + FDepth; }
  virtual double GetBottomElev() const { return FBottomElev; }
  double GetDepth() const { return FDepth; }
  // The snap outline: the plan outline with the working faces of the first polygon.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetTopPolygon();
  // An empty "Depth" text shows the depth the element works with (a null Depth reads the
  // ground), as "0.#".
  void GetCalcPropText(const zeb::IZEBField& field, std::string& text) const override;

  // Edit operations: they write the element's properties or attributes, and only while the
  // model is open for change.
  virtual void ResetSlopeFactors() {}
  virtual void SetSlopeFactor(double /*value*/) {}
  // Angles in radians, one per edge.
  virtual void SetSlopeAngles(const std::vector<double>& /*angles*/) {}
  virtual void SetWorkingFaceWidth(bool /*overwriteAll*/, double /*value*/) {}
  virtual bool CanApplySlopeFactor(double value);
  virtual bool CanApplyEdgeSlopeFactor(const std::vector<int>& edges, double value);
  // The last body of this element stood without its slopes (they could not be built).
  bool SlopeDropped() const { return FSlopeDropped; }

  // IMXTEarthworkSource
  TMXTShape* EarthShape() const override { return GetShape(); }
  geom::THVNPolygon2d EarthBottomPolygon() const override;
  void GetElevations(double& bottom, double& top) const override {
    bottom = GetBottomElev();
    top = GetTopElev();
  }
  bool EarthIsNew() const override { return IsNewEDO(); }
  void ReportWorkingFaceFailure() const override { ReportOffsetFailure(); }
  bool GetSlopeCalcMethod() const override;
  bool GetWorkingFaceCalcMethod() const override;

 protected:
  virtual TEarthKind Kind() const = 0;
  // Depth: the stored "Depth", or the height from the bottom up to the project's ground
  // when it is null.
  double ReadDepth(IPropValues* propValues) const;
  bool CanEdit() const;

  double FDepth = 0;
  double FBottomElev = 0;
  bool FSlopeDropped = false;
};

// Type 40: a face shape; one slope attribute (factor and working-face width) per edge.
class TMXTExcavatedEarthEDO : public TMXTEarthEDO {
 public:
  void AfterLoad() override;
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  std::vector<double> GetWorkingFaceWidths(const std::vector<int>& edgeMap,
                                           bool forCalc) const override;
  std::vector<double> GetSlopeFactors(const std::vector<int>& edgeMap, bool forCalc) const override;
  bool UsesSlopedBottom() const override { return SlopedBottomShape() != nullptr; }
  void ResetSlopeFactors() override;
  void SetSlopeFactor(double value) override;
  void SetSlopeAngles(const std::vector<double>& angles) override;
  void SetWorkingFaceWidth(bool overwriteAll, double value) override;
  double GetSlopeFactorValue() const { return FSlopeFactor; }
  double GetWorkingFaceWidthValue() const { return FWorkingFaceWidth; }
  double GetThickness() const { return FDepth; }

 protected:
  TEarthKind Kind() const override { return TEarthKind::Mass; }

 private:
  double FWorkingFaceWidth = 0;
  double FSlopeFactor = 0;
};

// Type 42: a section at an insertion point; one slope attribute (factor only) per edge.
class TMXTPitEarthEDO : public TMXTEarthEDO {
 public:
  void AfterLoad() override;
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  std::vector<double> GetWorkingFaceWidths(const std::vector<int>& edgeMap,
                                           bool forCalc) const override;
  std::vector<double> GetSlopeFactors(const std::vector<int>& edgeMap, bool forCalc) const override;
  bool UsesSlopedBottom() const override { return false; }
  void ResetSlopeFactors() override;
  void SetSlopeFactor(double value) override;
  void SetSlopeAngles(const std::vector<double>& angles) override;

 protected:
  TEarthKind Kind() const override { return TEarthKind::Pit; }

 private:
  double FWorkingFaceWidth = 0;
  double FSlopeFactor = 0;
};

// Type 41: a band along an axis; edge 0 is the right side, 2 the left, 1 and 3 the ends.
class TMXTDitchEarthEDO : public TMXTEarthEDO {
 public:
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // Ends at different depths: the trench solid along the axis, always with its slopes and
  // working faces.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool forCalc, double hostThickness) override;
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  geom::THVNPolygon2d EarthBottomPolygon() const override;
  std::vector<double> GetWorkingFaceWidths(const std::vector<int>& edgeMap,
                                           bool forCalc) const override;
  std::vector<double> GetSlopeFactors(const std::vector<int>& edgeMap, bool forCalc) const override;
  bool UsesSlopedBottom() const override { return false; }
  void ResetSlopeFactors() override;
  bool CanApplySlopeFactor(double value) override { return value >= 0; }

  double GetStartBottomElev() const { return FStartBottomElev; }
  double GetEndBottomElev() const { return FEndBottomElev; }
  double GetAxisOffset() const { return FAxisOffset; }
  double GetWidth() const { return FBottomWidth; }

 protected:
  TEarthKind Kind() const override { return TEarthKind::Ditch; }

 private:
  std::int32_t FBottomWidth = 0;
  std::int32_t FLeftWorkingFaceWidth = 0, FRightWorkingFaceWidth = 0;
  double FLeftSlopeFactor = 0, FRightSlopeFactor = 0;
  double FAxisOffset = 0;
  double FStartBottomElev = 0, FEndBottomElev = 0;
};

// ---- backfills ----

class TMXTBackfillEDO : public TMXTComplexElementEDO,
                        public IMXTOwnParentCheck,
                        public IMXTOwnRelation,
                        public IMXTEarthworkSource {
 public:
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetCalcOutline2d() const override;
  void CalcBox() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool forCalc, double hostThickness) override;
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  // Related exactly to an element lying where it lies: the same outline, bottom and top.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;

  // The table of the layers' thicknesses.
  virtual std::string GetUnitGeoTableName() const { return {}; }
  virtual bool HasValidBottom() const;
  virtual void ResetSlopeFactors() {}
  virtual void SetSlopeFactor(double /*value*/) {}
  virtual void SetSlopeAngles(const std::vector<double>& /*angles*/) {}
  virtual void SetWorkingFaceWidth(bool /*overwriteAll*/, double /*value*/) {}
  virtual bool CanApplySlopeFactor(double value);
  virtual bool CanApplyEdgeSlopeFactor(const std::vector<int>& edges, double value);
  bool SlopeDropped() const { return FSlopeDropped; }
  double GetBackfillBottomElev() const { return FCachedBottom; }
  // The snap outline of mass-excavation and pit backfills: the drawn outline with the
  // working faces (as drawn) around its first polygon.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetTopPolygon() const;

  TMXTShape* EarthShape() const override { return GetShape(); }
  bool EarthIsNew() const override { return IsNewEDO(); }
  void ReportWorkingFaceFailure() const override { ReportOffsetFailure(); }
  bool GetSlopeCalcMethod() const override;
  bool GetWorkingFaceCalcMethod() const override;

 protected:
  virtual TEarthKind Kind() const = 0;
  bool CanEdit() const;
  // The bottom the units stack on, as last cached.
  double FCachedBottom = 0;
  bool FSlopeDropped = false;
};

// Type 43.
class TMXTExcavateEarthBackfillEDO : public TMXTBackfillEDO {
 public:
  void AfterLoad() override;
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  std::string GetUnitGeoTableName() const override { return "ExcavatedEarthBackfillUnit_GEO"; }
  // A sloped bottom must stay below the top.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  geom::THVNPolygon2d EarthBottomPolygon() const override;
  void GetElevations(double& bottom, double& top) const override {
    bottom = FBottomElev;
    top = FBottomElev + FDepth;
  }
  std::vector<double> GetWorkingFaceWidths(const std::vector<int>& edgeMap,
                                           bool forCalc) const override;
  std::vector<double> GetSlopeFactors(const std::vector<int>& edgeMap, bool forCalc) const override;
  void ResetSlopeFactors() override;
  void SetSlopeFactor(double value) override;
  void SetSlopeAngles(const std::vector<double>& angles) override;
  void SetWorkingFaceWidth(bool overwriteAll, double value) override;
  double GetTopElev() const { return FBottomElev + FDepth; }
  double GetBottomElev() const { return FBottomElev; }
  double GetThickness() const { return FDepth; }

 protected:
  TEarthKind Kind() const override { return TEarthKind::Mass; }

 private:
  double FDepth = 0, FBottomElev = 0, FSlopeFactor = 0, FWorkingFaceWidth = 0;
};

// Type 45.
class TMXTPitEarthBackfillEDO : public TMXTBackfillEDO {
 public:
  void AfterLoad() override;
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  std::string GetUnitGeoTableName() const override { return "PitEarthBackfillUnit_GEO"; }
  geom::THVNPolygon2d EarthBottomPolygon() const override;
  void GetElevations(double& bottom, double& top) const override {
    bottom = FBottomElev;
    top = FBottomElev + FDepth;
  }
  bool UsesSlopedBottom() const override { return false; }
  std::vector<double> GetWorkingFaceWidths(const std::vector<int>& edgeMap,
                                           bool forCalc) const override;
  std::vector<double> GetSlopeFactors(const std::vector<int>& edgeMap, bool forCalc) const override;
  void ResetSlopeFactors() override;
  void SetSlopeFactor(double value) override;
  void SetSlopeAngles(const std::vector<double>& angles) override;
  double GetTopElev() const { return FBottomElev + FDepth; }
  double GetBottomElev() const { return FBottomElev; }

 protected:
  TEarthKind Kind() const override { return TEarthKind::Pit; }

 private:
  double FDepth = 0, FBottomElev = 0, FSlopeFactor = 0, FWorkingFaceWidth = 0;
};

// Type 44.
class TMXTDitchEarthBackfillEDO : public TMXTBackfillEDO {
 public:
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  std::string GetUnitGeoTableName() const override { return "DitchEarthBackfillUnit_GEO"; }
  geom::THVNPolygon2d EarthBottomPolygon() const override;
  void GetElevations(double& bottom, double& top) const override;
  bool UsesSlopedBottom() const override { return false; }
  bool HasValidBottom() const override;
  std::vector<double> GetWorkingFaceWidths(const std::vector<int>& edgeMap,
                                           bool forCalc) const override;
  std::vector<double> GetSlopeFactors(const std::vector<int>& edgeMap, bool forCalc) const override;
  bool CanApplySlopeFactor(double value) override { return value >= 0; }
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool forCalc, double hostThickness) override;
  void ResetSlopeFactors() override;
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;

  double GetTopElev() const { return FTopElev; }
  double GetStartBottomElev() const { return FStartBottomElev; }
  double GetEndBottomElev() const { return FEndBottomElev; }
  double GetWidth() const { return FBottomWidth; }
  double GetAxisOffset() const { return FAxisOffset; }

 protected:
  TEarthKind Kind() const override { return TEarthKind::Ditch; }

 private:
  double FStartBottomElev = 0, FEndBottomElev = 0, FBottomWidth = 0, FDepth = 0;
  double FLeftSlopeFactor = 0, FRightSlopeFactor = 0;
  double FLeftWorkingFaceWidth = 0, FRightWorkingFaceWidth = 0, FAxisOffset = 0;
  double FTopElev = 0;
};

// Type 46: fill of a room's outline, Thickness under TopElev.
class TMXTRoomBackfillEDO : public TMXTCustomModelEdo {
 public:
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  void CalcBox() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool forCalc, double hostThickness) override;
  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FTopElev - FThickness; }
  double GetThickness() const { return FThickness; }

 private:
  double FThickness = 0;
  double FTopElev = 0;
};

// ---- backfill units ----

// A layer of a backfill: the backfill's outline and body between the layer's elevations.
// The layers stack from the backfill's bottom: the last unit row is the lowest layer.
class TMXTEarthBackfillUnitEDO : public TMXTCustomModelEdo {
 public:
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetCalcOutline2d() const override;
  void CalcBox() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool forCalc, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;

  TMXTBackfillEDO* GetBackfill() const;
  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FBottomElev; }
  double GetThickness() const { return FDepth; }

 protected:
  double FDepth = 0;
  double FBottomElev = 0;
  double FTopElev = 0;
};

class TMXTExcavatedEarthBackfillUnitEDO : public TMXTEarthBackfillUnitEDO {
 public:
  void RegisterCalcProps() override;
};

class TMXTPitEarthBackfillUnitEDO : public TMXTEarthBackfillUnitEDO {
 public:
  void RegisterCalcProps() override;
};

class TMXTDitchEarthBackfillUnitEDO : public TMXTEarthBackfillUnitEDO {
 public:
  void RegisterCalcProps() override;
  // Recomputed from the layers on every read.
  double GetLayerTop() const;
  double GetLayerBottom() const;
  double GetBackfillWidth() const;
  double GetBackfillAxisOffset() const;
};

namespace MXTEarthwork {
// The elevations of one layer (unit nil: the backfill's own), stacking the layers of the
// backfill's unit rows from its bottom.
void GetBackfillUnitElevations(const TMXTBackfillEDO& backfill, const TMXTElementDrawObj* unit,
                               double& bottom, double& top, double thickness);
// Types 40 to 46 and 87 to 89.
void RegisterEarthworkClasses();
}  // namespace MXTEarthwork

}  // namespace mxt
