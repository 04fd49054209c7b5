#pragma once

// Readers of the label texts of a structural drawing: names, section sizes ("300×600"), span
// counts ("KL1(2A)"), elevations ("H-0.100"), the stacked texts of one beam label, the text
// form of a plan line and a few small line helpers the linear identifiers share. None keeps
// state.
//
// The patterns run on base::TRegExpr over UTF-8. The multiplication sign "×" is a two-byte
// character there, so it is written as an alternative, never inside a bracket class; where a
// pattern has a second variant for texts that carry that sign, both run in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cad/cad_layers.h"
#include "geom/curve.h"
#include "geom/vector2d.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADLineEDO;
class TMXTCADTextEDO;

// The lines of a foundation label, split at line breaks (missing lines are empty).
struct TMXTPileCapIdentifyInfo {
  std::string Name;
  std::string BottomElevation;
  std::string Height;
};

struct TMXTIsolatedFDIdentifyInfo {
  std::string Name;
  std::string BottomElevation;
  std::string Height;
};

struct TMXTPileIdentifyInfo {
  std::string Name;
  std::string PileType;
  std::string Height;
  std::string TopElevation;
};

// A beam label read by ParseBeamLabel: B is the first number of the size, A the second.
struct TMXTBeamLabel {
  std::string Name;
  int Spans = 0;
  int B = 0;
  int A = 0;
};

// A section label read by ParseBeamSectionLabel. ElevKind: 0 no elevation, 1 relative or
// "H" form, 2 beam-top elevation.
struct TMXTBeamSectionLabel {
  std::string Name;
  int First = 0;
  int Second = 0;
  std::uint8_t ElevKind = 0;
  std::string ElevText;
};

// A text's base line: a point on it and its direction.
struct TMXTTextBaseLine {
  geom::THVNVector2d Point;
  double Angle = 0;
};

// A piece of a linear element: its line, width and two counters.
struct TMXTSpanRecord {
  std::unique_ptr<geom::THVNCustomLine2d> Line;
  double Width = 0;
  int Value1 = 0;
  int Value2 = 0;
};

