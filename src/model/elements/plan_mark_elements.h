#pragma once

// Two plan elements that take no quantities: the size mark (type 99), a dimension drawn in
// plan whose text and two dimension lines follow its shape in the "GeoData" blob, and the
// region (type 78), a zone of a floor shown as a 1 mm plate 100 mm above the floor bottom.

#include <cstdint>
#include <memory>
#include <string>

#include "geom/curve.h"
#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace base {
class TStream;
}

namespace mxt {

inline constexpr char kMsgSizeMarkDataDamaged[] = "尺寸标注数据已损坏：%s";

// The text and the two dimension lines of a size mark.
class TMXTSizeMarkDimInfo {
 public:
  // Reads the text (32-bit length, then that many GBK bytes; a length of 0 or less is an
  // empty text) and the two lines. Raises base::EReadError, leaving the info as it was,
  // when the stream ends before the data does.
  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream) const;
  void Assign(const TMXTSizeMarkDimInfo& other);

  const std::string& GetText() const { return FText; }
  void SetText(std::string text) { FText = std::move(text); }
  const geom::THVNLine2d& GetDimLine1() const { return FDimLine1; }
  const geom::THVNLine2d& GetDimLine2() const { return FDimLine2; }
  geom::THVNLine2d& DimLine1() { return FDimLine1; }
  geom::THVNLine2d& DimLine2() { return FDimLine2; }

 private:
  std::string FText;  // UTF-8
  geom::THVNLine2d FDimLine1;
  geom::THVNLine2d FDimLine2;
};

class TMXTSizeMarkEDO : public TMXTCustomModelEdo {
 public:
  static constexpr std::int32_t kTypeID = 99;

  // Stored, not new: the dimension data is read from the row's "GeoData" behind the shape.
  // Damaged data leaves the mark with an empty text and degenerate lines and is listed in
  // the container's check errors; the row is not touched.
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  void SetFloor(std::int32_t floorID) override;
  // A band 2 mm wide about the line, from Elevation to 1 mm above it.
  void CalcBox() override;
  // The shape, then the text, both lines and the flag.
  void SaveShapeToStream(base::TStream& stream) const override;
  // Reads the shape record and the data behind it (raises base::EReadError when damaged).
  void LoadShapeFromStream(base::TStream& stream);
  // Only the data behind the shape, at the stream's position.
  void LoadTailFromStream(base::TStream& stream);
  void LoadProps(IPropValues* propValues) override;
  std::string GetTypeCode() const override { return "SizeMark"; }

  // Moves the dimension lines with the mark (the shape moves by itself).
  void MoveDimLines(const geom::THVNVector2d& vector);
  // Copies text, lines, elevation and flag of another mark.
  void AssignMarkData(const TMXTSizeMarkEDO& other);

  const geom::THVNLine2d& GetDimLine1() const { return FDimInfo.GetDimLine1(); }
  const geom::THVNLine2d& GetDimLine2() const { return FDimInfo.GetDimLine2(); }
  const std::string& GetText() const { return FDimInfo.GetText(); }
  // The shape's line; nil without a line shape.
  const geom::THVNCustomLine2d* GetLine() const;
  TMXTSizeMarkDimInfo& GetDimInfo() { return FDimInfo; }
  std::uint8_t GetMarkFlag() const { return FMarkFlag; }
  void SetMarkFlag(std::uint8_t flag) { FMarkFlag = flag; }
  double GetElevation() const { return FElevation; }

 private:
  TMXTSizeMarkDimInfo FDimInfo;
  std::uint8_t FMarkFlag = 0;
  double FElevation = 0;
};

class TMXTRegionEDO : public TMXTCustomModelEdo, public IMXTOwnRelation {
 public:
  static constexpr std::int32_t kTypeID = 78;

  // Keeps the floor in memory; nothing is written to the row.
  void SetFloor(std::int32_t floorID) override;
  // The floor shown in the container's model now; 0 without one.
  std::int32_t GetFloorID() const override;
  // The outline's plan box from z 0 to 1.
  void CalcBox() override;
  void RegisterCalcProps() override;
  // A 1 mm plate under the outline's reference plane; nil for a degenerate outline.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // Crossing or equal outlines relate; one inside the other only when their areas agree.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;

  double GetBottomElev() const { return FBottomElev; }
  double GetThickness() const { return FThickness; }
  std::int32_t GetAssignedFloorID() const { return FFloorID; }

 private:
  void EvaluateBottom();

  double FBottomElev = 0;
  std::int32_t FFloorID = -1;
  double FThickness = 1.0;
  bool FFloorIDCached = false;
};

namespace MXTPlanMarkElements {
// Types 78 and 99.
void RegisterPlanMarkClasses();
}  // namespace MXTPlanMarkElements

}  // namespace mxt
