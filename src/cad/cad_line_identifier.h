#pragma once

// The common base of the identifiers of linear elements (beams and walls). A run cleans the
// border layers, groups every border line with its possible partners, pairs each group into
// spans (cad_span_infos.h), lets the subclass refine the spans and create the elements, joins
// the new elements' ends at corners and tees, fits their ends into columns and snaps their
// reference lines onto grid axes. The subclasses differ through the virtual steps below.
//
// CAD object tags during a run: 0 free, 1 used (texts, objects outside the range, lines
// already paired), 3 re-admitted for a while, -1 to be deleted (cadmark::*).
//
// The run changes the project model; the caller wraps it in its model change (one undo step).
// GUI thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/cad_box_grid.h"
#include "cad/cad_identifier_base.h"
#include "cad/cad_span_infos.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/vector2d.h"

namespace mxt {

class TCustomAxisEDO;
class TMXTCADElementDrawObj;
class TMXTCADLayer;
class TMXTCADLineEDO;
class TMXTElementDrawObj;

// Element type ids the line identifier reads.
inline constexpr std::int32_t kLineColumnTypeID = 25;
inline constexpr std::int32_t kLineAxisGridTypeID = 74;
inline constexpr std::int32_t kLineAuxAxisTypeID = 75;

// The distance within which two elements' boxes or bands count as meeting for a join.
inline constexpr double kLineJoinReach = 5.0;

// One column of the floor, rebuilt for every run.
struct TColumnShapeInfo {
  geom::THVNBox2d Box;  // from the column's 3D box
  std::int32_t EdoID = 0;
  const geom::THVNMultiPolygon2d* Outline = nullptr;  // owned by the column's shape
  geom::THVNBox2d OutlineBox;                         // of Outline
  geom::THVNVector2d InsertPoint;
};

class TMXTCADLineIdentifier : public TMXTCadIdentifier {
 public:
  using TMXTCadIdentifier::AutoIdentify;
  using TMXTCadIdentifier::PointIdentify;
  using TMXTCadIdentifier::TMXTCadIdentifier;
  ~TMXTCADLineIdentifier() override;

