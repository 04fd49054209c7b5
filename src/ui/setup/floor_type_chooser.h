#pragma once

// The floor and element-type chooser of the related-element and same-position displays: what
// it lists (the floors of both takeoff projects by Code, the element types by element group)
// and the check state of a group, free of windows. The dialog itself lives in the GUI, which
// installs it here at start-up; core callers open it through ExecuteFloorAndEntTypeChooser.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/element_types.h"

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace vpq {
class IVPQProject;
}

namespace setup {

inline constexpr char kChooserCaption[] = "设置同俯视图元";
// Dialog results as the modal forms give them.
inline constexpr int kChooserOK = 1;
inline constexpr int kChooserCancel = 2;

// The element groups the chooser lists, and their element types: types without a parent
// type, not hidden from the model, modelled, and not the size mark. A type without a parent
// reads a null parent name, which compares with nothing: it is asked for as null.
inline constexpr char kChooserGroupFilter[] = "not (ElementGroupID in [0, 12, 13])";
inline constexpr char kChooserDetailFilter[] =
    "(not (ElementGroupID in [0, 12, 13])) and "
    "(IsNull(~ElementTypeID.~ElementTypePID.Description) or "
    "(~ElementTypeID.~ElementTypePID.Description = '')) and "
    "(~ElementTypeID.ModelUsedFlag <> 2) and ~ElementTypeID.MXTUsedFlag and "
    "(~ElementTypeID.ElementTypeID <> 99)";

struct TFloorInfo {
  std::string Description;
  std::string Code;
  std::int32_t StartFloorNo = 0;
};

// The main-region floors of model A and then of model B (Business.Floor), each Code once (a
// Code both sides have keeps A's Description), ordered by StartFloorNo. A model without the
// table adds nothing.
std::vector<TFloorInfo> CollectFloors(const zeb::IZEBModel* modelA, const zeb::IZEBModel* modelB);

// Of the group's rows in the whole detail table (also those the chooser does not list):
// 0 when none of their types is in types, 1 when all are, 2 when some are.
int GroupCheckState(const zeb::IZEBTable& groupDetail, std::int32_t groupID,
                    const mxt::TMXTElementTypeSet& types);

// Gives the chooser's reset the types to check instead (it starts from an empty set).
using TVPQTypeRevertEvent = std::function<void(mxt::TMXTElementTypeSet& types)>;

// What one run of the chooser gets and gives back. TypeCodes is appended to (the ids of the
// checked types, as text) and FloorCodes replaced (the checked floors' Codes) only on OK;
// KeepOption likewise.
struct TVPQChooserRun {
  std::shared_ptr<zeb::IZEBModel> SystemModel;
  vpq::IVPQProject* Project = nullptr;
  mxt::TMXTElementTypeSet Types;
  std::vector<std::string>* TypeCodes = nullptr;
  std::vector<std::string>* FloorCodes = nullptr;
  bool* KeepOption = nullptr;
  std::string Caption;
  // Unset: the dialog offers no "恢复默认".
  TVPQTypeRevertEvent OnRevert;
  // Where the floors come from: the takeoff models of both sides and whether the floor
  // matching pairs one floor with one floor. FillFromProject sets them from Project.
  std::shared_ptr<zeb::IZEBModel> ModelA, ModelB;
  std::function<bool()> IsOneToOne;
  void FillFromProject();
};

// Runs the dialog modally and answers its result (kChooserOK or kChooserCancel).
using TVPQFloorAndEntTypeChooser = std::function<int(const TVPQChooserRun& run)>;
void SetFloorAndEntTypeChooser(TVPQFloorAndEntTypeChooser chooser);
// Without an installed dialog nothing can be chosen: the answer is kChooserCancel.
int ExecuteFloorAndEntTypeChooser(const TVPQChooserRun& run);

}  // namespace setup
