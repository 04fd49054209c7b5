#pragma once

// The generated sample comparison opened as the program opens it, with the element model
// started, for the result views that read it directly.

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/gui_test_util.h"
#include "model/core/edo_container.h"
#include "model/core/selection_set.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"

namespace vpq::test {

class SampleProject : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& sample = mxt::test::SampleOutput();
    mxt::test::InstallSampleRules(Box);
    std::filesystem::copy_file(sample.ContainerFile("A").parent_path() / "Sample.KVT",
                               Box / "S.KVT");
    Project = std::make_shared<TVPQProject>();
    Project->Open(Box / "S.KVT", nullptr, true, true);
    Owner = new QWidget;
  }
  void TearDown() override {
    delete Owner;
    if (Project) Project->Close();
    Project.reset();
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }

  mxt::TMXT2008Project4VPQ& Side(bool sideA) const {
    return sideA ? *Project->GetProjectA() : *Project->GetProjectB();
  }
  // The drawn element of the first element of that name on a side, or nil.
  mxt::TMXTElementDrawObj* FindEdo(bool sideA, const std::string& name) const {
    auto model = Side(sideA).GetModel();
    auto element =
        model->FindTable("Business", "Element")->Locate("Description", base::Variant(name));
    if (!element) return nullptr;
    auto draw = model->FindTable("Business", "ElementDrawObj")
                    ->Locate("ElementID", base::Variant(element->ID()));
    return draw ? Side(sideA).GetEDOContainer()->LoadEDOByID(draw->ID()) : nullptr;
  }
  // Selects the named element's drawn element on both sides, as the difference tables do.
  void SelectOnBothSides(const std::string& name) {
    for (bool sideA : {true, false}) {
      auto& selection = *Side(sideA).GetEDOContainer()->GetSelSetService();
      selection.Clear();
      auto* edo = FindEdo(sideA, name);
      ASSERT_NE(edo, nullptr) << name;
      selection.Add(edo, false);
    }
  }
  void Shoot(QWidget& widget, const char* name) {
    if (const char* dir = std::getenv("RESULTS_SCREENSHOTS")) {
      widget.show();
      QApplication::processEvents();
      widget.grab().save(QString::fromUtf8(dir) + "/" + name);
    }
  }

  mxt::MXTElementModelStartup::TScope ElementModel;
  orva::test::TGuiSandbox Box;
  std::shared_ptr<TVPQProject> Project;
  QWidget* Owner = nullptr;
};

}  // namespace vpq::test