  // ---- the framework's steps ----
  // text: a comma-separated list of element-type record IDs (may be empty); param is passed
  // on to the subclass unchanged.
  void Identify(bool rangeMode, const std::string& text, std::int32_t param) override;
  // Clears the marks and the identified list; the subclasses give the four values a meaning.
  void PointIdentify(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override;

  // ---- the linear steps, in slot order (18 to 35) ----
  // 18: adds to spans every free line of the identifier's layers of layerType that is of
  // line's kind, parallel to it and at an accepted distance (line itself and its collinear
  // continuations too), unless spans holds its CAD object already.
  virtual void CollectParallelLines(const geom::THVNCustomLine2d& line, double maxWidth,
                                    TSpanInfos& spans, std::uint8_t layerType);
  // 19: reads a label group's text into its section text, elevation kind and text, height
  // and width (0 when absent). The base only clears the section text.
  virtual void ParseSectionText(const std::string& text, std::string& sectionText,
                                std::uint8_t& elevKind, std::string& elevText, double& height,
                                double& width);
  // 20: fits the identified elements to their supports; nothing here.
  virtual void FitToSupports() {}
  // 21: whether two identified elements may be joined: their 2D boxes meet within 5.
  virtual bool CanJoin(TMXTElementDrawObj& a, TMXTElementDrawObj& b);
  // How far apart two elements' 2D boxes may lie for CanJoin to hold; negative when CanJoin
  // may hold for any two.
  virtual double GetJoinReach() { return kLineJoinReach; }
  // 22: the line an element is joined by (a new curve): a clone of its own line.
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetJoinLine(TMXTElementDrawObj& element);
  // 23: whether two element lines still need joining: they do not already cross in one point.
  virtual bool NeedsJoin(const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b);
  // 24: range mode, before pairing, with the maximum width; nothing here.
  virtual void PrepareRange(double /*maxWidth*/) {}
  // 25: the tolerance added to the maximum width.
  virtual double GetWidthTolerance() { return 5.0; }
  // 26: how far beyond an element's end a column is looked for.
  virtual double GetSupportExtend() { return 10.0; }
  // 27: whether a partner at distance lies within reach (strictly below maxWidth).
  virtual bool AcceptPartnerDistance(double maxWidth, double distance);
  // 28: the largest partner distance; 0 ends the run without change.
  virtual double GetMaxWidth() = 0;
  // 29: whether an element's end at point may be moved; always here.
  virtual bool IsFreeEnd(const geom::THVNVector2d& /*point*/, TMXTElementDrawObj& /*element*/) {
    return true;
  }
  // 30: refines one group's spans.
  virtual void RefineSpans(TSpanInfos& spans) = 0;
  // 31: labels the spans of the whole run; nothing here.
  virtual void AssignLabels(TSpanInfos& /*spans*/) {}
  // 32: creates the elements of the run's spans; text is Identify's text.
  virtual void CreateElements(TSpanInfos& spans, const std::string& text) = 0;
  // 33: a new span container of the subclass's kind.
  virtual std::unique_ptr<TSpanInfos> CreateSpanInfos(TSpanPairFormed onPairFormed,
                                                      double maxWidth) = 0;
  // 34: after the elements are made, joined and fitted; nothing here.
  virtual void AfterIdentify() {}
  // 35: cleans the border layers: zero-length lines, duplicates and overlaps, touching
  // collinear pieces joined.
  virtual void PrepareLines();

  // ---- shared services ----
  // Clears TypeIds and adds every non-empty trimmed piece of the comma-separated text as an
  // integer; a piece that is not one raises base::EConvertError.
  void ParseTypeIds(const std::string& text);
  // Clear spans, CollectParallelLines, Normalize.
  void CollectSpans(const geom::THVNCustomLine2d& line, double maxWidth, TSpanInfos& spans,
                    std::uint8_t layerType);
  // Sets the tag of the CAD object with that EDO ID (the working container's pair callback).
  void MarkUsed(std::int32_t edoID, std::int32_t tag);
  // In range mode removes the object from the view's selection.
  void Unselect(TMXTCADElementDrawObj* object);
  void AddIdentified(TMXTElementDrawObj* element) { FIdentified.push_back(element); }
  // One TColumnShapeInfo for every column of the floor, in the floor's order.
  void LoadColumnShapes();
  void ClearColumnShapes() {
    FColumnShapes.clear();
    FColumnGrid.Clear();
    FColumnOutlineGrid.Clear();
  }
  // The positions in GetColumnShapes (ascending) of the columns whose Box may meet rect
  // within tol; each still to be tested.
  void ColumnsNear(const geom::THVNBox2d& rect, double tol, std::vector<int>& numbers) const {
    FColumnGrid.Query(rect, tol, numbers);
  }
  // The axes of the floor's axis grids and its auxiliary axes (not owned).
  std::vector<TCustomAxisEDO*> CollectAxisLines();
  // Moves an element's line onto the parallel axis that crosses it over the longest stretch
  // and sets its AxisOffset so that the body stays where it was.
  void SnapAxisOffset(TMXTElementDrawObj& element, const std::vector<TCustomAxisEDO*>& axisLines);
  // Ends that stop short of a column or run into it move to the foot of the column's
  // insertion point on the element's line.
  void FitToColumns(TMXTElementDrawObj& element);
  // Removes from the element's line what same-kind elements cover; every piece shorter than
  // minLength or refused by validation is deleted. element becomes nil when it was deleted.
  void SplitAndValidate(TMXTElementDrawObj*& element, double minLength);
  // Deletes duplicates on layer and stretches partly overlapping collinear lines over both.
  void MergeOverlappingLines(TMXTCADLayer& layer);

  // ---- end joining ----
  // Extends the identified elements' ends so that corners and tees close; typeSet: the
  // element types already on the floor an extension must not repeat.
  void JoinElementEnds(const TMXTCadElementTypeSet& typeSet);
  // Both straight; true when one was deleted (its pointer is then nil).
  bool JoinLines(TMXTElementDrawObj*& a, TMXTElementDrawObj*& b);
  // p straight, q on an arc; true when p was deleted.
  bool JoinMixed(TMXTElementDrawObj*& p, TMXTElementDrawObj*& q);
  // Extends the end of the element's line nearer to from onto target; kept only when the
  // element then overlaps nothing.
  bool ExtendElementTo(TMXTElementDrawObj& element, const geom::THVNCustomLine2d& target,
                       const geom::THVNVector2d& from, bool firstOnly);
  // Moves the end of curve nearer to from onto an intersection of its extension with target
  // that lies outside it; false when there is none.
  static bool ExtendToIntersection(geom::THVNCustomLine2d& curve,
                                   const geom::THVNCustomLine2d& target,
                                   const geom::THVNVector2d& from, bool firstOnly);
  // Whether an element of the join's types on the floor already runs along segment.
  bool MatchesExisting(const geom::THVNCustomLine2d& segment);

  const std::vector<std::unique_ptr<TColumnShapeInfo>>& GetColumnShapes() const {
    return FColumnShapes;
  }
  const std::set<std::int32_t>& GetTypeIds() const { return FTypeIds; }
  std::vector<TMXTElementDrawObj*>& GetIdentified() { return FIdentified; }

 protected:
  // The element's own line (its line shape's), nil without one.
  static const geom::THVNCustomLine2d* ElementLine(const TMXTElementDrawObj& element);
  // Replaces the element's line by a copy of curve.
  static void SetElementLine(TMXTElementDrawObj& element, const geom::THVNCustomLine2d& curve);
  static double ElementWidth(const TMXTElementDrawObj& element);

  std::vector<std::unique_ptr<TColumnShapeInfo>> FColumnShapes;
  TCadBoxGrid FColumnGrid;         // of FColumnShapes' Box
  TCadBoxGrid FColumnOutlineGrid;  // of FColumnShapes' OutlineBox
  std::set<std::int32_t> FTypeIds;
  std::vector<TMXTElementDrawObj*> FIdentified;

 private:
  // The border lines of the run's layers, in visit order, with what the partner search
  // compares first; held while the run walks its groups (nothing moves the lines then).
  struct TRunLine {
    TMXTCADLineEDO* Edo = nullptr;
    const geom::THVNCustomLine2d* Curve = nullptr;
    std::uint8_t LayerType = 0;
    bool Arc = false;
    double Angle = 0;  // of a straight line
  };
  void CollectRunLines();
  bool FRunLinesHeld = false;
  std::vector<TRunLine> FRunLines;
  // The same lines by EDO ID (the first of an ID, as the drawing's own look-up finds it).
  std::unordered_map<std::int32_t, TMXTCADLineEDO*> FRunLineByID;

  // The objects of the drawing's layers of that type whose boxes meet box.
  std::vector<TMXTCADElementDrawObj*> LinesNear(std::uint8_t layerType, const geom::THVNBox2d& box);
  bool ExtendToTarget(TMXTElementDrawObj& p, const geom::THVNCustomLine2d& lp,
                      const geom::THVNCustomLine2d& lq, double qWidth,
                      const geom::THVNVector2d& endPoint);

  TMXTCadElementTypeSet FJoinTypes;
};

}  // namespace mxt
