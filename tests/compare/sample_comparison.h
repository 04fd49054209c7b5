#pragma once

// A comparison of the generated sample's two sides: takeoff containers made from the sample
// (optionally edited), a ".KVT" over them, and the comparison project opened on it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/framework_test_util.h"
#include "framework/project_file.h"
#include "framework/sys_model_manager.h"
#include "model/elements/element_model_startup.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"
#include "model/param/param_startup.h"
#include "platform/engine_loader.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/qty_store.h"
#include "samplegen/sample_compare.h"
#include "samplegen/sample_container.h"
#include "samplegen/sample_quantities.h"

namespace vpq::test {

namespace fs = std::filesystem;
using mxt::test::SampleOutput;

class TSampleComparison : public ::testing::Test {
 protected:
  // The element and parametric classes, as the program starts them: the sample's elevations
  // are texts ("层底标高+0.9") that only the element model reads as numbers.
  static void SetUpTestSuite() { mxt::test::StartSampleClasses(); }
  static void TearDownTestSuite() { mxt::test::StopSampleClasses(); }
  void SetUp() override { mxt::test::StartSampleSides(Box, Dialogs); }
  void TearDown() override { mxt::test::StopSampleSides(); }

  using TStoreEdit = std::function<void(mxt::TMXTEDOQtyManager&, zeb::IZEBModel&)>;

  // A takeoff container of the sample's side, its model changed by edit, its quantity
  // files left out when asked, records added to its quantity store by storeEdit.
  std::string Side(const std::string& name, const char* side,
                   const std::function<void(zeb::IZEBModel&)>& edit = {}, bool quantities = true,
                   const TStoreEdit& storeEdit = {}) {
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
    if (storeEdit) {
      auto engine = zeb::ZEBEngineUtils::GetEngine("");
      auto model = engine->CreateModel(false);
      engine->GetLoader()->Load((folder / "ProjData.ZEB").string(), *model);
      model->SetState(zeb::TZEBState::Ready);
      auto store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild(samplegen::kSampleSoftwareVersion);
      store->Open((folder / "ProjData.Qty").string());
      storeEdit(*store, *model);
      store->Close();
    }
    const std::string file = Box / name;
    samplegen::PackTakeoffContainer(folder.string(), file);
    return file;
  }
  // Store edit: work-item sums of every element of the model on its floor, one bill and one
  // norm sum each besides the generated ones, of random quantities, some not counted.
  static TStoreEdit FlooredSums(unsigned seed) {
    return [seed](mxt::TMXTEDOQtyManager& store, zeb::IZEBModel& model) {
      std::mt19937 random(seed);
      std::uniform_real_distribution<double> quantity(0.1, 50);
      mxt::TMXTEDOQtyStoreWriter writer(store);
      // Work items of a real unit (a lump-sum item counts 1 in a report row, whatever it
      // adds), from the item table of the side's layout.
      auto itemsOf = [&](std::initializer_list<const char*> tables) {
        std::vector<std::int32_t> ids;
        for (const char* table : tables) {
          auto rows = model.FindTable("Business", table);
          for (int i = 0; rows && i < rows->Count() && ids.size() < 3; ++i)
            if (rows->Item(i)->GetAsString("Unit") != "项") ids.push_back(rows->Item(i)->ID());
          if (!ids.empty()) break;
        }
        return ids;
      };
      const auto bills = itemsOf({"ElementBQWorkQtyItem", "ElementBQWorkItem"});
      const auto norms = itemsOf({"ElementNormWorkQtyItem", "ElementNormWorkItem"});
      if (bills.empty() || norms.empty()) return;
      auto elements = model.FindTable("Business", "Element");
      for (int i = 0; i < elements->Count(); ++i) {
        auto element = elements->Item(i);
        const std::int32_t floor = element->GetAsInteger("FloorID");
        mxt::TMXTEntBQWorkSumQtyRecord bill;
        bill.Code = "x";
        const std::size_t item = random() % bills.size();
        bill.WorkQtyItemId = bills[item];
        bill.Int4 = static_cast<std::int32_t>(random() % 2);
        bill.Quantity = quantity(random);
        bill.Counted = random() % 4 != 0;
        bill.Int7 = floor;
        writer.AddEntBQWorkSum(element->ID(), bill);
        mxt::TMXTEntNormWorkSumQtyRecord norm;
        norm.Code = "y";
        norm.WorkQtyItemId = norms[item % norms.size()];
        norm.Quantity = quantity(random);
        norm.Int8 = floor;
        writer.AddEntNormWorkSum(element->ID(), norm);
      }
    };
  }
  // The pairs' captions: every report floor of the comparison.
  static std::vector<std::string> PairCaptions(TVPQProject& project) {
    std::vector<std::string> captions;
    for (int i = 0; i < project.GetFloorContainer()->Count(); ++i)
      captions.push_back(project.GetFloorContainer()->GetItem(i)->GetCaption());
    return captions;
  }

