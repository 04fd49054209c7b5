#pragma once

// The auxiliary axis (type 75): a free-standing axis line on a floor, the curve of its line
// shape, with its own label, visible segments (model coordinates) and a definition text that
// says how it was made and, for most kinds, which axis of a grid (or which other auxiliary
// axis) it refers to. The definition is parsed into references whenever the model asks
// (RebuildAxisLines); a point the definition carries (kinds 2 and 3) follows moves, rotations
// and mirrors.
//
// Definition: the kind line "辅轴类型: <kind name>\r\n", then one or more definitions joined
// by "@". Keywords are read by the position of their first occurrence: a value starts one
// character after its keyword and ends where the next keyword begins.
//   kind 1: "GridID: g Type: side Index: i DispPos: d" (Index -1 names an auxiliary axis)
//   kind 2: "(x,y) ... 角度: a"
//   kind 3: "(x,y) ... 角度: a; GridID: g Type: side Index: i"
//   kind 4: "角度: a; GridID: g Type: side Index: i"
// A malformed number raises base::EConvertError; a definition that names nothing usable is
// dropped without a message.
//
// GeoData after the line shape's record:
//   info          int32 Key (-1), u8 AutoSides, u8 DimSides, int32 n, n points (f64 x, y)
//   name          int32 length, GBK bytes (a length below 1: empty)
//   definition    int32 length, GBK bytes (a length below 1: empty)
//   kind          int32 (the low byte is kept)

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/elements/axis_grid_element.h"

namespace mxt {

inline constexpr char kAuxAxisKindLine[] = "辅轴类型: %s\r\n";
inline constexpr char kAuxAxisParallelFormat[] =
    "  基准轴线轴号: %s\r\n  偏移值: %d ; GridID: %d Type: %d Index: %d DispPos: %d";
// Kind names, by kind 0 to 7.
const std::string& AuxAxisKindName(int kind);

class TMXTAssitAxisEDOInfo : public TMXTAxisEDOInfo {
 public:
  void Assign(const TMXTAxisEDOInfo& source) override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

  std::string Name;
  std::string Definition;
};

// One parsed and resolved definition.
struct TMXTAuxAxisReference {
  std::unique_ptr<geom::THVNCustomLine2d> Curve;  // kinds 1, 3, 4
  TMXTElementDrawObj* Source = nullptr;           // kind 1, not owned
  std::int32_t SourceElementID = 0;               // kind 1: the grid or auxiliary axis named
  geom::THVNVector2d Point;                       // kinds 2, 3
  double Value = 0;                               // kinds 2, 3, 4: the angle as written
  double Radius = 0;                              // kind 4
  std::uint8_t DispPos = 0;                       // kind 1
  bool Valid = true;
};

class TMXTAssitAxisEDO : public TCustomAxisEDO,
                         public IMXTAssitAxisEDO,
                         public IMXTAuxAxisDefinition {
 public:
  TMXTAssitAxisEDO();

  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  std::string GetTypeCode() const override { return "AsstAxis"; }
  void CalcBox() override;
  virtual void LoadShapeFromStream(base::TStream& stream);
  void SaveShapeToStream(base::TStream& stream) const override;
  void LoadProps(IPropValues* propValues) override;
  void SetFloor(std::int32_t floorID) override;

  // Transforms of the element that carry its segments and its definition's point along.
  void Move(const geom::THVNVector2d& vector);
  void Rotate(const geom::THVNVector2d& centre, double angle);
  void Mirror(const geom::THVNVector2d& first, const geom::THVNVector2d& second);
  // The element base's clone with the info, elevation, display length and kind; the clone's
  // definition is empty and it has no references.
  std::unique_ptr<TMXTAssitAxisEDO> CloneAxis() const;

  void DescribeAxis(const std::string& text);
  void RebuildAxisLines() override;
  std::string GetAxisText() const { return FInfo.Definition; }
  void LoadInfos();

  const std::vector<std::unique_ptr<TMXTAuxAxisReference>>& GetReferences() const {
    return FReferences;
  }
  // The reference's element if it still stands in the model (a grid's single axis or an
  // auxiliary axis, looked up again by its element's id, since a deleted one may be gone);
  // nil when it was deleted or the grid no longer holds that axis.
  TMXTElementDrawObj* LiveSource(const TMXTAuxAxisReference& reference) const;
  // Drops a parsed reference (the stored definition stays as it is).
  void RemoveReference(int index);
  std::uint8_t GetAxisKind() const override { return FKind; }
  void SetAxisKind(std::uint8_t kind) { FKind = kind; }
  const std::string& GetDefinition() const override { return FInfo.Definition; }
  double GetCachedElevation() const { return FElevation; }
  double GetDisplayLength() const { return FDisplayLength; }
  const TMXTAssitAxisEDOInfo& GetInfo() const { return FInfo; }

  // ---- single-axis operations ----
  std::string GetAxisName() const override { return FInfo.Name; }
  IMXTAxisGridEDO* GetOwnerGrid() const override { return nullptr; }
  bool TakesPartInIntersections() const override { return GetFullCurve() != nullptr; }
  const geom::THVNCustomLine2d* GetDisplayCurve() const override { return GetFullCurve(); }
  std::unique_ptr<geom::THVNCustomLine2d> NewIntersectionCurve() const override {
    return GetVisibleCurve();
  }
  const geom::THVNCustomLine2d* GetFullCurve() const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetVisibleCurve() const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetVisibleGridCurve() const override {
    return GetVisibleCurve();
  }
  std::unique_ptr<geom::THVNCustomLine2d> GetSegment(int index) const override {
    return GetModelSegment(index);
  }
  std::unique_ptr<geom::THVNCustomLine2d> GetModelSegment(int index) const override;
  void SetAxisName(const std::string& name) override;
  int GetDimSides() const override { return FInfo.DimSides; }
  void SetDimSides(int value) override;
  void GetAxisTag(std::int32_t& a, std::int32_t& b) const override { a = b = 0; }
  void SetAxisTag(std::int32_t, std::int32_t) override {}
  geom::THVNVector2d GetStartPoint() const override;
  geom::THVNVector2d GetEndPoint() const override;
  std::vector<geom::THVNVector2d> GetSegmentPoints() const override { return FInfo.Segments; }
  void EditSegments(int index, const std::vector<geom::THVNVector2d>& points, bool asModelPoints,
                    bool sort, bool merge) override;
  void ClearSegments() override;

  bool GetLoadMark() const override { return FLoadMark; }
  void SetLoadMark(bool value) override { FLoadMark = value; }

 protected:
  const TMXTAxisEDOInfo* Info() const override { return &FInfo; }

 private:
  std::unique_ptr<TMXTAuxAxisReference> ParseDefinition(const std::string& text) const;
  TMXTElementDrawObj* FindElement(std::int32_t id) const;
  // Applies a point transform to the segments and to the definition's point.
  template <class F>
  void TransformExtras(F transform);

  TMXTAssitAxisEDOInfo FInfo;
  double FElevation = 0;
  double FDisplayLength = 3000.0;
  std::uint8_t FKind = 0;
  std::vector<std::unique_ptr<TMXTAuxAxisReference>> FReferences;
  bool FLoadMark = false;
};

namespace MXTAxisElements {
// What loading a model runs for every auxiliary axis (RebuildAxisLines).
void PrepareAfterLoad(TMXTElementDrawObj& edo);
// The axis-grid element (74) and the auxiliary axis (75) with its load preparation.
void RegisterAxisClasses();
// Takes the load preparation away again.
void UnregisterAxisClasses();
}  // namespace MXTAxisElements

}  // namespace mxt
