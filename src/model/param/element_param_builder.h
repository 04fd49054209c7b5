#pragma once

// The stored section values of an element follow its section object (the object attached to
// its Element row): width, height, perimeter and area (and the opening area of door-windows)
// in its _GEO row, the length of a pier along the lower edge of its section, and the volume
// of a pile. Values are computed in 64 bits and written as 32-bit integers; an area that
// does not fit raises EMXTException (-1) with the messages below, and the writes of that
// update are undone with its bracket, so the row keeps its previous values whole.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace zeb {
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTMultiPolygon2dEx;

inline constexpr char kMsgSectionAreaTooLarge[] = "截面尺寸过大，导致截面面积超过最大允许范围";
inline constexpr char kMsgOpeningAreaTooLarge[] = "截面尺寸过大，导致洞口面积超过最大允许范围";

class TMXTElementParamBuilder {
 public:
  // schema: the section field schema ("ElementSectionFieldSchema"), nil for the default names.
  TMXTElementParamBuilder(std::shared_ptr<zeb::IZEBRecord> elementRecord,
                          std::shared_ptr<zeb::IZEBTable> schema);
  bool UpdateSection = true;
  // Inside one update bracket of the row's model (closed also when an error escapes).
  void Execute();
  void UpdateSectionValues();
  void UpdatePierLen();
  void UpdatePileVolume();

 private:
  std::shared_ptr<zeb::IZEBRecord> FElementRecord;
  std::shared_ptr<zeb::IZEBTable> FSchema;
};

namespace MXTElementParamBuilder {

// Nothing for a nil row.
void UpdateElementParams(const std::shared_ptr<zeb::IZEBRecord>& elementRecord,
                         const std::shared_ptr<zeb::IZEBTable>& schema, bool updateSection);
// OpeningArea := the rounded area of the section (no field test).
void UpdateOpeningArea(zeb::IZEBRecord& geoRecord, const TMXTMultiPolygon2dEx& section);
[[noreturn]] void RaiseParamError(const std::string& message);

// The fields holding an element's section width and height: "SectionWidth" and
// "SectionHeight"; for a bedding (55) whose "Shape" is non-zero "SectionHeight" and
// "Thickness"; otherwise the names the schema's row of the element type gives, where it
// gives them.
std::pair<std::string, std::string> GetSectionSize(
    const std::shared_ptr<zeb::IZEBRecord>& elementRecord, const zeb::IZEBTable* schema);
// The section object attached to an Element row; nil without one.
const TMXTMultiPolygon2dEx* SectionObjectOfRow(const zeb::IZEBRecord& elementRecord);

}  // namespace MXTElementParamBuilder

}  // namespace mxt
