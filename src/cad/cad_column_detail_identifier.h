#pragma once

// Column types from column detail drawings. A detail shows a column's section as an outline
// that is not drawn to scale, with dimension lines and numeric dimension texts on the
// column-label layers: each outline is rebuilt to its true size from those dimensions, its
// section is recognised and one new column type, named after the detail's label ("-N" added
// when the name is taken), is created. No column is placed.
//
// The rebuilding (TPolyLabel and its companions) works in drawing units: an edge's ratio is
// its drawn length per true length, the scale its inverse. An outline for which no scale can
// be found (no edge has a readable dimension) is not rebuilt: the border is skipped rather
// than given lengths that would only be guessed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_column_identifier.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/vector2d.h"

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADElementDrawObj;
class TMXTCADTextEDO;

inline constexpr char kMsgColumnDetailProgress[] = "正在识别柱大样...";
inline constexpr char kMsgColumnDetailsFound[] = "识别完毕，共识别到柱构件 %d 个";
inline constexpr char kMsgNoColumnDetailFound[] = "识别完毕，未识别到任何的柱构件";

namespace columndetail {

// One edge of the outline.
struct TSortItem {
  int Index = 0;
  std::unique_ptr<geom::THVNCustomLine2d> Line;
  double DrawnLength = 0;
  double Value = 0;       // the true length, 0 until known
  std::uint8_t Kind = 0;  // 3 from its own dimension, 4 from chains or estimated
  std::uint8_t Unresolved = 0;
};

struct TReferenceItems;

struct TSortItems {
  std::vector<TSortItem> Items;
  double Scale = 0;  // true per drawn; 0 while unknown

  void AddPolygonEdges(const geom::THVNPolygon2d& polygon);
  // Ascending by drawn length, edge order kept among equals.
  void SortByLength();
  // The first item in sorted order read from its own dimension; false when none.
  bool FirstDimensioned(int& index) const;
  TSortItem* FindByIndex(int edgeIndex);
  // Mean true per drawn of the items read from their own dimension; -1 when none is.
  double AverageRatio() const;
  // Values the edges still lacking one; false (nothing valued) when no scale is known.
  bool ApplyScale(TReferenceItems& references);
};

// A dimension value over a stretch of a reference axis.
struct TRefPosItem {
  double Start = 0;
  double End = 0;
  double Length = 0;
  double Value = 0;
};

struct TReferenceItem {
  double Angle = 0;  // in [0, pi)
  geom::THVNVector2d Direction;
  // From point + 1e6 * direction to point - 1e6 * direction; positions are measured from
  // its start.
  std::unique_ptr<geom::THVNLine2d> Axis;
  std::vector<TRefPosItem> Ranges;
  double MaxEnd = -2147483647.0;
  double MinStart = 2147483647.0;

  TReferenceItem(double angle, const geom::THVNVector2d& point);
  double PositionOf(const geom::THVNVector2d& p) const;
  void AddRange(const geom::THVNVector2d& a, const geom::THVNVector2d& b, double value);
};

struct TReferenceItems {
  std::vector<std::unique_ptr<TReferenceItem>> Items;

  // One reference per direction of the polygon's edges, through its box centre.
  void Build(const geom::THVNPolygon2d& polygon);
  // ratios: drawn per true.
  void AddEdge(TSortItem& item, double avgRatio, double minRatio, double maxRatio);
  // A dimension line's projection with its value on the reference of angle (made through
  // the origin when missing).
  void AddDimension(const geom::THVNCustomLine2d& line, double value, double angle);
  bool SumForEdge(const TSortItem& item, double& sum) const;
  // Turns an overall dimension and its partial dimensions into consecutive ranges.
  void MergeAll();
  void Clear() { Items.clear(); }
  int FindDirection(double angle) const;
};

// Rebuilds one outline of a detail drawing from the dimensions around it.
class TPolyLabel {
 public:
  // Simplifies polygon, turns it counter-clockwise and starts it at its lowest-left vertex.
  TPolyLabel(geom::THVNPolygon2d& polygon, TMXTCADEdoContainer* container);
  void Analyze();
  // The true-size outline centred where the drawn one is; nil when it cannot be rebuilt.
  std::unique_ptr<geom::THVNPolygon2d> RebuildPolygon() const;

  // ---- steps, open for tests ----
  bool CollectDimensions();
  // The dimension line drawn for the item's edge; nil when none.
  TMXTCADElementDrawObj* FindDimensionLine(const TSortItem& item) const;
  TMXTCADTextEDO* FindDimensionText(TMXTCADElementDrawObj* line) const;
  std::vector<TMXTCADElementDrawObj*> FindChainDimensionLines(const TSortItem& item) const;
  bool FindExtensionLines(TMXTCADElementDrawObj* line, const geom::THVNCustomLine2d*& e1,
                          const geom::THVNCustomLine2d*& e2) const;
  bool CheckExtensionLines(const geom::THVNCustomLine2d& line, const geom::THVNCustomLine2d& e1,
                           const geom::THVNCustomLine2d& e2) const;

  TSortItems& GetEdges() { return FEdges; }
  TReferenceItems& GetReferences() { return FReferences; }
  bool GetIsCircle() const { return FIsCircle; }
  double GetRadius() const { return FRadius; }
  bool HasScale() const { return FHasScale; }

 private:
  void AnalyzeCircle();
  double RectangleFallback();
  // The objects of the layers of type 4 whose boxes meet box, split into lines and numeric
  // texts.
  void QueryLabelLayer(const geom::THVNBox2d& lineBox, const geom::THVNBox2d& textBox);
  // LineIndex: the dimension lines whose boxes meet the box.
  std::vector<TMXTCADElementDrawObj*> LinesInBox(const geom::THVNBox2d& box) const;

  geom::THVNPolygon2d& FPolygon;
  TMXTCADEdoContainer* FContainer = nullptr;
  TSortItems FEdges;
  TReferenceItems FReferences;
  std::vector<TMXTCADElementDrawObj*> FDimensionLines;
  std::vector<TMXTCADTextEDO*> FDimensionTexts;
  geom::THVNVector2d FCentre;
  geom::THVNBox2d FBox;
  bool FIsCircle = false;
  double FRadius = 0;
  geom::THVNVector2d FCircleCentre;
  // ApplyScale found a scale (or the outline is a circle, which needs none).
  bool FHasScale = false;
};

}  // namespace columndetail

class TMXTIdentifyColumnDetailDrawingUtils {
 public:
  // Replaces the polygon's vertices by its rebuilt true-size outline; false (polygon as it
  // was) when no valid outline comes of it.
  static bool RebuildBorder(geom::THVNPolygon2d& polygon, TMXTCADEdoContainer* container);
};

class TMXTCADColumnDetailIdentifier : public TMXTCADColumnIdentifier {
 public:
  using TMXTCADColumnIdentifier::TMXTCADColumnIdentifier;

  // Always a new type, named after the label made unique on the floor.
  TRecordPtr BuildElementType(const geom::THVNPolygon2d& polygon, const std::string& labelText,
                              TMXTColumnInfo& info) override;
  void ReportResult() override;
  bool CreatesElements() const override { return false; }
  std::string GetProgressHint() const override { return kMsgColumnDetailProgress; }
  bool LimitSegmentLength() const override { return false; }
  std::unique_ptr<geom::THVNPolygon2d> PrepareBorder(const geom::THVNPolygon2d& polygon) override;
};

}  // namespace mxt