  // A comparison over a and b made as the new-comparison dialog makes one. The dialog takes
  // only files that are there: a path that is not is a file that went after the comparison
  // was made (a stand-in is there while it is made), and an empty one a comparison that lost
  // the path.
  std::string Kvt(const std::string& name, const std::string& a, const std::string& b) {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    const std::string file = Box / name;
    const std::string madeA = a.empty() ? Box / "lost/A.MXT9" : a;
    const std::string madeB = b.empty() ? Box / "lost/B.MXT9" : b;
    std::vector<std::string> standIns;
    for (const std::string& path : {madeA, madeB})
      if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
        standIns.push_back(path);
      }
    samplegen::WriteComparisonProject(*engine, TemplateFile(), *mxt::test::LoadSampleModel("A"),
                                      {madeA, madeB, {}, {}}, Box / "staging", file);
    for (const std::string& path : standIns) std::filesystem::remove(path);
    if (a.empty() || b.empty())
      EditModel(file, [&](zeb::IZEBModel& model) {
        auto info = model.FindTable("Business", "ProjInfo")->Item(0);
        if (a.empty()) info->SetAsString("ProjectAPath", "");
        if (b.empty()) info->SetAsString("ProjectBPath", "");
      });
    return file;
  }
  using TModelEdit = std::function<void(zeb::IZEBModel&)>;
  // A comparison over a and b whose own model is changed by edit inside its container.
  std::string EditedKvt(const std::string& name, const std::string& a, const std::string& b,
                        const TModelEdit& edit) {
    const std::string file = Kvt(name, a, b);
    EditModel(file, edit);
    return file;
  }
  // Changes the model inside the comparison container file.
  static void EditModel(const std::string& file, const TModelEdit& edit) {
    orva::TORVAProjectFile container(file, false, true);
    container.Open(true);
    const std::string data = *container.FindMemberFile(orva::kProjDataFile);
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load(data, *model);
    model->SetState(zeb::TZEBState::Ready);
    edit(*model);
    model->TakePendingCommand();
    engine->GetSaver()->Save(data, *model);
    container.Save();
  }
  static TModelEdit DropTable(const char* database, const char* table) {
    return [=](zeb::IZEBModel& model) {
      auto db = model.DatabaseByName(database);
      model.SetState(zeb::TZEBState::Design);
      db->DeleteTable(db->TableIndexOf(table));
      model.SetState(zeb::TZEBState::Ready);
    };
  }
  // Changes the shape record of the first drawn element.
  static TModelEdit FirstShape(std::function<void(zeb::IZEBRecord&)> change) {
    return [=](zeb::IZEBModel& model) {
      change(*model.FindTable("Business", "ElementDrawObj")->Item(0));
    };
  }
  // Comparisons a sender may damage, over the sides a and b: a side whose shape records are
  // cut, junk or null or whose element table is gone, and a comparison whose project row is
  // gone or whose project table is dropped. Each with a text its refusal must hold.
  struct TCrafted {
    std::string Name;
    std::string File;
    std::string Cause;
    bool SideA = false;  // refused as side A: the refusal begins with A's open failure
  };
  std::vector<TCrafted> CraftedComparisons(const std::string& a, const std::string& b) {
    const auto cutShape = FirstShape([](zeb::IZEBRecord& row) {
      const std::string geo = row.GetValue("GeoData").AsBytes();
      row.SetValue("GeoData", base::Variant::FromBytes(geo.substr(0, geo.size() / 2)));
    });
    const auto junkShape = FirstShape(
        [](zeb::IZEBRecord& row) { row.SetValue("GeoData", base::Variant::FromBytes("junk")); });
    const auto nullShape = FirstShape([](zeb::IZEBRecord& row) { row.SetNull("GeoData"); });
    std::vector<TCrafted> crafted;
    const struct {
      const char* Name;
      TModelEdit Edit;
      const char* Cause;
    } sides[] = {
        {"CutShape", cutShape, "构件数据已损坏（图元"},
        {"JunkShape", junkShape, "构件数据已损坏（图元"},
        {"NullShape", nullShape, "构件数据已损坏（图元"},
        {"NoElement", DropTable("Business", "Element"), "工程缺少数据表[Element]"},
    };
    for (const auto& side : sides) {
      const std::string name = side.Name;
      crafted.push_back(
          {name, Kvt(name + ".KVT", Side(name + ".MXT9", "A", side.Edit), b), side.Cause, true});
    }
    crafted.push_back({"NoProjInfo",
                       EditedKvt("NoProjInfo.KVT", a, b, DropTable("Business", "ProjInfo")),
                       base::Format(kMsgTableMissing, {"ProjInfo"})});
    // A side whose project row cannot say its rules, and a takeoff project or a comparison
    // with a base point that cannot be read: refused for what they are, not as sides that
    // differ or are missing.
    const struct {
      const char* Name;
      TModelEdit Edit;
      const char* Message;
    } rows[] = {
        {"SideNoProjInfo", DropTable("Business", "ProjInfo"), kMsgSideTableMissing},
        {"SideClearedProjInfo",
         [](zeb::IZEBModel& model) { model.FindTable("Business", "ProjInfo")->DeleteAll(); },
         kMsgSideTableEmpty},
        {"SideBidMode77",
         [](zeb::IZEBModel& model) {
           model.FindTable("Business", "ProjInfo")->Item(0)->SetAsInteger("BidMode", 77);
         },
         kMsgSideBidModeInvalid},
    };
    for (const auto& row : rows) {
      const std::string name = row.Name;
      const std::string side = Side(name + ".MXT9", "A", row.Edit);
      const std::string sideText = base::Format(kSideAFile, {side});
      crafted.push_back({name, Kvt(name + ".KVT", side, b),
                         std::string(row.Message) == kMsgSideBidModeInvalid
                             ? base::Format(row.Message, {sideText, "77"})
                             : base::Format(row.Message, {sideText, "ProjInfo"})});
    }
    const std::string takeoff = Box / "Takeoff.KVT";
    std::filesystem::copy_file(a, takeoff, std::filesystem::copy_options::overwrite_existing);
    crafted.push_back({"TakeoffRenamed", takeoff, base::Format(kMsgNotComparison, {takeoff})});
    const struct {
      const char* Name;
      const char* Field;
      const char* Side;
      const char* Text;
    } points[] = {{"JunkPointB", "ProjectBIP", "送审工程", "12,x"},
                  {"NanPointA", "ProjectAIP", "审核工程", "nan,1"},
                  {"OneNumberA", "ProjectAIP", "审核工程", "1500"}};
    for (const auto& point : points) {
      const std::string file =
          EditedKvt(std::string(point.Name) + ".KVT", a, b, [&](zeb::IZEBModel& model) {
            model.FindTable("Business", "ProjSetting")
                ->Item(0)
                ->SetAsString(point.Field, point.Text);
          });
      crafted.push_back(
          {point.Name, file,
           base::Format(kMsgBadBasePoint, {file, point.Side, point.Field, point.Text})});
    }
    crafted.push_back({"ClearedProjInfo",
                       EditedKvt("ClearedProjInfo.KVT", a, b,
                                 [](zeb::IZEBModel& model) {
                                   model.FindTable("Business", "ProjInfo")->DeleteAll();
                                 }),
                       base::Format(kMsgTableEmpty, {"ProjInfo"})});
    return crafted;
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
