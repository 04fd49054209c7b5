#pragma once

// Beams from a floor's drawing. Border lines on the beam-border layers (type 10) are paired
// into spans; each span is named by a beam label on the first beam-label layer (type 11),
// usually hung from the beam by a leader line ("KL1(3) 300×600": name, span count, width ×
// height), and the name carries over to the following spans of the same beam line. Named
// spans become beams of a type found or made by the beam builder; unnamed spans give none.
// Border lines are cut at columns first, and the beams' ends are fitted into the columns,
// walls and beams they meet.
//
// The automatic run asks first whether to go on (the ends fit best when columns, walls and
// beams are drawn already); range runs start at once. The run changes the project model;
// the caller wraps it in its model change (one undo step).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_line_identifier.h"
#include "cad/cad_span_infos.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/vector2d.h"
#include "model/core/model_db_utils.h"

namespace mxt {

class TMXTCADTextEDO;
class TMXTElementDrawObj;

inline constexpr char kMsgBeamAutoPrompt[] = "自动识别梁之前请先提取梁边线和梁标识";
inline constexpr char kMsgBeamPointPrompt[] = "点选识别梁之前请先提取梁边线";
inline constexpr char kMsgBeamRangePrompt[] = "框选识别梁之前请先提取梁边线和梁标识";
inline constexpr char kMsgBeamConfirm[] =
    "建议识别梁之前先画好柱、梁、墙，此时识别出的梁的端头会自动延伸到柱、梁、墙内，\n\r"
    "而且识别梁跨更为准确，是否继续？";
inline constexpr char kMsgBeamProgress[] = "正在识别梁...";
inline constexpr char kMsgBeamSectionProgress[] = "正在分配梁截面标注...";
inline constexpr char kMsgBeamSectionFormat[] = "截面信息格式错误";
// The elevation a picked beam gets when its type text names none.
inline constexpr char kBeamFloorTopElev[] = "层顶标高";

// Element type ids of beams.
inline constexpr std::int32_t kBeamTypeID = 15;
inline constexpr std::int32_t kFDBeamTypeID = 47;

// The section a named span gets when no label anywhere gives one.
inline constexpr int kBeamDefaultWidth = 300;
inline constexpr int kBeamDefaultHeight = 500;
// No beam is wider than this, whatever a label says.
inline constexpr int kBeamMaxLabelWidth = 5000;

class TMXTCADBeamIdentifier : public TMXTCADLineIdentifier {
 public:
  using TMXTCADLineIdentifier::AutoIdentify;
  using TMXTCADLineIdentifier::PointIdentify;
  using TMXTCADLineIdentifier::TMXTCADLineIdentifier;

  // 0 automatic, 1 point, 2 range.
  enum : std::uint8_t { ModeAuto = 0, ModePoint = 1, ModeRange = 2 };

  // ---- the framework's steps ----
  TMXTCADLayerTypes GetLayerTypes() const override;
  void InitLabelLayer() override;
  std::string GetAutoPrompt() const override { return kMsgBeamAutoPrompt; }
  std::string GetPointPrompt() const override { return kMsgBeamPointPrompt; }
  std::string GetRangeIdentifyPrompt() const override { return kMsgBeamRangePrompt; }
  // Of the leaders that qualify, the one whose outer end lies nearest its beam-name text.
  std::unique_ptr<geom::THVNCustomLine2d> FindLeaderLine(const geom::THVNPolygon2d& polygon,
                                                         double extend) override;
  bool AcceptLeaderLine(const geom::THVNCustomLine2d& line, bool startInside) override;
  // Border and label layers exist and hold objects.
  bool CanIdentify() override;
  bool CanPreciseIdentify() override;
  // Automatic runs ask first (declined: nothing happens); range runs start at once.
  void Identify(bool rangeMode, const std::string& text, std::int32_t param) override;
  TMXTCadElementTypeSet GetElementTypeSet() const override;
  // The preview of a picked border line a: its partner's centre line, width and ";0" in
  // message (empty without a partner).
  void PrepareClear(std::int32_t a, std::int32_t b, std::int32_t c, std::string& message) override;
  // One beam on a picked span: lineText the centre line, labelName the name, sectionText
  // "width×height", typeText "typeA,typeB|elevation". A malformed section raises
  // kMsgBeamSectionFormat; a failure of the platform is shown and ends the request.
  void PointIdentify(const std::string& lineText, const std::string& labelName,
                     const std::string& sectionText, const std::string& typeText);

