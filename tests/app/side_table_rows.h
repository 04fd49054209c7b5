#pragma once

// Both sides' tables as the engine streams their rows, to prove that what the program does
// leaves a takeoff model exactly as its file holds it.

#include <map>
#include <string>
#include <vector>

#include "base/stream.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/project_file_mgr.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"

namespace vpq::shelltest {

using TTableRows = std::map<std::string, std::string>;

// Every table of a model, by "database.table", as the engine streams its rows.
inline TTableRows SubmittedTableRows(zeb::IZEBModel& model) {
  TTableRows rows;
  for (const auto& table : model.TablesInDependencyOrder()) {
    base::TMemoryStream stream;
    zeb::TZEBTableStreamBuilder::WriteData(stream, *table);
    rows[table->Database()->Name() + "." + table->Name()] = stream.ToString();
  }
  return rows;
}

// The side's model file as its container holds it, loaded by the engine as the open loads it.
inline TTableRows SubmittedRowsOfFile(const std::string& container) {
  orva::TORVAProjectFileMgr copy(container, false, true, "", nullptr);
  copy.Open();
  const auto member = copy.FindMemberFile("ProjData.ZEB");
  if (!member) return {};
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(true);
  engine->GetLoader()->Load(*member, *model);
  model->SetState(zeb::TZEBState::Ready);
  return SubmittedTableRows(*model);
}

// The tables whose rows differ, or that one of the two lacks.
inline std::vector<std::string> ChangedTables(const TTableRows& stored, const TTableRows& now) {
  std::vector<std::string> changed;
  for (const auto& [name, rows] : stored) {
    auto it = now.find(name);
    if (it == now.end() || it->second != rows) changed.push_back(name);
  }
  for (const auto& [name, rows] : now)
    if (!stored.count(name)) changed.push_back(name);
  return changed;
}

}  // namespace vpq::shelltest
