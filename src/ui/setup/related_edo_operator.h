#pragma once

// Which elements the difference analysis shows beside the selected one ("显示关联"): those of
// the related element types on the related floors. The types and floors come from what the
// user kept in the comparison model for the selected element's type (and floor), else from
// the system's default relations and the selection's own floors; the floor and element-type
// chooser may change them, and with "保留设置" the choice is kept for the next time. Keeping
// a choice is no editing step: it never enters the undo history.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/element_types.h"

namespace zeb {
class IZEBModel;
}

namespace mxt {
class IMXTEDOSelSetService;
class TMXTElementDrawObj;
}  // namespace mxt

namespace vpq {
class IVPQProject;
}

namespace setup {

inline constexpr char kRelatedChooserCaption[] = "设置关联图元";
inline constexpr char kRelatedTypeTable[] = "RelatedElementType";
inline constexpr char kRelatedFloorTable[] = "RelatedFloor";

// Splits a text as a string list's delimited text does: commas, blanks and line breaks
// separate items, double quotes group (a doubled quote inside stands for one).
std::vector<std::string> SplitDelimitedText(const std::string& text);

class TVPQShowRelatedEDOOperator {
 public:
  // What the operator reads and writes besides the selections; ForProject fills it from an
  // open comparison.
  struct TSources {
    // The comparison model: database "VPQ" holds the kept choices.
    std::shared_ptr<zeb::IZEBModel> CompareModel;
    // "SysInfo.ZEB": its ElementSubtractDict gives the default related types.
    std::shared_ptr<zeb::IZEBModel> SystemModel;
    std::function<bool()> IsOneToOne;
    std::function<void()> SetModified;
  };
  static TSources ForProject(const std::shared_ptr<vpq::IVPQProject>& project);

  explicit TVPQShowRelatedEDOOperator(std::shared_ptr<vpq::IVPQProject> project);
  TVPQShowRelatedEDOOperator(std::shared_ptr<vpq::IVPQProject> project, TSources sources);

  // True when the chooser was not shown or was closed with OK; the result is in RelatedTypes
  // and FloorCodes.
  bool Execute(mxt::IMXTEDOSelSetService* selSetA, mxt::IMXTEDOSelSetService* selSetB,
               const mxt::TMXTElementTypeSet& extra, bool showChooser);
  // Ids outside 0..255 are ignored.
  void IncludeType(std::int32_t typeID) { FRelatedTypes.Include(typeID); }
  void ExcludeType(std::int32_t typeID) { FRelatedTypes.Exclude(typeID); }
  // Unless the user chose to keep the setting: no types, no floors.
  void ResetToDefault();

  bool KeepOption = false;
  const mxt::TMXTElementTypeSet& RelatedTypes() const { return FRelatedTypes; }
  void SetRelatedTypes(const mxt::TMXTElementTypeSet& types) { FRelatedTypes = types; }
  const std::vector<std::string>& FloorCodes() const { return FFloorCodes; }
  void SetFloorCodes(std::vector<std::string> codes) { FFloorCodes = std::move(codes); }
  std::int32_t CurrentTypeID() const { return FCurrentTypeID; }
  const std::string& CurrentFloorCode() const { return FCurrentFloorCode; }

  // The first selected element of side A, else of side B; nil with none.
  static mxt::TMXTElementDrawObj* FirstSelected(mxt::IMXTEDOSelSetService* selSetA,
                                                mxt::IMXTEDOSelSetService* selSetB);
  // The distinct floor Codes of A's selection and then of B's, in selection order.
  static std::vector<std::string> FloorCodesFromSelection(mxt::IMXTEDOSelSetService* selSetA,
                                                          mxt::IMXTEDOSelSetService* selSetB);
  // The types the system relates to typeID by default.
  mxt::TMXTElementTypeSet LoadDefaultTypes(std::int32_t typeID) const;

 private:
  void LoadRelatedFloors(mxt::IMXTEDOSelSetService* selSetA, mxt::IMXTEDOSelSetService* selSetB);
  void LoadRelatedTypes();
  void SaveRelatedFloors();
  void SaveRelatedTypes();
  // Runs a change of the kept choices outside the undo history.
  void StoreQuietly(const std::function<void()>& change);

  std::shared_ptr<vpq::IVPQProject> FProject;
  TSources FSources;
  mxt::TMXTElementTypeSet FRelatedTypes;
  std::vector<std::string> FFloorCodes;
  std::int32_t FCurrentTypeID = -1;
  std::string FCurrentFloorCode;
};

}  // namespace setup
