/*
 * Creates the tables that hold concrete and mortar grades per floor and grade type, fills them for
 * one side, and plants one grade difference between the sides. The plan is the only link between
 * planting and writing: PlantGradeDifference appends an entry to it, and WriteGradeSettings looks
 * that entry up when the plan is side B, so planting must come first. Both take the structure's
 * grade from the same helper, which keeps the entry's A value equal to what side A stores for the
 * beams.
 */
#include "sample_grades.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"

namespace samplegen {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// One grade type: its texts and what it is cast or laid in. Concrete "" is the grade of the
// structure's elements.
struct TGradeType {
  // Stored as GradeType and also compared with a planted entry's Name, so kPlantedType must match
  // one of these texts exactly.
  const char* Name;
  const char* Remark;
  bool Mortar;
  bool Concrete;
  const char* ConcGrade;
};
// The order here is the order of the dictionary rows and of each floor's settings.
constexpr TGradeType kGradeTypes[] = {
    {"基础", "独立基础、条形基础", true, true, "C20"},
    {"垫层", "基础垫层", true, true, "C15"},
    {"柱", "框架柱", false, true, ""},
    {"梁", "框架梁、次梁", false, true, ""},
    {"砖墙", "", true, false, ""},
    {"砌块墙", "", true, false, ""},
    {"砖基础", "", true, false, ""},
    {"板", "现浇板", false, true, ""},
    {"楼梯", "", false, true, ""},
    {"构造柱", "构造柱、圈梁、过梁", true, true, "C20"},
    {"剪力墙", "", false, true, ""},
    {"后浇带", "", false, true, "C35"},
    {"预制构件", "", false, true, "C30"},
    {"零星构件", "压顶、扶手", false, true, "C20"},
    {"其它", "", true, true, "C20"},
};
constexpr const char* kPlantedType = "梁";
// Kept in ascending order, because the planted grade is simply the next entry.
constexpr const char* kConcGrades[] = {"C15", "C20", "C25", "C30", "C35", "C40"};

void AddKeyedTable(zeb::IZEBDatabase& db, const std::string& name,
                   std::initializer_list<std::pair<const char*, const char*>> refs,
                   std::initializer_list<const char*> texts) {
  auto& fields = db.CreateTable(name)->Schema()->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  for (const auto& [field, master] : refs) {
    auto ref = fields.Add(TZEBFieldKind::fkForeignKey, field);
    // props is a copy, so the master's name takes effect only through SetProps.
    auto props = ref->Props();
    props.RefTableName = master;
    ref->SetProps(props);
  }
  for (const char* text : texts)
    fields.Add(TZEBFieldKind::fkNormalData, text, TZEBDataType::dtShortString);
}

// The id of a dictionary row by its text, added when missing.
std::int32_t DictID(zeb::IZEBModel& model, const char* table, const std::string& text) {
  // Looking up before appending keeps one row per text, however many floors and types ask for the
  // same grade.
  auto t = model.FindTable("Business", table);
  if (auto found = t->Locate("Description", base::Variant(text))) return found->ID();
  auto row = t->NewRecord();
  row->SetValue("Description", text);
  return t->Append(row)->ID();
}

// The concrete grade of the structure's elements; C30 for a plan without concrete elements
// (small hand-made plans of tests).
std::string StructureGrade(const TSamplePlan& plan) {
  // The first element with a non-empty ConcreteGrade decides for the whole structure.
  for (const auto& e : plan.Elements)
    if (auto grade = e.Mxt.find("ConcreteGrade"); grade != e.Mxt.end() && !grade->second.empty())
      return grade->second;
  return "C30";
}

}  // namespace

void CreateGradeSchema(zeb::IZEBDatabase& db) {
  AddKeyedTable(db, "GradeTypeDict", {}, {"GradeType", "Remark"});
  for (const char* dict : {"ConcTypeDict", "MortarGradeDict", "MortarTypeDict"})
    AddKeyedTable(db, dict, {}, {"Description"});
  AddKeyedTable(db, "GradeSetting",
                {{"FloorID", "Floor"},
                 {"TypeID", "GradeTypeDict"},
                 {"ConcGradeID", "ConcGradeDict"},
                 {"ConcTypeID", "ConcTypeDict"},
                 {"MortarGradeID", "MortarGradeDict"},
                 {"MortarTypeID", "MortarTypeDict"}},
                {});
}

// Needs at least one floor; the last in plan.Floors is taken as the ground floor.
void PlantGradeDifference(TSamplePlan& plan) {
  const std::string grade = StructureGrade(plan);
  const auto* at = std::find(std::begin(kConcGrades), std::end(kConcGrades), grade);
  // A structure of C30 plants C30 against C35. C40, or a grade not in the list, has no successor
  // and throws.
  if (at == std::end(kConcGrades) || at + 1 == std::end(kConcGrades))
    throw std::logic_error("sample plan: no grade above " + grade);
  plan.Planted.push_back(
      {"grade", plan.Floors.back().FloorID, kPlantedType, "ConcGradeID", grade, *(at + 1)});
}

void WriteGradeSettings(zeb::IZEBModel& model, const TSamplePlan& plan) {
  const std::string structure = StructureGrade(plan);
  auto types = model.FindTable("Business", "GradeTypeDict");
  // Filled in kGradeTypes order, so typeIDs[i] belongs to kGradeTypes[i] in the loop below.
  std::vector<std::int32_t> typeIDs;
  for (const auto& type : kGradeTypes) {
    auto row = types->NewRecord();
    row->SetValue("GradeType", type.Name);
    row->SetValue("Remark", type.Remark);
    typeIDs.push_back(types->Append(row)->ID());
  }
  const std::int32_t cast = DictID(model, "ConcTypeDict", "现浇混凝土");
  const std::int32_t mixed = DictID(model, "MortarTypeDict", "混合砂浆");
  const std::int32_t cement = DictID(model, "MortarTypeDict", "水泥砂浆");
  auto settings = model.FindTable("Business", "GradeSetting");
  for (const auto& floor : plan.Floors) {
    for (std::size_t i = 0; i < std::size(kGradeTypes); ++i) {
      const TGradeType& type = kGradeTypes[i];
      auto row = settings->NewRecord();
      row->SetValue("FloorID", floor.FloorID);
      row->SetValue("TypeID", typeIDs[i]);
      if (type.Concrete) {
        std::string grade = *type.ConcGrade ? type.ConcGrade : structure;
        // A planted entry replaces the grade just chosen, but only for its own floor and type and
        // only on side B.
        for (const auto& p : plan.Planted)
          if (plan.SideB && p.Kind == "grade" && p.FloorID == floor.FloorID && p.Name == type.Name)
            grade = p.B;
        row->SetValue("ConcGradeID", DictID(model, "ConcGradeDict", grade));
        row->SetValue("ConcTypeID", cast);
      }
      // The last character decides: 砖墙 and 砌块墙 get M5, while 砖基础 gets M7.5. 剪力墙 ends the same way
      // but has Mortar false and never gets here.
      if (type.Mortar) {
        // Walls are laid in mixed mortar, the rest in cement mortar.
        const bool wall = std::string(type.Name).ends_with("墙");
        row->SetValue("MortarGradeID", DictID(model, "MortarGradeDict", wall ? "M5" : "M7.5"));
        row->SetValue("MortarTypeID", wall ? mixed : cement);
      }
      settings->Append(row);
    }
  }
}

}  // namespace samplegen
