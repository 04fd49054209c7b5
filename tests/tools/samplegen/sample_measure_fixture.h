#pragma once

// The fixture of the tests that measure a sample plan twice: by the generator's stored figures
// and by the element classes of the plan written and opened as a takeoff side.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_quantities.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {

class TSampleMeasureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MXTElementModelStartup::Initialize();
    FParams = std::make_unique<MXTParamModelStartup::TScope>();
  }
  static void TearDownTestSuite() { FParams.reset(); }
  void SetUp() override { ::ZEBCreateEngine(&FEngine); }
  void TearDown() override {
    FSide.reset();
    if (!FFile.empty()) std::filesystem::remove(FFile);
  }
  // Writes and opens the plan; its drawn elements in the order of their drawn rows, which is
  // the plan's.
  std::vector<TMXTElementDrawObj*> Open(const samplegen::TSamplePlan& plan) {
    FFile = std::filesystem::temp_directory_path() /
            ("zeb_sample_measure_" + std::to_string(getpid()) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = std::make_unique<samplegen::TSampleSide>(
        *FEngine, FFile.string(), (BinDir() / "data" / "SysInfo.ZEB").string(), false);
    std::map<std::int32_t, TMXTElementDrawObj*> byID;
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current(); edo && !edo->IsDeleted())
        byID[edo->GetEDOID()] = edo;
    std::vector<TMXTElementDrawObj*> drawn;
    for (const auto& [id, edo] : byID) drawn.push_back(edo);
    return drawn;
  }
  // The drawn element of a plan element: the n-th drawing of its name on its floor.
  static TMXTElementDrawObj* DrawingOf(const std::vector<TMXTElementDrawObj*>& drawn,
                                       const samplegen::TSampleElement& e, int n) {
    for (TMXTElementDrawObj* edo : drawn)
      if (edo->GetFloorID() == e.FloorID && NameOf(*edo) == e.Name && n-- == 0) return edo;
    return nullptr;
  }
  // The figure the generator stores for the element under a quantity code; -1 where none.
  static double Stored(const samplegen::TSampleElement& e, const samplegen::TSamplePlan& plan,
                       const std::string& code) {
    const auto main = samplegen::QuantityOf(e);
    if (main.Code == code) return main.Value;
    for (const auto& q : samplegen::PropertyQuantitiesOf(e, plan, main))
      if (q.Code == code) return q.Value;
    return -1;
  }

  inline static std::unique_ptr<MXTParamModelStartup::TScope> FParams;
  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::unique_ptr<samplegen::TSampleSide> FSide;
  std::filesystem::path FFile;
};

}  // namespace mxt::test
