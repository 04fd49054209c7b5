#pragma once

// Doors, windows, door-windows and wall openings from a floor's drawing. Every text on the
// first opening-label layer (type 9) names an opening element the floor already has (made by
// hand or from the door-and-window schedule). The label's wall is the nearest wall of the
// floor turned like the label; the opening goes into it where the label projects onto the
// wall's axis, moved into the gap between two jamb lines of the wall border layers (types 5
// and 6) when a gap there fits the opening's width. An opening that fails the element checks
// is deleted again.
//
// The automatic run reads every label of the layer, the range run the labels the range
// selected; neither asks anything per label. Identifying one label by point asks before an
// opening goes where no jamb confirmed it. A placement prepared for a given point (the outline
// of the opening in its wall, the wall and the length along its axis) is made as prepared.
//
// The runs change the project model; their commands wrap them in one model change (one undo
// step).

#include <cstdint>
#include <string>

#include "cad/cad_identifier_base.h"
#include "geom/vector2d.h"
#include "model/core/model_db_utils.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

class TMXTCADTextEDO;
class TMXTElementDrawObj;

inline constexpr char kMsgOpeningAutoPrompt[] = "自动识别门窗洞之前请先提取门窗洞标识";
inline constexpr char kMsgOpeningRangePrompt[] = "框选识别门窗洞之前请先提取门窗洞标识";
inline constexpr char kMsgOpeningNeedsWallBorders[] = "精确识别门窗洞之前请先提取墙边线";
inline constexpr char kMsgOpeningWithoutWallBorders[] =
    "建议先提取墙边线，否则识别的门窗位置完全根据门窗标识位置判断，选是直接识别，选否退出命令？";
inline constexpr char kMsgOpeningProgress[] = "正在识别门窗洞...";
inline constexpr char kMsgOpeningsFound[] = "识别完毕，共识别到门窗洞%d个    ";
inline constexpr char kMsgNoOpeningFound[] = "识别完毕，未识别到任何的门窗洞构件图元     ";
inline constexpr char kMsgOpeningElementMissing[] =
    "没有找到名为%s的门窗洞构件，请先识别门窗表或建立门窗洞构件后，再进行识别";
inline constexpr char kMsgOpeningWallMissing[] = "没有找到门窗洞所在的墙";
inline constexpr char kMsgOpeningPlaceBadText[] = "坐标信息格式错误";
inline constexpr char kMsgOpeningPlaceNoElement[] = "没有找到名为%s的门窗洞构件";

// Element type ids of openings.
inline constexpr std::int32_t kDoorTypeID = 4;
inline constexpr std::int32_t kWindowTypeID = 5;
inline constexpr std::int32_t kDoorWindowTypeID = 6;
inline constexpr std::int32_t kWallOpeningTypeID = 7;

// How far a label may lie from its wall's centre line (strictly), and the half side of the
// square searched for walls around it.
inline constexpr double kOpeningWallDistance = 6000.0;
inline constexpr double kOpeningWallSearch = 3500.0;
// Degrees a label may be turned against a straight wall.
inline constexpr double kOpeningWallAngleDeg = 10.0;
// A jamb gap fits an opening whose width it equals within this.
inline constexpr double kOpeningJambFit = 20.0;

class TMXTCADHoleIdentifier : public TMXTCadIdentifier {
 public:
  using TMXTCadIdentifier::AutoIdentify;
  using TMXTCadIdentifier::PointIdentify;
  using TMXTCadIdentifier::PrepareClear;
  using TMXTCadIdentifier::TMXTCadIdentifier;

  // ---- the framework's steps ----
  void InitLabelLayer() override;
  std::string GetAutoPrompt() const override { return kMsgOpeningAutoPrompt; }
  std::string GetRangeIdentifyPrompt() const override { return kMsgOpeningRangePrompt; }
  // Some wall border lines to place by; says so when there are none.
  bool CanPreciseIdentify() override;
  void Identify(bool rangeMode, const std::string& text, std::int32_t param) override;
  TMXTCadElementTypeSet GetElementTypeSet() const override;

  // Prepares the placement of an opening at a point. data: "x,y|name|wall id". result: the
  // opening's outline in its wall (polygon text), "|", the wall's id, "|", the length along the
  // wall's axis; empty when nothing could be prepared (the reason was shown).
  void PrepareClear(std::int32_t a, std::int32_t b, std::int32_t c, std::string& result,
                    const std::string& data);
  // data: a placement PrepareClear made (the opening named labelText is made there as it is),
  // or the id of a label text of the drawing, identified with a question where no jamb fits.
  void PointIdentify(const std::string& data, const std::string& labelText);

  // ---- the steps of one label ----
  // Places the opening the label names; false with the reason in message (empty when the
  // user declined).
  bool IdentifyLabel(TMXTCADTextEDO& text, std::string& message);
  // The floor's opening element of that name; nil when the first element of that name on
  // the floor is none or is no opening.
  TRecordPtr FindOpeningElement(const std::string& name) const;
  // The width stored with the element's type; 0 when it has none.
  double OpeningWidth(const zeb::IZEBRecord& element) const;
  // The floor's nearest wall under 6000 from point whose straight axis runs like angle.
  TMXTElementDrawObj* NearestWall(const geom::THVNVector2d& point, double angle) const;
  // Moves position (a length along the wall's axis) into a gap between jamb lines that
  // fits the opening.
  void SnapToJambs(TMXTElementDrawObj& wall, double& position, double labelWidth,
                   double openingWidth) const;
  // The element's opening at position along the wall's axis, kept when it passes the
  // element checks (counted) and deleted otherwise (the first check message in message).
  TMXTElementDrawObj* PlaceOpening(const zeb::IZEBRecord& element, TMXTElementDrawObj& wall,
                                   double position, std::string& message);
  bool AcceptOpening(TMXTElementDrawObj& opening, std::string& message);

  int GetCount() const { return FCount; }
  bool GetNoConfirm() const { return FNoConfirm; }

 protected:
  int FCount = 0;
  bool FNoConfirm = false;
};

// Makes the opening identifier the class of the opening identify kinds.
void RegisterOpeningIdentifiers();

}  // namespace mxt
