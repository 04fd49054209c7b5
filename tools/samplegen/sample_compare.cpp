#include "sample_compare.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "compare/compare_qty_store.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "sample_container.h"

namespace samplegen {

namespace {

namespace fs = std::filesystem;

// Properties offered for comparison per element type: code, caption, compared by default.
struct TCondition {
  const char* Code;
  const char* Caption;
  bool IsDefault;
};
constexpr TCondition kConditions[] = {{"Name", "名称", false},
                                      {"SectionWidth", "截面宽度", true},
                                      {"SectionHeight", "截面高度", true},
                                      {"TopElev", "顶标高", true},
                                      {"BottomElev", "底标高", true},
                                      {"Thickness", "厚度", true},
                                      {"Material", "材质", true},
                                      {"ConcreteGrade", "混凝土强度等级", true}};
constexpr int kRegionType = 78;
// Axis grids and auxiliary axes are reference lines, not compared elements.
constexpr int kAxisGridType = 74, kAuxAxisType = 75;

}  // namespace

void ShiftPlan(TSamplePlan& plan, const TPoint& shift) {
  for (auto& element : plan.Elements)
    for (auto& point : element.Points) {
      point.X += shift.X;
      point.Y += shift.Y;
    }
  plan.Grid.Origin.X += shift.X;
  plan.Grid.Origin.Y += shift.Y;
}

void WriteComparisonProject(zeb::IZEBEngine& engine, const std::string& templateFile,
                            const zeb::IZEBModel& sideModel, const TComparisonFiles& files,
                            const std::string& staging, const std::string& kvtFile) {
  fs::remove_all(staging);
  fs::create_directories(staging);
  auto model = engine.CreateModel(true);
  engine.GetLoader()->Load(templateFile, *model);
  model->SetState(zeb::TZEBState::Ready);

  auto info = model->FindTable("Business", "ProjInfo")->Item(0);
  info->SetAsString("Description", "样例对量工程");
  info->SetAsString("ProjectAPath", files.PathA);
  info->SetAsString("ProjectBPath", files.PathB);
  auto setting = model->FindTable("Business", "ProjSetting")->Item(0);
  setting->SetAsString("ProjectAIP", files.OriginA.UnParseString());
  setting->SetAsString("ProjectBIP", files.OriginB.UnParseString());

  std::set<int> types;
  auto elements = sideModel.FindTable("Business", "Element");
  for (int i = 0; i < elements->Count(); ++i) {
    const int type = elements->Item(i)->GetAsInteger("ElementTypeID");
    if (type != kRegionType && type != kAxisGridType && type != kAuxAxisType) types.insert(type);
  }
  auto conditions = model->FindTable("Business", "ElementPropertyCompareCondition");
  // A type is offered the properties its own tables carry (and its name): a wall has no
  // section sizes to weigh against the parapet that stands in for it.
  auto typeDict = sideModel.FindTable("Business", "ElementTypeDict");
  auto carries = [&](int type, const char* code) {
    if (std::string_view(code) == "Name") return true;
    auto typeRow = typeDict ? typeDict->ByID(type) : nullptr;
    if (!typeRow) return true;
    const std::string typeCode = typeRow->GetAsString("Code");
    for (const char* suffix : {"_GEO", "_MXT"}) {
      auto table = sideModel.FindTable("Business", typeCode + suffix);
      if (table && table->Schema()->Fields().Find(code)) return true;
    }
    return false;
  };
  int order = 1;
  for (int type : types)
    for (const auto& c : kConditions) {
      if (!carries(type, c.Code)) continue;
      auto row = conditions->NewRecord();
      row->SetAsString("ElementTypeID", std::to_string(type));
      row->SetAsString("Name", c.Caption);
      row->SetAsString("Description", c.Caption);
      row->SetAsInteger("OrderNum", order++);
      row->SetAsString("Code", c.Code);
      row->SetAsBoolean("IsDefault", c.IsDefault);
      row->SetAsBoolean("NeedCompare", c.IsDefault);
      conditions->Append(row);
    }
  model->TakePendingCommand();
  engine.GetSaver()->Save((fs::path(staging) / "ProjData.ZEB").string(), *model);

  vpq::TVPQCompareQtyManager store;
  store.Open((fs::path(staging) / vpq::kCompareQtyFile).string());
  store.Close();
  PackTakeoffContainer(staging, kvtFile);
}

}  // namespace samplegen