  // ---- the line identifier's steps ----
  void CollectParallelLines(const geom::THVNCustomLine2d& line, double maxWidth, TSpanInfos& spans,
                            std::uint8_t layerType) override;
  void ParseSectionText(const std::string& text, std::string& sectionText, std::uint8_t& elevKind,
                        std::string& elevText, double& height, double& width) override;
  void FitToSupports() override;
  void PrepareRange(double maxWidth) override;
  double GetWidthTolerance() override { return 10; }
  double GetSupportExtend() override;
  double GetMaxWidth() override;
  void RefineSpans(TSpanInfos& spans) override;
  void AssignLabels(TSpanInfos& spans) override;
  void CreateElements(TSpanInfos& spans, const std::string& text) override;
  std::unique_ptr<TSpanInfos> CreateSpanInfos(TSpanPairFormed onPairFormed,
                                              double maxWidth) override;
  void PrepareLines() override;

  // ---- the beam's own steps ----
  // Makes one beam of the found or made type on the curve; kept (and listed as identified)
  // when it passes the element checks.
  TMXTElementDrawObj* CreateBeam(std::int32_t typeA, std::int32_t typeB, int width, int height,
                                 const geom::THVNCustomLine2d& curve, const std::string& name,
                                 const std::vector<TCustomAxisEDO*>& axisLines,
                                 const std::string& elevText, std::uint8_t elevKind);
  // Writes a beam's top elevation into the type's geometry record as the kind says.
  static void ApplyElevation(zeb::IZEBRecord& geoRecord, const std::string& elevText,
                             std::uint8_t elevKind);
  // The relative form of kind 1: text without its old "+"/"-" tail, then the value's sign
  // and value (nothing for 0).
  static std::string RelativeElevationText(const std::string& text, const std::string& elevText);
  void AssignLeaderLabels(TSpanInfos& spans, double extend);
  void PropagateLabels(TSpanInfos& spans);
  void MergeSameLabel(TSpanInfos& spans, double distance);
  bool CanMergeSpans(const TSpanInfo& a, const TSpanInfo& b, double distance);
  void AssignSectionLabels(TSpanInfos& spans);
  // The beam-name text of a span found through its leader at point.
  TMXTCADTextEDO* FindBeamLabelText(const geom::THVNVector2d& point,
                                    const geom::THVNCustomLine2d& curve, double maxDist,
                                    const geom::THVNCustomLine2d* leader);
  // A beam-name text lying across the span's middle half without a leader of its own.
  TMXTCADTextEDO* FindLabelInSpan(TSpanInfo& span);
  // The span a picked border line makes with its nearest parallel partner.
  struct TBeamPartner {
    std::unique_ptr<geom::THVNCustomLine2d> Centre;
    double Width = 0;
    std::int32_t PartnerID = 0;
  };
  bool FindPartner(std::int32_t edoID, TBeamPartner& partner);
  void ExtendToSupports(TMXTElementDrawObj& beam);
  // Cuts the first border layer's lines at column outlines and deletes the pieces inside.
  void CutAtColumns();
  // Marks the short cross lines closing beam ends as used.
  void DropEndCaps();

  std::uint8_t GetMode() const { return FMode; }
  // The width a label text gives (its size's first number), 0 without a size.
  static int LabelWidth(const std::string& text);

 protected:
  bool IsBeamName(const TMXTCADTextEDO& text) const;

  std::uint8_t FMode = ModeAuto;
  std::unique_ptr<geom::THVNPolygon2d> FLeaderPolygon;
  bool FLabelAtLeaderEnd = false;
  std::int32_t FMaxWidthCache = 0;
  TSpanInfo* FCurrentSpan = nullptr;
  TMXTCADTextEDO* FLeaderText = nullptr;
};

// Makes the beam identifier the class of the beam identify kinds.
void RegisterBeamIdentifiers();

}  // namespace mxt
