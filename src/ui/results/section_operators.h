#pragma once

// The section viewers behind the property sheets' section cells: a polygon section opens in
// the polygon editor, a parametric one in the parametric polygon library's dialog that fits
// the element type. The sheets only show: whatever a dialog computes is handed back and
// dropped by the caller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBRecord;
}
namespace mxt {
struct TMXTPolyData;
}

namespace vpq {

// The parametric polygon library's dialogs, shown modally; each answers 1 when confirmed.
class IVPQPolygonDialogs {
 public:
  virtual ~IVPQPolygonDialogs() = default;
  // Picks a polygon of the category; values gets what the polygon computes (a height, or the
  // pile's height and six volumes in mm³).
  virtual int Select(int category, std::int32_t& polygonID, std::string& params,
                     std::vector<double>& values) = 0;
  // Edits the parameters of one polygon (windows, dormers, stairs).
  virtual int Edit(int category, std::int32_t polygonID, std::string& params,
                   std::string& output) = 0;
  // The general selection of the type's category.
  virtual int SelectGeneral(int category, std::int32_t& polygonID, std::string& params) = 0;
  // "多边形编辑器" on polygon data, mode 0.
  virtual int EditPolygon(mxt::TMXTPolyData& data, bool& cancelled) = 0;
};

// The installed dialogs; without any, every dialog answers "cancelled".
IVPQPolygonDialogs& PolygonDialogs();
void SetPolygonDialogs(std::shared_ptr<IVPQPolygonDialogs> dialogs);

namespace VPQSectionOperators {

// Library polygon ids of column base types 0..8 and cap types 0..9; -1 for an id not listed.
std::int32_t ColumnBasePolygon(std::int32_t type);
std::int32_t ColumnCapPolygon(std::int32_t type);
std::int32_t ColumnBaseIndex(std::int32_t polygonID);
std::int32_t ColumnCapIndex(std::int32_t polygonID);
// The library category of an element type; -1 for a type without one.
int Category(std::int32_t elementTypeID);

}  // namespace VPQSectionOperators

class TVPQSelParamPolyOperator {
 public:
  // Opens the parametric section; results gets "name;value" lines when the dialog gave any.
  // Always true.
  static bool Execute(const std::string& sectionInfo, std::int32_t elementTypeID,
                      std::vector<std::string>& results, const zeb::IZEBRecord* geoRecord);
};

class TVPQPolygonEditorOperator {
 public:
  // Opens the polygon section in the editor; true with the edited text when confirmed.
  static bool Edit(std::string& sectionText);
};

}  // namespace vpq
