#pragma once

// A comparison of the generated sample's two sides: takeoff containers made from the sample
// (optionally edited), a ".KVT" over them, and the comparison project opened on it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/app_info.h"
#include "framework/framework_test_util.h"
#include "framework/sys_model_manager.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"
#include "platform/engine_loader.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "samplegen/sample_compare.h"
#include "samplegen/sample_container.h"

namespace vpq::test {

namespace fs = std::filesystem;
using mxt::test::SampleOutput;

class TSampleComparison : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mxt::TEdgeInfoFactroy::RegisterEdgeInfos();
    mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos();
    mxt::MXTShape::RegisterShapeFactories();
    SampleOutput();
  }
  void SetUp() override {
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
    orva::test::WriteAll(Box / "config/HKEY_LOCAL_MACHINE.ini",
                         mxt::test::ReadBytes(SampleOutput().RuleSettings()));
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    base::SetDialogService(Dialogs);
  }
  void TearDown() override {
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    base::SetDialogService(nullptr);
    orva::TORVASysModelManager::ReleaseInstance();
  }

  // A takeoff container of the sample's side, its model changed by edit, its quantity
  // files left out when asked.
  std::string Side(const std::string& name, const char* side,
                   const std::function<void(zeb::IZEBModel&)>& edit = {}, bool quantities = true) {
    const fs::path folder = Box / ("side_" + name);
    fs::remove_all(folder);
    fs::copy(SampleOutput().ContainerFile(side).parent_path() / side, folder);
    if (!quantities)
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".Qty") fs::remove(entry.path());
    if (edit) {
      auto engine = zeb::ZEBEngineUtils::GetEngine("");
      auto model = engine->CreateModel(false);
      engine->GetLoader()->Load((folder / "ProjData.ZEB").string(), *model);
      model->SetState(zeb::TZEBState::Ready);
      edit(*model);
      model->TakePendingCommand();
      engine->GetSaver()->Save((folder / "ProjData.ZEB").string(), *model);
    }
    const std::string file = Box / name;
    samplegen::PackTakeoffContainer(folder.string(), file);
    return file;
  }
  std::string Kvt(const std::string& name, const std::string& a, const std::string& b,
                  geom::THVNVector2d originB = {}) {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    const std::string file = Box / name;
    samplegen::WriteComparisonProject(*engine, TemplateFile(), *mxt::test::LoadSampleModel("A"),
                                      {a, b, {}, originB}, Box / "staging", file);
    return file;
  }
  static std::string TemplateFile() {
    return base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath()) +
           kTemplateFile;
  }
  std::shared_ptr<TVPQProject> Open(const std::string& file) {
    auto project = std::make_shared<TVPQProject>();
    project->Open(file, nullptr, true, true);
    return project;
  }
  // Moves a file's last-write time by seconds.
  static void Touch(const std::string& file, int seconds) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + seconds, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  }

  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
};

}  // namespace vpq::test