namespace MXTIdentifyCADCommon {

// ---- Sizes and names ----
// "A*B".
std::string FormatSize(int a, int b);
// The first size of the text as "A*B"; empty when there is none or a number is 0.
std::string NormalizeSizeText(std::string_view text);
// The first size of the text (an optional "/n" and "Y a×b" tail are taken into matched but
// not returned). False, with a, b 0 and matched empty, when none or a number is 0.
bool ParseSizeText(std::string_view text, int& a, int& b, std::string& matched);
bool HasSizeText(std::string_view text);
// The whole text is one size; the numbers are returned also when one of them is 0.
bool ParseExactSize(std::string_view text, int& a, int& b);
// Drops a span suffix such as "(2A)" at the end: KL1(2A) gives KL1.
std::string StripSpanSuffix(std::string_view text);
// A beam name with its span count in parentheses and an optional size. The name keeps the
// parenthesis; a label with no parenthesis counts one span.
TMXTBeamLabel ParseBeamLabel(std::string_view text);
// Some code of the seven beam code options occurs in the text (full-width signs made
// half-width, letter case ignored).
bool TextHasBeamCode(const TMXTCADEdoContainer& cadContainer, std::string_view text);

// Reads size, elevation and name of a section label. Name keeps its value when nothing is
// left for it.
void ParseBeamSectionLabel(std::string_view source, bool parseSize, TMXTBeamSectionLabel& label);
// Takes the elevation out of text: after "相对" (kind 1), after "梁顶标高" (kind 2), or an
// "H" form such as "(H-0.100)" (kind 1); kind 0 and "0" when there is none. Every digit
// before the point is read.
void ParseElevation(std::string& text, std::uint8_t& elevKind, std::string& elevText);
// A size written as separate words ("KL1 300 x 600"): the last one found is taken out of
// text, whose remaining words are joined by line breaks.
void ExtractSpacedSize(std::string& text, int& first, int& second);
std::string TrimLabelChars(std::string_view text);
// Control characters, the space, ",", "(" and ")".
bool IsLabelTrimChar(char c);

// ---- Beam label texts ----
// The leader line of a beam label: an unbroken straight line across the text's direction
// whose extension passes the text's start within half the text height, nearest the start
// (within 2 h + 100); failing that, the one nearest the end (within 2 h + 200). Only lines
// of layerTypes (every layer when 0), only selected ones when onlySelected.
TMXTCADLineEDO* FindLabelLeaderForText(TMXTCADEdoContainer& cadContainer, TMXTCADTextEDO& text,
                                       TMXTCADLayerTypes layerTypes, bool onlySelected);
using TMXTLabelTextFilter = std::function<bool(TMXTCADTextEDO&)>;
// The stacked texts of the label whose name is nameText, top to bottom (across the name's
// direction): text starts with a line break and holds one line per text; edoIDs follow the
// same order. layerType 0 searches every layer.
bool CollectMultiLineLabel(TMXTCADEdoContainer& cadContainer, TMXTCADTextEDO& nameText,
                           std::uint8_t layerType, const TMXTLabelTextFilter& filter,
                           std::vector<std::int32_t>& edoIDs, std::string& text);
bool CollectMultiLineLabelOfSet(TMXTCADEdoContainer& cadContainer, TMXTCADTextEDO& nameText,
                                TMXTCADLayerTypes layerTypes, const TMXTLabelTextFilter& filter,
                                std::vector<std::int32_t>& edoIDs, std::string& text);
// The start point moved past the text's leading blanks.
geom::THVNVector2d TextStartAfterSpaces(const TMXTCADTextEDO& text);
// Parallel (within 0.001) and one point within distance of the other line.
bool SameLineAs(const TMXTTextBaseLine& a, const TMXTTextBaseLine& b, double distance);
// The candidate lies on the same side of the leader, at the same offset, as the name text.
bool LabelOnSameSide(const TMXTCADTextEDO& nameText, const TMXTCADTextEDO& candidate,
                     const TMXTCADLineEDO& leader);

// ---- Lines ----
// "kind,x1,y1,x2,y2[,radius]": kind -1 for a straight line, else the arc's sense (1..4).
// Missing or bad numbers read as 0; an unknown sense gives the straight line.
std::unique_ptr<geom::THVNCustomLine2d> ParseLineText(std::string_view text);
std::string LineToText(const geom::THVNCustomLine2d& line);
void FillSpanRecord(TMXTSpanRecord& record, const geom::THVNCustomLine2d& line, double width,
                    int value1, int value2);
void AppendPoint(std::vector<geom::THVNVector2d>& points, const geom::THVNVector2d& point);
void DeletePoint(std::vector<geom::THVNVector2d>& points, int index);
// Walks from the last point to the first and drops a point equal to an earlier one.
void RemoveDuplicatePoints(std::vector<geom::THVNVector2d>& points, double tolerance);
bool IsValidArc(const geom::THVNCustomLine2d& line);
// b lies along a (same line or circle) over a stretch.
bool CurvesOverlap(const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b);
geom::THVNVector2d UnitVector(double angle);
void NormalizeVector(geom::THVNVector2d& v);

}  // namespace MXTIdentifyCADCommon

namespace MXTIdentifyCommon {

void SplitPileCapLabel(TMXTPileCapIdentifyInfo& info, std::string_view text);
void SplitIsolatedFDLabel(TMXTIsolatedFDIdentifyInfo& info, std::string_view text);
void SplitPileLabel(TMXTPileIdentifyInfo& info, std::string_view text);
// Some code of the option's code list occurs in the text, letter case ignored.
bool TextHasOptionCode(const TMXTCADEdoContainer& cadContainer, std::string_view text,
                       std::string_view optionName);
bool TextHasPileCode(const TMXTCADEdoContainer& cadContainer, std::string_view text);
bool TextHasPileCapCode(const TMXTCADEdoContainer& cadContainer, std::string_view text);
bool TextHasIsolatedFDCode(const TMXTCADEdoContainer& cadContainer, std::string_view text);
// The record has the field and the field's flag property (an expression over the record,
// such as "VisibleFlag") holds; false without the field or the property.
bool IsFieldVisible(const zeb::IZEBRecord& record, std::string_view fieldName,
                    std::string_view flagName);

}  // namespace MXTIdentifyCommon

}  // namespace mxt
