/*
 * Builds ready-to-use models from plain rows and switches global services on and off for a test.
 * The model builders all keep one order: tables and columns, then the Ready state, then rows, and
 * last the pending command is taken away. The two structs at the end do their work in constructor
 * and destructor, so a test holds one as a local or a member.
 */
#pragma once

// Small models for the set-up tests: takeoff models with a Floor table, a comparison model
// with a FloorRelation table.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/takeoff_fixture.h"

namespace setup::test {

struct TFloorRow {
  int ID;
  const char* Code;
  const char* Description;
  int StartNo;
  // Number of storeys the row stands for; 1 unless a test gives another.
  int StdCount = 1;
};

// Floors as a takeoff project lists them: the top floor first.
inline std::shared_ptr<zeb::IZEBModel> FloorModel(const std::vector<TFloorRow>& floors) {
  using namespace mxt::test;
  auto model = Engine()->CreateModel(false);
  // Adds the basic floor columns; the three below complete what the rows fill in.
  auto schema = AddFloorTable(*model->CreateDatabase("Business"));
  Data(*schema, "Code", kShort);
  Data(*schema, "Description", kShort);
  Data(*schema, "StartFloorNo", kInt);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("Business", "Floor");
  // Rows go in exactly as given. The caller has to list the top floor first, as nothing here sorts
  // them.
  for (const auto& f : floors)
    AddRow(*table, {{"ID", f.ID},
                    {"Code", f.Code},
                    {"Description", f.Description},
                    {"RegionID", 0},
                    {"StructuralElevation", 0.0},
                    {"StdFloorCount", f.StdCount},
                    {"StartFloorNo", f.StartNo}});
  // Taken and dropped, so that a test finds only the commands of its own changes.
  model->TakePendingCommand();
  return model;
}

// Each row holds the description, then the floor ids of A and of B as text. Without rows the table
// exists but is empty.
inline std::shared_ptr<zeb::IZEBModel> RelationModel(
    const std::vector<std::array<const char*, 3>>& rows = {}) {
  using namespace mxt::test;
  auto model = Engine()->CreateModel(false);
  auto& schema = *model->CreateDatabase("Business")->CreateTable("FloorRelation")->Schema();
  Key(schema, "ID");
  for (const char* name : {"Description", "FloorIDsA", "FloorIDsB"})
    Data(schema, name, zeb::TZEBDataType::dtString);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("Business", "FloorRelation");
  for (const auto& [d, a, b] : rows)
    AddRow(*table, {{"Description", d}, {"FloorIDsA", a}, {"FloorIDsB", b}});
  model->TakePendingCommand();
  return model;
}

// Returns the rows in table order and without their ID, ready to compare with a literal list.
inline std::vector<std::array<std::string, 3>> RelationRows(zeb::IZEBModel& model) {
  std::vector<std::array<std::string, 3>> rows;
  auto table = model.FindTable("Business", "FloorRelation");
  for (int i = 0; i < table->Count(); ++i) {
    auto r = table->Item(i);
    rows.push_back(
        {r->GetAsString("Description"), r->GetAsString("FloorIDsA"), r->GetAsString("FloorIDsB")});
  }
  return rows;
}

// Installs an answering dialog service for the test's lifetime.
struct TDialogs {
  // Public, so a test can reach the service that is installed.
  std::shared_ptr<base::TAnsweringDialogService> Service =
      std::make_shared<base::TAnsweringDialogService>();
  TDialogs() { base::SetDialogService(Service); }
  // Sets none rather than restoring an earlier service, so two of these must not overlap.
  ~TDialogs() { base::SetDialogService(nullptr); }
};

// The shipped models (the comparison template among them) in the common data folder.
struct TSysModels {
  TSysModels() {
    // Releases an instance left by an earlier test first, so that the installation starts afresh.
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
  }
  ~TSysModels() { orva::TORVASysModelManager::ReleaseInstance(); }
};

}  // namespace setup::test
