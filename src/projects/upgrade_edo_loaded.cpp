/*
 * Finishes a project upgrade once the drawing objects exist, because these repairs work on loaded
 * objects rather than on table rows alone. Execute picks its repairs by comparing the old version
 * with the target, then saves the model and packs the project file again; ShowResult afterwards
 * offers the upgrade log to the user. The old version and the log paths come from a process-wide
 * result object, which the destructor resets, so both calls belong to the lifetime of one pass. An
 * old version of -1 means no upgrade was recorded, and both calls then do nothing.
 */
#include "projects/upgrade_edo_loaded.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/project_file.h"
#include "framework/project_file_service.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/geometry_helpers.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_finish_elements.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "projects/business_db.h"
#include "projects/proj_increment_log.h"
#include "projects/proj_version_log.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"

namespace mxt {

namespace {

constexpr const char* kQtyFile = "ProjData.Qty";

// A null record, an absent field and a null value all give the fallback, so callers may pass the
// raw pointer of an empty record.
std::int32_t EdoLoadedIntOr(const zeb::IZEBRecord* record, const char* field,
                            std::int32_t fallback) {
  if (!record || !record->HasField(field) || record->IsNull(field)) return fallback;
  return record->GetAsInteger(field);
}

}  // namespace

TMXTUpgradeProjectEdoLoaded::TMXTUpgradeProjectEdoLoaded(
    std::shared_ptr<orva::IORVAProjectFileService> packer, std::string modelFile,
    std::string projectFile, zeb::IZEBModel& model, TMXTEDOContainer& container)
    : FContainer(container),
      FModel(model),
      FTargetVersion(MXTCommonUtils::VersionToInt(kCurrentDBVersion)),
      FOldVersion(TMXTUpgradeProjectResultInfo::Instance().OldVersion),
      FProjectFile(std::move(projectFile)),
      FModelFile(std::move(modelFile)),
      FPacker(std::move(packer)) {}

// Resetting here also covers an Execute that throws; otherwise the next project opened could take
// this one's old version for its own.
TMXTUpgradeProjectEdoLoaded::~TMXTUpgradeProjectEdoLoaded() {
  auto& result = TMXTUpgradeProjectResultInfo::Instance();
  result.OldVersion = -1;
  result.ResultFile.clear();
  result.LogFile.clear();
  result.LintelFlag = false;
}

// True when the upgrade crosses at least one listed step, that is, starts at or below its first
// number and ends at or above its second. From 9120 to 9130 the pair 9128/9129 matches; from 9141
// on no pair can, since the highest start is 9140.
bool TMXTUpgradeProjectEdoLoaded::QuantitiesInvalidated(std::int32_t oldVersion,
                                                        std::int32_t target) {
  static const std::pair<int, int> kPairs[] = {
      {9011, 9012}, {9034, 9035}, {9041, 9042}, {9052, 9053}, {9089, 9090}, {9110, 9111},
      {9119, 9121}, {9128, 9129}, {9129, 9130}, {9130, 9131}, {9140, 9141}};
  for (const auto& [atMost, atLeast] : kPairs)
    if (oldVersion <= atMost && target >= atLeast) return true;
  return false;
}

void TMXTUpgradeProjectEdoLoaded::Execute() {
  if (FOldVersion == -1) return;
  if (FOldVersion <= 9027 && FTargetVersion >= 9028) {
    auto rooms = FContainer.CreateIteratorByTypes(TMXTElementTypeSet{32}, false);
    for (rooms->First(); !rooms->Eof(); rooms->Next()) {
      auto* room = dynamic_cast<TMXTRoomEDO*>(rooms->Current());
      if (!room) continue;
      std::vector<TMXTElementDrawObj*> pieces;
      if (!TMXTBreakWallFinishByRoomOperator::BreakRoomWallFinishes(room, pieces)) continue;
      for (TMXTElementDrawObj* piece : pieces) {
        if (auto* finish = dynamic_cast<TMXTWallFinishBaseEDO*>(piece))
          finish->SetAutoBreakByRoom(true);
      }
    }
  }
  // The bounds leave a gap: a project already at 9049 is not repaired here.
  if (FOldVersion <= 9048 && FTargetVersion >= 9050) {
    auto composites = FContainer.CreateIteratorByTypes(TMXTElementTypeSet{10, 11, 29, 66}, false);
    for (composites->First(); !composites->Eof(); composites->Next()) {
      TMXTElementDrawObj* composite = composites->Current();
      if (!composite) continue;
      // Only direct parts are visited here; FixPartFloor goes down to the nested ones itself.
      for (int i = 0; i < composite->SubEDOCount(); ++i) {
        if (TMXTElementDrawObj* part = composite->GetSubEDO(i)) FixPartFloor(*part, *composite);
      }
    }
  }
  // Runs even when neither repair applied, since the upgraded model still has to reach the project
  // file.
  SaveAndPack();
}

// An unknown floor counts as elevation 0, so callers need no check of their own.
double TMXTUpgradeProjectEdoLoaded::FloorElevation(std::int32_t floorID) const {
  auto floors = FModel.FindTable(kBusiness, "Floor");
  auto floor = floors ? floors->ByID(floorID) : nullptr;
  return floor ? floor->GetAsFloat("StructuralElevation") : 0.0;
}

// Moves a part to the floor of its element row, then does the same for its sub-parts. The
// composite stays the same through the recursion, so a part that names another parent ends the
// descent on that branch.
void TMXTUpgradeProjectEdoLoaded::FixPartFloor(TMXTElementDrawObj& part,
                                               TMXTElementDrawObj& composite) {
  if (part.GetCompositeParent() != &composite) return;
  auto edoRow = part.GetEDORecord();
  auto elementRow = part.GetElementRecord();
  const std::int32_t edoFloor = EdoLoadedIntOr(edoRow.get(), "FloorID", -1);
  const std::int32_t elementFloor = EdoLoadedIntOr(elementRow.get(), "FloorID", -1);
  // A part row without a floor of its own (or an element without one) has nothing to move.
  if (edoFloor != -1 && elementFloor != -1 && edoFloor != elementFloor) {
    for (const char* name : {"StartPtTopElev", "StartPtBottomElev", "EndPtTopElev",
                             "EndPtBottomElev", "TopElev", "BottomElev"})
      FixElevation(part, name);
    for (const char* name : {"AboveFloorHeight", "DoorAboveFloorHeight", "WinAboveFloorHeight"})
      FixHeight(part, name);
    // The floor changes last because FixHeight reads the old one from this row; set earlier, both
    // elevations would be equal and no height would shift.
    edoRow->SetAsInteger("FloorID", elementFloor);
  }
  for (int i = 0; i < part.SubEDOCount(); ++i) {
    if (TMXTElementDrawObj* sub = part.GetSubEDO(i)) FixPartFloor(*sub, composite);
  }
}

// Writes the current value back into the field as plain number text. A field whose unit is "m" is
// scaled by 0.001, so 2850 becomes "2.85"; without a schema entry or unit the value is kept as it
// is.
void TMXTUpgradeProjectEdoLoaded::FixElevation(TMXTElementDrawObj& part, const char* name) {
  const auto& values = part.GetPropValues();
  if (!values) return;
  auto record = values->FindRecordOfField(name);
  if (!record) return;
  double factor = 1;
  if (auto schema = record->Schema().Fields().Find(name)) {
    auto defs = schema->ExtPropDefs();
    auto unit = defs ? defs->Find("Unit") : nullptr;
    if (unit && base::SameText(unit->GetValue(), "m")) factor = 0.001;
  }
  const double value = values->GetFloat(name);
  char text[64];
  // Fifteen significant digits hide the binary rounding that the scaling can leave.
  std::snprintf(text, sizeof text, "%.15g", factor * value);
  record->SetAsString(name, text);
  // The private record lives beside the row: its blob takes the new text.
  if (record->IsDetached()) values->SavePropData(*record);
}

// Keeps the absolute height while the reference floor changes. With the element's floor at 6.0,
// the part's old floor at 3.0 and a stored 900, the result is 900 - 6000 + 3000 = -2100: both put
// the part at 3900.
void TMXTUpgradeProjectEdoLoaded::FixHeight(TMXTElementDrawObj& part, const char* name) {
  const auto& values = part.GetPropValues();
  if (!values || !values->HasField(name)) return;
  const double e = FloorElevation(EdoLoadedIntOr(part.GetElementRecord().get(), "FloorID", -1));
  const double b = FloorElevation(EdoLoadedIntOr(part.GetEDORecord().get(), "FloorID", -1));
  const double v = values->GetStoredFloat(name);
  try {
    values->SetPrivateValue(name, base::Variant(v - e * 1000 + b * 1000), false);
  } catch (const std::exception&) {
    // A height the part cannot take stays as it was.
  }
}

// Builds the semicolon-separated list of files to pack, model file first, and also deletes
// outdated quantity files from the work folder on the way.
std::string TMXTUpgradeProjectEdoLoaded::PackList() {
  if (FModelFile.empty() || FProjectFile.empty()) return {};
  const std::string folder = base::IncludeTrailingPathDelimiter(base::ExtractFilePath(FModelFile));
  std::string list = FModelFile;
  // Skips files that don't exist, so the list names only what can be packed.
  auto append = [&](const std::string& name) {
    if (base::FileExists(folder + name)) list += ";" + folder + name;
  };
  const std::vector<std::string> parts = TMXTEDOQtyManager::ListFileNames(kQtyFile, true);
  if (QuantitiesInvalidated(FOldVersion, FTargetVersion)) {
    std::vector<std::string> doomed = {kQtyFile};
    doomed.insert(doomed.end(), parts.begin(), parts.end());
    for (const char* name : {kPricingInterfaceFile, kEDOIncrementLogFile, kWorksIncrementLogFile,
                             kFloorIncrementLogFile})
      doomed.emplace_back(name);
    // A failed deletion is ignored: the file stays in the folder but is not added to the list.
    for (const auto& name : doomed) {
      std::error_code error;
      if (base::FileExists(folder + name)) std::filesystem::remove(folder + name, error);
    }
  } else {
    append(kPricingInterfaceFile);
    for (const auto& name : parts) append(name);
    for (const char* name : {kEDOIncrementLogFile, kWorksIncrementLogFile, kFloorIncrementLogFile})
      append(name);
  }
  for (const char* name : {kProjVersionLogFile, kProjectWorkspaceFile, orva::kNotepadTxt,
                           orva::kNotepadDoc, orva::kNotepadXls})
    append(name);
  return list;
}

void TMXTUpgradeProjectEdoLoaded::SaveAndPack() {
  if (FModelFile.empty() || FProjectFile.empty() || !FPacker) return;
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  // The save comes before packing because the packer takes the model from disk.
  engine->GetSaver()->Save(FModelFile, FModel);
  FPacker->ZipFileList(PackList(), FProjectFile);
}

void TMXTUpgradeProjectEdoLoaded::ShowResult() {
  if (FOldVersion == -1) return;
  const auto& result = TMXTUpgradeProjectResultInfo::Instance();
  const std::string source = result.LogFile;
  if (source.empty() || !base::FileExists(source)) return;
  std::string target = result.ResultFile;
  std::error_code error;
  // With no result path, or when the copy fails, the log is opened from where it already lies.
  if (target.empty() ||
      !std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                                  error))
    target = source;
  if (base::DlgConfirm(base::Format(kMsgUpgradeDone, {target})))
    MXTEDOCommon::OpenInBrowser(target);
}

}  // namespace mxt
