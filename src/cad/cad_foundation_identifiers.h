#pragma once

// Pile caps, piles and isolated foundations drawn as closed outlines on a border layer, named
// by a text (sometimes hung on a leader line) on a label layer. The shared base closes the
// border lines into outlines, finds each outline's label and hands outline and label to the
// kind, which finds or creates the element type (through the builders) and places one element
// on the floor. A run is one undo step of its caller; the identifiers log nothing themselves.
//
// A label of more than one line (name, then elevations and height) carries its own height and
// elevation; a one-line label, and every label the search finds, leaves the height to the CAD
// options.

#include <cstdint>
#include <memory>
#include <string>

#include "cad/cad_element_builders.h"
#include "cad/cad_identifier_base.h"
#include "cad/cad_label_parsing.h"
#include "cad/cad_section_parsers.h"
#include "model/core/model_db_utils.h"

namespace zeb {
class IZEBModel;
}

namespace mxt {

class TMXTEDOContainer;
class TMXTElementDrawObj;

inline constexpr char kMsgFoundationAutoPrompt[] = "自动识别%s之前请先提取%s边线";
inline constexpr char kMsgFoundationPointPrompt[] = "点选识别%s之前请先提取%s边线";
inline constexpr char kMsgFoundationRangePrompt[] = "框选识别%s之前请先提取%s边线";
inline constexpr char kMsgFoundationProgress[] = "正在识别%s...";
inline constexpr char kMsgFoundationsFound[] = "识别完毕，共识别到%s %d 个";
inline constexpr char kMsgNoFoundationFound[] = "识别完毕，未识别到任何的%s构件图元";
inline constexpr char kMsgPileCapSizeInvalid[] = "桩承台尺寸非法";
inline constexpr char kMsgPileSizeInvalid[] = "桩尺寸非法";
inline constexpr char kMsgIsolatedFDSizeInvalid[] = "独立基础尺寸非法";

// Outlines below this area (mm²) are no foundations.
inline constexpr double kFoundationMinArea = 2000;
// How far from its outline a label may stand.
inline constexpr double kFoundationLabelReach = 6000;

class TMXTCADFoudationIdentifier : public TMXTCadIdentifier {
 public:
  using TMXTCadIdentifier::AutoIdentify;
  using TMXTCadIdentifier::PointIdentify;
  using TMXTCadIdentifier::TMXTCadIdentifier;

  std::string GetAutoPrompt() const override;
  std::string GetPointPrompt() const override;
  std::string GetRangeIdentifyPrompt() const override;
  // The identifier's layers hold at least one object.
  bool CanIdentify() override;
  void Identify(bool rangeMode, const std::string& text, std::int32_t param) override;
  void PrepareClear(std::int32_t a, std::int32_t b, std::int32_t c, std::string& message) override;

  // One outline, given as polygon text, with its label text; nothing when either is empty.
  virtual void PointIdentify(const std::string& polygonText, const std::string& labelText);
  // The project model's update bracket around a run.
  virtual void BeginModelUpdate();
  virtual void EndModelUpdate();
  // Makes the element of one outline; labelText empty: the outline's label is searched.
  virtual void IdentifyBorder(const geom::THVNPolygon2d& /*border*/,
                              const std::string& /*labelText*/) {}
  virtual std::string GetKindName() const = 0;
  // Whether a text may name an element of this kind; the base takes any.
  virtual bool IsLabelText(const TMXTCADTextEDO& /*text*/) { return true; }

  // The name of an outline's label (trimmed): texts over the outline holding the kind's code,
  // then the nearest such text from the leader's end (or the outline's inner chord), then any
  // text over the outline, then the nearest free text. False, name empty, when none.
  bool FindBorderLabel(const geom::THVNPolygon2d& border, std::string& name);
  // The middle of the longest inside stretch of the vertical through the outline's box centre;
  // the middle of the whole vertical when none.
  static geom::THVNVector2d BorderChordPoint(const geom::THVNPolygon2d& border);

  int GetCount() const { return FCount; }

 protected:
  void IdentifyAll(bool rangeMode, const std::string& labelText);
  // A valid polygon of at least kFoundationMinArea.
  static bool IsFoundationOutline(const geom::THVNPolygon2d& border);
  std::int32_t GetFloorID() const;
  const TMXTAxisInts* GetAxisInts() const;

