#pragma once

// Takeoff containers (".MXT9") for the project tests: the generated sample model of side A,
// changed where a test needs it, zipped with the members a test names.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/dialogs.h"
#include "base/variant.h"
#include "base/zip_file.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/qty_store.h"

namespace mxt::test {

namespace fs = std::filesystem;

// The generator's output folder, made once per test run and removed at its end.
class TSampleOutput {
 public:
  TSampleOutput() {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    FFolder = fs::path("/tmp") / ("zeb_projects_sample_" + std::to_string(::getpid()));
    fs::remove_all(FFolder);
    const std::string command = (bin / "samplegen").string() + " " + FFolder.string();
    if (std::system(command.c_str()) != 0) throw std::runtime_error(command);
  }
  ~TSampleOutput() {
    std::error_code ec;
    fs::remove_all(FFolder, ec);
  }
  fs::path ModelFile(const char* side = "A") const { return FFolder / side / "ProjData.ZEB"; }
  // The machine settings announcing the generator's installed rules.
  fs::path RuleSettings() const { return FFolder / "config" / "HKEY_LOCAL_MACHINE.ini"; }
  // The generator's takeoff container of a side.
  fs::path ContainerFile(const char* side) const { return FFolder / (std::string(side) + ".MXT9"); }

 private:
  fs::path FFolder;
};

inline const TSampleOutput& SampleOutput() {
  static const TSampleOutput output;
  return output;
}

inline std::shared_ptr<zeb::IZEBModel> LoadSampleModel(const char* side = "A") {
  auto model = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load(SampleOutput().ModelFile(side).string(), *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// Sets fields of the first row of a Business table; a null variant clears the field.
inline void SetFirstRow(zeb::IZEBModel& model, const char* table,
                        const std::map<std::string, base::Variant>& values) {
  auto row = model.FindTable("Business", table)->Item(0);
  for (const auto& [name, value] : values) row->SetValue(name, value);
  model.TakePendingCommand();
}

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The rules a generator's samples were calculated with, announced in a sandbox's machine
// settings (box / "config"); the rule-library service is dropped, so that its next look-up
// reads them.
template <class TBox>
void InstallSampleRules(const TBox& box, const fs::path& settings = SampleOutput().RuleSettings()) {
  WriteBytes(box / "config/HKEY_LOCAL_MACHINE.ini", ReadBytes(settings));
  TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

// A test's start on the sample's sides as the program opens them: the system models
// installed anew, the sample's rules announced, dialogs answered by dialogs. StopSampleSides
// undoes it.
template <class TBox>
void StartSampleSides(const TBox& box, std::shared_ptr<base::IDialogService> dialogs) {
  orva::TORVASysModelManager::ReleaseInstance();
  orva::TORVASysModelManager::InstallSysModels();
  InstallSampleRules(box);
  base::SetDialogService(std::move(dialogs));
}

inline void StopSampleSides() {
  TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  base::SetDialogService(nullptr);
  orva::TORVASysModelManager::ReleaseInstance();
}

// The element and parametric classes a suite on the sample's sides needs, and the
// generator's output, made once; StopSampleClasses stops the classes.
inline void StartSampleClasses() {
  MXTElementModelStartup::Initialize();
  MXTParamModelStartup::Initialize();
  SampleOutput();
}

inline void StopSampleClasses() {
  MXTParamModelStartup::Finalize();
  MXTElementModelStartup::Finalize();
}

// An empty pricing interface model as a file's bytes.
inline std::string InterfaceModelBytes(const fs::path& staging) {
  auto model = Engine()->CreateModel(false);
  model->CreateDatabase("PCW")->CreateTable("BQItem")->Schema();
  model->SetState(zeb::TZEBState::Ready);
  const fs::path file = staging / "PCWIntf.ZEB";
  Engine()->GetSaver()->Save(file.string(), *model);
  return ReadBytes(file);
}

// The eight quantity part files with one bill report quantity per element id given, in the
// layout of the reader the sample's software version picks.
inline std::map<std::string, std::string> QtyMembers(const fs::path& staging,
                                                     const std::map<int, double>& quantities) {
  const fs::path folder = staging / "qty";
  fs::create_directories(folder);
  {
    auto store = TMXTEDOQtyManagerFactory::CreateForBuild("9.1.0.3100");
    store->Open((folder / "ProjData.Qty").string());
    TMXTEDOQtyStoreWriter writer(*store);
    for (const auto& [id, quantity] : quantities) {
      TMXTReportQtyRecord record;
      record.Id = id;
      record.Code = "TJ";
      record.Quantity = quantity;
      record.Expression = "1*" + std::to_string(quantity);
      record.HasExpression = true;
      writer.AddReportQty(true, record);
    }
    store->Close();
  }
  std::map<std::string, std::string> members;
  for (const auto& entry : fs::directory_iterator(folder))
    members[entry.path().filename().string()] = ReadBytes(entry.path());
  return members;
}

// Writes model as ProjData.ZEB with the other members into the container file.
inline void WriteContainer(const fs::path& file, zeb::IZEBModel& model,
                           const std::map<std::string, std::string>& members = {}) {
  const fs::path staging = file.parent_path() / (file.filename().string() + ".staging");
  fs::create_directories(staging);
  Engine()->GetSaver()->Save((staging / "ProjData.ZEB").string(), model);
  base::TZipFile zip;
  zip.AddFile((staging / "ProjData.ZEB").string(), "ProjData.ZEB");
  for (const auto& [name, bytes] : members) zip.AddBuffer(name, bytes);
  zip.SaveAs(file.string());
  fs::remove_all(staging);
}

}  // namespace mxt::test
