/*
 * Keeps one flag per row of a dictionary table: the constructor sizes the set once, and reads and
 * writes of a single flag check the id against that size.
 */
#include "view/gl/element_draw_info.h"

#include "base/exception.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"

namespace view {

TVPQSetElementDrawInfo::TVPQSetElementDrawInfo(std::shared_ptr<zeb::IZEBModel> sysInfo) {
  // A base::Exception caught here leaves sysInfo null, so both steps below are skipped and Count()
  // stays 0.
  if (!sysInfo) {
    try {
      sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    } catch (const base::Exception&) {
      // No system model: no flags.
    }
  }
  if (sysInfo) FElementTypes = sysInfo->FindTable("DB", "ElementTypeDict");
  if (FElementTypes) FShowFlags.assign(FElementTypes->Count(), 1);
}

TVPQSetElementDrawInfo::~TVPQSetElementDrawInfo() {
  FShowFlags.clear();
}

std::int32_t TVPQSetElementDrawInfo::GetShow(int typeId) const {
  return typeId >= 0 && typeId < Count() ? FShowFlags[typeId] : 0;
}

void TVPQSetElementDrawInfo::SetShow(int typeId, std::int32_t value) {
  if (typeId >= 0 && typeId < Count()) FShowFlags[typeId] = value;
}

void TVPQSetElementDrawInfo::ShowAll() {
  FShowFlags.assign(FShowFlags.size(), 1);
}

void TVPQSetElementDrawInfo::HideAll() {
  FShowFlags.assign(FShowFlags.size(), 0);
}

void TVPQSetElementDrawInfo::ToggleShow(int typeId) {
  // A flag of 2 becomes 1. An id without a flag reads as 0, and SetShow then drops the 1.
  SetShow(typeId, GetShow(typeId) != 1 ? 1 : 0);
}

TVPQSetElementDrawInfo& ElementDrawInfo() {
  static TVPQSetElementDrawInfo info;
  return info;
}

}  // namespace view
