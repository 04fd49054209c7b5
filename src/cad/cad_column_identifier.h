#pragma once

// Columns from a floor's drawing. Every closed border drawn on the column-border layers
// (type 3) is found, its label is looked up on the first column-label layer (type 4) through
// a leader or, failing that, from a point inside the border, the label's code gives the
// column kind, the border's section is recognised, and a column type of the floor is reused
// when its fields and its stored section fit the border (laid on turned or mirrored), else a
// new one is made. The column is then placed so that the type's section covers the border,
// pulled onto an axis intersection within 3, and kept only when it passes the element checks.
//
// The steps a subclass changes are virtual: the detail drawings (cad_column_detail_identifier.h)
// rebuild each border to its true size, create types only and place nothing.
//
// The run changes the project model; the caller wraps it in its model change (one undo step).

#include <cstdint>
#include <memory>
#include <string>

#include "cad/cad_element_types.h"
#include "cad/cad_identifier_base.h"
#include "cad/cad_section_parsers.h"
#include "geom/polygon.h"
#include "geom/vector2d.h"
#include "model/core/model_db_utils.h"

namespace geom {
class THVNSearchPoly2d;
}
namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class TMXTEDOContainer;

inline constexpr char kMsgColumnAutoPrompt[] = "自动识别柱之前请先提取柱边线";
inline constexpr char kMsgColumnPointPrompt[] = "点选识别柱之前请先提取柱边线";
inline constexpr char kMsgColumnRangePrompt[] = "框选识别柱之前请先提取柱边线";
inline constexpr char kMsgColumnProgress[] = "正在识别柱...";
inline constexpr char kMsgColumnsFound[] = "识别完毕，共识别到柱 %d 个";
inline constexpr char kMsgNoColumnFound[] = "识别完毕，未识别到任何的柱构件图元";
inline constexpr char kMsgColumnSizeInvalid[] = "柱尺寸非法";

// Element type ids of columns.
inline constexpr std::int32_t kColumnTypeID = 25;
inline constexpr std::int32_t kTieColumnTypeID = 26;

// Thresholds of border recognition.
inline constexpr double kColumnMinSegment = 2.0;
inline constexpr double kColumnMaxSegment = 10000.0;
inline constexpr double kColumnMinArea = 2000.0;
inline constexpr double kColumnLabelDistance = 9000.0;
inline constexpr double kColumnSnapRadius = 3.0;

class TMXTCADColumnIdentifier : public TMXTCadIdentifier {
 public:
  using TMXTCadIdentifier::AutoIdentify;
  using TMXTCadIdentifier::PointIdentify;
  using TMXTCadIdentifier::TMXTCadIdentifier;

  // ---- the framework's steps ----
  TMXTCADLayerTypes GetLayerTypes() const override;
  void InitLabelLayer() override;
  std::string GetAutoPrompt() const override { return kMsgColumnAutoPrompt; }
  std::string GetPointPrompt() const override { return kMsgColumnPointPrompt; }
  std::string GetRangeIdentifyPrompt() const override { return kMsgColumnRangePrompt; }
  // Some object on the border layers.
  bool CanIdentify() override;
  void Identify(bool rangeMode, const std::string& text, std::int32_t param) override;
  TMXTCadElementTypeSet GetElementTypeSet() const override;
  // Only clears the message: the drawing is left as it is.
  void PrepareClear(std::int32_t a, std::int32_t b, std::int32_t c, std::string& message) override;

  // Identifies the picked border (a polygon in its text form) under the given label; nothing
  // when either is empty. Errors reach the caller.
  void PointIdentify(const std::string& polygonText, const std::string& labelText);

  // ---- the steps a subclass changes ----
  // The type the border gets: its Element row, nil when none could be had.
  virtual TRecordPtr BuildElementType(const geom::THVNPolygon2d& polygon,
                                      const std::string& labelText, TMXTColumnInfo& info);
  virtual void ReportResult();
  virtual bool CreatesElements() const { return true; }
  virtual std::string GetProgressHint() const { return kMsgColumnProgress; }
  virtual void ElementTypeBuilt(const TRecordPtr& /*elementType*/) {}
  virtual void SectionParsed(const TMXTColumnInfo& /*info*/) {}
  // Border segments longer than 10000 are dropped.
  virtual bool LimitSegmentLength() const { return true; }
  // The polygon a border is identified as; nil skips the border.
  virtual std::unique_ptr<geom::THVNPolygon2d> PrepareBorder(const geom::THVNPolygon2d& polygon);

  // ---- shared steps ----
  void IdentifyBorders(bool rangeMode, const std::string& labelText);
  void IdentifyBorder(geom::THVNPolygon2d& polygon, const std::string& labelText);
  void CollectBorderLines(geom::THVNSearchPoly2d& search, bool rangeMode);
  bool FindColumnLabel(const geom::THVNPolygon2d& polygon, std::string& text);
  static geom::THVNVector2d FindInnerPoint(const geom::THVNPolygon2d& polygon);
  bool IsColumnLabel(const std::string& text) const;
  // The code kind (0..4) of the longest column code the label starts with; 0 without one.
  std::int32_t GetCodeKind(const std::string& text) const;
  static MXTIdentifyCADCommon::TFieldMatchList BuildTypeFieldValues(const TMXTColumnInfo& info);
  static void WriteTypeSection(zeb::IZEBRecord& record, const TMXTColumnInfo& info);
  void CreateColumn(const TRecordPtr& elementType, const geom::THVNPolygon2d& polygon,
                    const std::string& labelText, TMXTColumnInfo& info);
  bool PlaceByTypeSection(const TRecordPtr& elementType, const geom::THVNPolygon2d& polygon,
                          TMXTColumnInfo& info);
  static bool SectionTypeMatches(const TMXTColumnInfo& info, const TRecordPtr& elementType);
  // The last axis intersection of the floor within radius of point (in x and y); snapped is
  // unchanged without one.
  bool SnapToAxisIntersection(const geom::THVNVector2d& point, geom::THVNVector2d& snapped,
                              double radius) const;

  int GetCount() const { return FCount; }

 protected:
  // Counts columns placed, or for the detail drawings types made.
  int FCount = 0;
};

// Makes the column and column-detail identifiers the classes of their identify kinds.
void RegisterColumnIdentifiers();

}  // namespace mxt