  // What differs between pile caps and isolated foundations.
  struct TComplexKind {
    std::int32_t ElementTypeID = 0;
    std::int32_t UnitTypeID = 0;
    const TMXTCADComplexElemBuilder* Builder = nullptr;
    const char* LengthField = "";  // the rectangle's longer side
    const char* WidthField = "";
    const char* HeightOption = "";
    const char* SizeMessage = "";
  };
  // Parsing, type look-up or creation, and the element, for pile caps and isolated
  // foundations alike; name: the label's name line, height and bottom: its other lines.
  void IdentifyComplexBorder(const TComplexKind& kind, const geom::THVNPolygon2d& border,
                             const std::string& labelText, bool useOptionHeight,
                             const std::string& name, const std::string& height,
                             const std::string& bottomElevation, TMXTComplexElemInfo& info);
  // The unit of a new type; nil when the type could not be made.
  TRecordPtr CreateComplexType(const TComplexKind& kind, const std::string& name,
                               bool useOptionHeight, const std::string& height,
                               const TMXTComplexElemInfo& info);
  void CreateComplexElement(const TRecordPtr& unit, const geom::THVNPolygon2d& border,
                            bool useOptionHeight, const std::string& bottomElevation,
                            bool typeIsNew, TMXTComplexElemInfo& info);
  // Lays the row's stored section onto the border; false when the section cannot be laid.
  bool MatchSection(const zeb::IZEBRecord& row, const geom::THVNPolygon2d& border,
                    std::uint8_t& mirrored, double& angle, geom::THVNVector2d& insertPoint) const;
  // An element of elementID shaped by the section of sectionRow, placed by the placement;
  // counted when it validates, else deleted. propName (when given) := propValue.
  void PlaceElement(std::int32_t elementID, const zeb::IZEBRecord& sectionRow, bool mirrored,
                    double angle, const geom::THVNVector2d& insertPoint, const char* propName,
                    const std::string& propValue, bool typeIsNew);
  // A label's elevation on the element: its own value where the element keeps one, else on
  // its type when the type was made for it (typeIsNew).
  static void WriteLabelProperty(TMXTElementDrawObj& edo, const char* name,
                                 const std::string& value, bool typeIsNew);

  int FCount = 0;
};

class TMXTCADPileCapIdentifier : public TMXTCADFoudationIdentifier {
 public:
  using TMXTCADFoudationIdentifier::TMXTCADFoudationIdentifier;

  TMXTCADLayerTypes GetLayerTypes() const override;
  void InitLabelLayer() override;
  TMXTCadElementTypeSet GetElementTypeSet() const override;
  void IdentifyBorder(const geom::THVNPolygon2d& border, const std::string& labelText) override;
  std::string GetKindName() const override { return "桩承台"; }
  bool IsLabelText(const TMXTCADTextEDO& text) override;

  const TMXTPileCapIdentifyInfo& GetLabelInfo() const { return FLabelInfo; }
  bool GetUseOptionHeight() const { return FUseOptionHeight; }

 private:
  TMXTPileCapIdentifyInfo FLabelInfo;
  bool FUseOptionHeight = true;
};

class TMXTCADPileIdentifier : public TMXTCADFoudationIdentifier {
 public:
  using TMXTCADFoudationIdentifier::TMXTCADFoudationIdentifier;

  TMXTCADLayerTypes GetLayerTypes() const override;
  void InitLabelLayer() override;
  TMXTCadElementTypeSet GetElementTypeSet() const override;
  void IdentifyBorder(const geom::THVNPolygon2d& border, const std::string& labelText) override;
  std::string GetKindName() const override { return "桩"; }
  bool IsLabelText(const TMXTCADTextEDO& text) override;

  const TMXTPileIdentifyInfo& GetLabelInfo() const { return FLabelInfo; }
  bool GetUseOptionHeight() const { return FUseOptionHeight; }

 private:
  TRecordPtr CreatePileType(const std::string& name, const TMXTPileInfo& info);
  void WritePileType(zeb::IZEBModel& model, const TElementRecords& records,
                     const TMXTPileInfo& info);
  bool ComputePilePlacement(const TRecordPtr& type, const geom::THVNPolygon2d& border,
                            TMXTPileInfo& info);
  void CreatePileElement(const TRecordPtr& type, const geom::THVNPolygon2d& border, bool typeIsNew,
                         TMXTPileInfo& info);

  TMXTPileIdentifyInfo FLabelInfo;
  bool FUseOptionHeight = true;
};

class TMXTCADIsolatedFDIdentifier : public TMXTCADFoudationIdentifier {
 public:
  using TMXTCADFoudationIdentifier::TMXTCADFoudationIdentifier;

  TMXTCADLayerTypes GetLayerTypes() const override;
  void InitLabelLayer() override;
  TMXTCadElementTypeSet GetElementTypeSet() const override;
  void IdentifyBorder(const geom::THVNPolygon2d& border, const std::string& labelText) override;
  std::string GetKindName() const override { return "独立基础"; }
  bool IsLabelText(const TMXTCADTextEDO& text) override;

  bool GetUseOptionHeight() const { return FUseOptionHeight; }
  const TMXTIsolatedFDIdentifyInfo& GetLabelInfo() const { return FLabelInfo; }

 private:
  bool FUseOptionHeight = true;
  TMXTIsolatedFDIdentifyInfo FLabelInfo;
};

// Registers the three classes for their identify kinds (start-up, and the tests).
void RegisterFoundationIdentifiers();

}  // namespace mxt
