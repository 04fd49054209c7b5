#pragma once

// Material rules shared by element classes (which material counts as concrete, which material
// a wall-face finish or dado takes over from its host) and the parameters of section
// description texts ("a=240;b=120;h=60", or bare values read by position).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace mxt {

class TMXTElementDrawObj;

namespace MXTEDOCommon {

inline constexpr std::int32_t kWallFinishType = 36;
inline constexpr std::int32_t kDadoType = 37;
inline constexpr std::int32_t kInsulatingWallType = 1;
inline constexpr std::int32_t kInsulatingLayerType = 86;

bool IsConcreteMaterial(std::string_view material);

// Whether the element's brick-mould thickness is shown: the schema of the table holding its
// "BrickMoldThickness" field carries an extended property "BrickMoldThickness" whose
// attribute "VisibleFlag" is an expression over that row. The attributes are written in the
// property's value as "VisibleFlag=<expression>" (our engine's extended properties have no
// separate attribute list). No field, property or attribute: false. An expression that does
// not evaluate raises to the caller.
bool IsBrickMoldThicknessVisible(const TMXTElementDrawObj& edo);
// Finishes and dados without a material of their own take the host's matched material.
bool IsConcreteElement(const TMXTElementDrawObj& edo);

// The layer of an insulating wall nearest to the finish; installed by the insulating-wall
// class. Unset, or answering nil: the finish gets an empty material.
using TMXTNearestLayerFinder =
    std::function<TMXTElementDrawObj*(TMXTElementDrawObj& wall, const TMXTElementDrawObj& finish)>;
void SetNearestLayerFinder(TMXTNearestLayerFinder finder);

// Raises "找不到属性 %s 的值" when the host has no "Material" property.
void GetFinishHostMaterial(const TMXTElementDrawObj& edo, std::string& material);
void MatchAttachedMaterial(std::int32_t ownType, std::int32_t hostType,
                           const std::string& hostMaterial, zeb::IZEBModel& model,
                           std::string& material);

// A text split like a delimited string list: the delimiter and blanks separate, double quotes
// group (a doubled quote inside stands for one). With empty items, two delimiters in a row or a
// trailing one open an empty item; without, runs of delimiters count as one blank.
std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter = ';',
                                            bool keepEmptyItems = true);

// Item index (0-based) of the text split like a delimited string list (";" and blanks
// separate, double quotes group), cut at "="; value is the part after "=". A position beyond
// the items raises.
void GetDelimitedItemValue(std::string_view text, std::int32_t index, std::string& value);
// -1 when the section kind has no parameter list or the name is not in it.
std::int32_t SectionParamIndex(std::string_view name, std::int32_t sectionKind);
// The value of name=value (names without regard to case); when there is none, the bare item
// at the parameter's position (section kind -1 turns that off). Never raises.
void GetSectionParam(std::string_view text, std::string_view name, std::int32_t sectionKind,
                     std::string& value);

}  // namespace MXTEDOCommon

}  // namespace mxt
