#pragma once

// Walls from a floor's drawing. Walls carry no labels: the user chooses wall types (element
// types 0, wall, and 1, insulating wall), and every pair of parallel border lines on the
// concrete (type 5) or masonry (type 6) wall border layers whose distance is the thickness
// of a chosen type whose material and sub-type fit the layer becomes a wall of that type.
// Collinear pieces of one wall are merged across gaps up to MaxGap; when the drawing has
// door and window lines (a layer of type 18 with objects: opening mode) the pieces are
// joined through the openings drawn between them instead. After an automatic run the walls
// are sorted into exterior and interior types (cad_wall_exterior.h).
//
// The identify kinds 5, 6 and 7 make this identifier; no command of the program passes them,
// so it is reached through the identify states' runs by kind only.
//
// The run changes the project model; the caller wraps it in its model change (one undo step).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_line_identifier.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

inline constexpr char kMsgWallConfirm[] =
    "建议识别墙之前先画好柱，\n\r此时识别出的墙的端头会自动延伸到柱内，是否继续？";
inline constexpr char kMsgWallProgress[] = "正在识别墙图元，请稍候……";

// Element type ids of walls.
inline constexpr std::int32_t kWallTypeID = 0;
inline constexpr std::int32_t kInsulatingWallTypeID = 1;

// Walls shorter than this from an automatic or range run are dropped.
inline constexpr double kWallMinLength = 50.0;

class TMXTCADWallIdentifier : public TMXTCADLineIdentifier {
 public:
  using TMXTCadIdentifier::AutoIdentify;
  using TMXTCadIdentifier::PrepareClear;
  using TMXTCADLineIdentifier::PointIdentify;
  using TMXTCADLineIdentifier::TMXTCADLineIdentifier;

  // 0 automatic, 1 point, 2 range.
  enum class TMode : std::uint8_t { Automatic = 0, Point = 1, Range = 2 };

  // ---- the framework's steps ----
  TMXTCADLayerTypes GetLayerTypes() const override;
  // Asks first outside range mode; text: the chosen types' Element IDs, param: MaxGap.
  void Identify(bool rangeMode, const std::string& text, std::int32_t param) override;
  TMXTCadElementTypeSet GetElementTypeSet() const override;
  bool AutoIdentify(const std::string& text, std::int32_t param) override;
  bool RangeIdentify(const geom::THVNVector2d& minCorner, const geom::THVNVector2d& maxCorner,
                     const std::string& text, std::int32_t param) override;

  // The preview of a picked border line: with the wall type of recordText and the gap text,
  // message becomes "<line text>;<thickness>;0" of the wall the line belongs to, empty when
  // none. A gap text that is not an integer raises the conversion error.
  void PrepareClear(std::int32_t lineID, const std::string& recordText, const std::string& gapText,
                    std::string& message);
  // Creates walls of the type of recordText along the previews ("<line text>;...|" items),
  // then joins and fits them. Errors are shown and end the request.
  void PointIdentify(const std::string& previews, std::int32_t b, std::int32_t c,
                     const std::string& recordText);

  // ---- the linear steps ----
  void FitToSupports() override;
  bool CanJoin(TMXTElementDrawObj& a, TMXTElementDrawObj& b) override;
  double GetJoinReach() override;
  std::unique_ptr<geom::THVNCustomLine2d> GetJoinLine(TMXTElementDrawObj& element) override;
  bool NeedsJoin(const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b) override;
  // Option CADWallWidthTol, at least 1.
  double GetWidthTolerance() override;
  // Option CADWallIntExtTol, at least 1.
  double GetSupportExtend() override;
  bool AcceptPartnerDistance(double maxWidth, double distance) override;
  // The largest thickness of the chosen wall types; 0 ends the run.
  double GetMaxWidth() override;
  // False when another wall's line passes the point within 5.
  bool IsFreeEnd(const geom::THVNVector2d& point, TMXTElementDrawObj& element) override;
  void RefineSpans(TSpanInfos& spans) override;
  void CreateElements(TSpanInfos& spans, const std::string& text) override;
  std::unique_ptr<TSpanInfos> CreateSpanInfos(TSpanPairFormed onPairFormed,
                                              double maxWidth) override;
  // The exterior classification, after automatic runs only.
  void AfterIdentify() override;

  // ---- the wall's own steps ----
  // Merges collinear spans of equal width whose gap is shorter than x + 10.
  void MergeSameWidth(TSpanInfos& spans, double x, double tolerance);
  // Merges collinear spans of equal width through the opening drawn between them, or across
  // a gap shorter than MaxGap + 10.
  void MergeAcrossOpenings(TSpanInfos& spans);
  // How far the door and window lines drawn beyond one end of line reach past it, for a
  // wall of that width; false when none lie there.
  bool FindOpeningRun(bool atStart, const geom::THVNCustomLine2d& line, double& length,
                      double width);
  // The Element row whose ID the text gives; nil when the text is no integer or names none.
  std::shared_ptr<zeb::IZEBRecord> FindElementRecord(const std::string& text) const;
  // Whether the wall type's material and sub-type fit a border layer of that type.
  bool MaterialFits(std::uint8_t layerType, const std::shared_ptr<zeb::IZEBRecord>& record) const;
  // A wall of the type along curve, snapped to the axes; nil when it did not survive.
  TMXTElementDrawObj* CreateWall(const std::shared_ptr<zeb::IZEBRecord>& record,
                                 const geom::THVNCustomLine2d& curve,
                                 const std::vector<TCustomAxisEDO*>& axisLines);
  // Whether the drawing's first layer of type 18 holds objects.
  bool IsOpeningMode() const;

  TMode GetMode() const { return FMode; }
  bool GetThicknessGiven() const { return FThicknessGiven; }
  std::int32_t GetMaxGap() const { return FMaxGap; }

 protected:
  // The chosen wall types (Element rows of types 0 and 1 named in TypeIds), in table order.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> ChosenTypes(bool withoutParametric) const;
  std::int32_t IntOption(const char* name) const;

  TMode FMode = TMode::Automatic;
  bool FThicknessGiven = false;
  std::int32_t FMaxGap = 0;

 private:
  // The scan of the door and window lines beside one end of line along probe.
  bool ScanOpeningLines(const geom::THVNCustomLine2d& probe, const geom::THVNCustomLine2d& line,
                        bool atStart, double& halfWidth, double& length) const;
  TMXTElementDrawObj* IdentifiedOfLine(const geom::THVNCustomLine2d& line) const;
  // The line extended at the end nearer to point across the opening beside it, with the
  // run found for a wall of otherWidth; false when there is no opening.
  bool ExtendAcrossOpening(geom::THVNCustomLine2d& line, const geom::THVNVector2d& point,
                           double otherWidth, double ownWidth);
};

// Makes the wall identifier the class of the wall identify kinds.
void RegisterWallIdentifiers();

}  // namespace mxt
