// The data steps of the takeoff project upgrade: the preparation steps before the schema
// difference and the version steps after the dictionary refresh. Each version step runs only
// for projects older than the data version that introduced its change.

#include <algorithm>
#include <cstdio>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "geom/plane_common.h"
#include "model/core/common_utils.h"
#include "model/core/edo_prop_values.h"
#include "platform/zeb_classes.h"
#include "projects/bill_feature_stream.h"
#include "projects/business_db.h"
#include "projects/factual_ent_upgrader.h"
#include "projects/project_upgrader.h"
#include "projects/takeoff_project.h"
#include "projects/upgrade_project_log.h"

namespace mxt {

namespace {

constexpr double kStepElevTolerance = 0.0010123456789;

using TRecordPtr = std::shared_ptr<zeb::IZEBRecord>;

// Meant for tables read through their first row, such as ProjInfo and DBInfo. The result is null
// when the table is missing or empty, so callers test it.
TRecordPtr FirstStepRow(const zeb::IZEBModel& model, const char* table) {
  auto t = model.FindTable(kBusiness, table);
  return t && t->Count() > 0 ? t->Item(0) : nullptr;
}

// Collects the row pointers before the caller starts working, so a loop over the result is not
// upset when rows are added to the table or deleted from it.
std::vector<TRecordPtr> StepRowsOf(const zeb::IZEBTable& table) {
  std::vector<TRecordPtr> rows;
  for (int i = 0; i < table.Count(); ++i) rows.push_back(table.Item(i));
  return rows;
}

// Blank text and text that is no integer both give 0.
std::int32_t IntOrZero(const std::string& text) {
  return base::StrToIntDef(base::Trim(text), 0);
}

std::string UnquoteTrim(const std::string& text) {
  return TMXTEdoPropStreamUpgrader::UnquoteDefault(text);
}

void SetState(zeb::IZEBModel& model, zeb::TZEBState state) {
  if (model.State() != state) model.SetState(state);
}

// Rows of every table named, where the field exists.
template <typename TAction>
void ForField(zeb::IZEBModel& model, std::initializer_list<const char*> tables, const char* field,
              TAction action) {
  for (const char* name : tables) {
    auto table = model.FindTable(kBusiness, name);
    // A missing table or field is passed over, so a step may name tables that an older project
    // does not have yet.
    if (!table || !table->HasField(field)) continue;
    for (const auto& row : StepRowsOf(*table)) action(*row);
  }
}

// Grade type → the concrete grade setting it reads; -1 none.
int ConcreteSettingOf(int gradeType) {
  // The index is the grade type less one: type 4 reads kMap[3], which is 5. Types 5, 6 and 7 have
  // no concrete setting, and types 14 and 15 share setting 10. The range test in the return keeps
  // other types out of the array.
  static const int kMap[] = {0, 1, 2, 5, -1, -1, -1, 3, 9, 4, 8, 6, 7, 10, 10};
  return gradeType >= 1 && gradeType <= 15 ? kMap[gradeType - 1] : -1;
}

// Overlaps with ConcreteSettingOf: types 1, 2, 10 and 15 take both mortar and concrete, types 5 to
// 7 mortar only.
bool UsesMortar(int gradeType) {
  for (int t : {1, 2, 5, 6, 7, 10, 15})
    if (t == gradeType) return true;
  return false;
}

// The start belongs to the range and the end does not. With ranges 0 to 3 and 3 to 6, an elevation
// of 3 falls into the second one only, so adjoining ranges do not both claim it.
bool InElevRange(const zeb::IZEBRecord& setting, double x) {
  using geom::Hvncommon2d;
  return Hvncommon2d::CompareValue(setting.GetAsFloat("StartElev"), x, kStepElevTolerance) <= 0 &&
         Hvncommon2d::CompareValue(x, setting.GetAsFloat("EndElev"), kStepElevTolerance) < 0;
}

}  // namespace

// Looks only at the fourth part of the version text; with fewer parts, or one that is no number,
// the build counts as 0 and the answer is false. Builds 753 to 757 are on the second line, 758 to
// 771 are not, and from 772 on a build is on it unless listed: 773 is not, 774 is.
bool TMXTProjectUpgrader::IsSecondBuildLine(const std::string& lastWriteBuildVersion) {
  const auto parts = base::SplitString(lastWriteBuildVersion, '.');
  const int build = parts.size() >= 4 ? base::StrToIntDef(base::Trim(parts[3]), 0) : 0;
  static const int kFirstLine[] = {773, 775, 776, 779, 781, 784, 786, 791, 792, 795, 796, 800,
                                   801, 803, 806, 810, 812, 815, 817, 820, 823, 825, 828};
  if (build < 753) return false;
  if (build >= 758 && build <= 771) return false;
  return std::find(std::begin(kFirstLine), std::end(kFirstLine), build) == std::end(kFirstLine);
}

// ---- Preparation ----

void TMXTProjectUpgrader::FixFieldValues() {
  auto business = FProject->DatabaseByName(kBusiness);
  // Does nothing unless the project is in the Ready state, which RunPreparationSteps sets up
  // front.
  if (!business || FProject->State() != zeb::TZEBState::Ready) return;
  using Kind = zeb::TZEBFieldKind;
  for (int t = 0; t < business->TableCount(); ++t) {
    auto table = business->Table(t);
    // Only tables and fields that both sides have under the same name are touched, and only if
    // their field kinds agree.
    auto templTable = FTemplate->FindTable(kBusiness, table->Name());
    if (!templTable) continue;
    const auto& fields = table->Schema()->Fields();
    for (int f = 0; f < fields.Count(); ++f) {
      auto field = fields.Item(f);
      auto templField = templTable->Schema()->Fields().Find(field->Name());
      if (!templField) continue;
      const std::string name = field->Name();
      const auto& tp = templField->Props();
      if (field->Kind() == Kind::fkEnum && templField->Kind() == Kind::fkEnum) {
        // An enum is stored as an index into its names, so a reordered list would change the
        // meaning of stored values. The index is translated through the name: with old names A, B,
        // C and new names A, C, B, a stored 1 (B) becomes 2.
        const auto oldItems = field->EnumNames();
        const auto newItems = templField->EnumNames();
        for (const auto& row : StepRowsOf(*table)) {
          if (row->IsNull(name)) {
            // A null stays null unless the template requires a value.
            if (tp.Required) row->SetAsInteger(name, IntOrZero(tp.DefaultText));
            continue;
          }
          const int value = row->GetAsInteger(name);
          // An index outside the old list has no name and is looked up as empty text.
          const std::string text =
              value >= 0 && value < static_cast<int>(oldItems.size()) ? oldItems[value] : "";
          auto found = std::find(newItems.begin(), newItems.end(), text);
          if (found != newItems.end()) {
            const int k = static_cast<int>(found - newItems.begin());
            if (k != value) row->SetAsInteger(name, k);
          } else if (!(name == "Shape" && value == 3)) {
            // A name that the template no longer has falls back to item 0; value 3 of a Shape
            // field is the exception and stays as stored.
            row->SetAsInteger(name, 0);
          }
        }
      } else if (field->Kind() == Kind::fkNormalData && templField->Kind() == Kind::fkNormalData &&
                 !tp.ReadOnly && !field->Props().Required && tp.Required) {
        // Only fields that become required with the template are filled. The template's default is
        // stored as quoted text, so the quotes come off before it is written to the rows.
        const std::string fallback = UnquoteTrim(tp.DefaultText);
        for (const auto& row : StepRowsOf(*table)) {
          if (row->IsNull(name)) row->SetAsString(name, fallback);
        }
      } else if (field->Kind() == Kind::fkForeignKey && templField->Kind() == Kind::fkForeignKey &&
                 !field->Props().Required && tp.Required) {
        const std::string fallback = base::Trim(tp.DefaultText);
        // Without this test IntOrZero would turn an empty default into 0, and every null reference
        // would then point at ID 0.
        if (fallback.empty()) continue;
        for (const auto& row : StepRowsOf(*table)) {
          if (row->IsNull(name)) row->SetAsInteger(name, IntOrZero(fallback));
        }
      }
    }
  }
}

void TMXTProjectUpgrader::RunPreparationSteps() {
  zeb::IZEBModel& p = *FProject;
  zeb::IZEBModel& t = *FTemplate;
  // FixFieldValues returns without doing anything while the project is in another state.
  SetState(p, zeb::TZEBState::Ready);
  SetState(t, zeb::TZEBState::Ready);

  if (auto templTypes = t.FindTable(kBusiness, "ExcavatedTypeDict")) {
    if (auto types = p.FindTable(kBusiness, "ExcavatedTypeDict")) {
      for (const auto& fresh : StepRowsOf(*templTypes)) {
        // Existing types get the template's description, and absent ones are added under the
        // template's ID so that references by ID mean the same on both sides. Types that only the
        // project has are kept.
        if (auto own = types->ByID(fresh->ID())) {
          own->SetValue("Description", fresh->GetValue("Description"));
        } else {
          auto row = types->NewRecord();
          row->SetID(fresh->ID());
          row->SetValue("Description", fresh->GetValue("Description"));
          types->Append(row);
        }
      }
    }
  }

  FixFieldValues();

  // Sets the height to 450 whatever was stored before, in every row of FootStep_GEO and in row 0
  // of FootStep.
  if (FFromVersion <= 9014) {
    ForField(p, {"FootStep_GEO"}, "Height",
             [](zeb::IZEBRecord& r) { r.SetAsFloat("Height", 450); });
    if (auto step = FirstStepRow(p, "FootStep"); step && step->HasField("Height"))
      step->SetAsFloat("Height", 450);
  }

  try {
    auto own = FirstStepRow(p, "ProjInfo");
    auto fresh = FirstStepRow(t, "ProjInfo");
    for (const char* field : {"FrozenEarthThickness", "WetEarthThickness"}) {
      // The value goes from the project into the template, not the other way round, so the
      // template carries the user's thickness from here on. The cast drops decimals: 1500.7
      // becomes 1500.
      if (own && fresh && own->HasField(field) && fresh->HasField(field))
        fresh->SetAsInteger(field, static_cast<std::int32_t>(own->GetAsFloat(field)));
    }
  } catch (const std::exception&) {
    // The thickness is the user's choice; when it cannot be kept the library's stands.
  }

  if (p.DatabaseCount() > 0) {
    // An offset larger than the section width is cleared to null, unless it still is the field's
    // default. This covers row 0 of Eave only; the drawn objects follow further down.
    if (auto eave = p.Database(0)->TableByName("Eave"); eave && eave->Count() > 0 &&
                                                        eave->HasField("AxisOffset") &&
                                                        eave->HasField("SectionWidth")) {
      auto row = eave->Item(0);
      if (!MXTEDOPropValues::IsFieldDefault(*row->Field("AxisOffset")) &&
          row->GetAsFloat("AxisOffset") > row->GetAsFloat("SectionWidth"))
        row->SetNull("AxisOffset");
    }
  }

  if (Guard(9031, 9032)) {
    ForField(p, {"AxisGrid_GEO", "AxisGrid"}, "IncludedAngle", [](zeb::IZEBRecord& r) {
      const std::string angle = base::Trim(r.GetAsString("IncludedAngle"));
      // A null, blank or "0" angle becomes 60; any other angle is left alone.
      if (r.IsNull("IncludedAngle") || angle.empty() || angle == "0")
        r.SetValue("IncludedAngle", base::Variant(60.0));
    });
  }
  if (Guard(9045, 9046)) {
    ForField(p, {"SpiralFlight_GEO"}, "InternalRadius", [](zeb::IZEBRecord& r) {
      // Only an explicit 0 becomes 1; a null radius stays null.
      if (!r.IsNull("InternalRadius") && r.GetAsFloat("InternalRadius") == 0)
        r.SetAsFloat("InternalRadius", 1);
    });
  }
  if (Guard(9046, 9047)) {
    ForField(p, {"IsolatedFDUnit_GEO", "StripFDUnit_GEO", "PileCapUnit_GEO", "TrenchUnit_GEO"},
             "BottomElev", [](zeb::IZEBRecord& r) {
               if (r.IsNull("BottomElev")) return;
               const double v = r.GetAsFloat("BottomElev");
               // Clamps to the range of -500000 to 500000, so 600000 becomes 500000; a value
               // within the range is not written.
               if (v > 500000) r.SetAsFloat("BottomElev", 500000);
               if (v < -500000) r.SetAsFloat("BottomElev", -500000);
             });
  }
  if (Guard(9113, 9113)) {
    ForField(p, {"Window_GEO", "SwingWin_GEO"}, "AboveFloorHeight", [](zeb::IZEBRecord& r) {
      // Heights above 25000 are cut to 25000; nulls and smaller values stay.
      if (!r.IsNull("AboveFloorHeight") && r.GetAsFloat("AboveFloorHeight") > 25000)
        r.SetAsFloat("AboveFloorHeight", 25000);
    });
  }
  if (Guard(9097, 9103)) {
    auto geo = p.FindTable(kBusiness, "Eave_GEO");
    // One layout record serves all the rows: ReadPropData fills it from a row's stream, and
    // WritePropData encodes it back. It must have the field structure of the streams as they are
    // stored at this point.
    auto layout = TMXTEdoPropStreamUpgrader::LayoutRecord("V1562", "Eave");
    if (geo && layout && layout->HasField("AxisOffset")) {
      // Objects of type 64 are stored both as drawn objects and as details of composites, so both
      // tables are searched.
      auto rows = TMXTEdoPropStreamUpgrader::SelectEdos(p, "ElementDrawObj", {64});
      auto details = TMXTEdoPropStreamUpgrader::SelectEdos(p, "CompositeElementDetail", {64});
      rows.insert(rows.end(), details.begin(), details.end());
      for (const auto& row : rows) {
        // The offset comes from the object's own stream but the section width from its element's
        // row in Eave_GEO. Only elements of Shape 1 are checked.
        auto eaveRow = geo->Locate("ElementID", row->GetValue("ElementID"));
        if (!eaveRow || !eaveRow->HasField("Shape") || eaveRow->GetAsInteger("Shape") != 1 ||
            row->IsNull("PropData"))
          continue;
        try {
          TMXTEdoPropStreamUpgrader::ReadPropData(*row, *layout);
        } catch (const std::exception&) {
          continue;  // an undecodable stream is left as it is
        }
        if (!MXTEDOPropValues::IsFieldDefault(*layout->Field("AxisOffset")) &&
            eaveRow->HasField("SectionWidth") &&
            layout->GetAsFloat("AxisOffset") > eaveRow->GetAsFloat("SectionWidth")) {
          layout->SetNull("AxisOffset");
          // A stream is written back only when its offset was cleared, so the others keep their
          // stored bytes.
          TMXTEdoPropStreamUpgrader::WritePropData(*row, *layout);
        }
      }
    }
  }
  if (Guard(9142, 9143)) {
    auto info = p.FindTable(kBusiness, "ProjInfo");
    auto field = info ? info->Schema()->Fields().Find("WetEarthThickness") : nullptr;
    auto flag = field && field->ExtPropDefs() ? field->ExtPropDefs()->Find("VisibleFlag") : nullptr;
    // The thickness is zeroed only where the project's own schema hides the field; where the user
    // could see it, the entered values stay.
    const bool hidden = flag && flag->GetValue() == "False";
    if (hidden) {
      ForField(p, {"ExcavatedEarth_MXT", "DitchEarth_MXT", "PitEarth_MXT"}, "WetEarthThickness",
               [](zeb::IZEBRecord& r) { r.SetAsInteger("WetEarthThickness", 0); });
    }
  }
}

// ---- Version steps ----

void TMXTProjectUpgrader::RefreshImportTypes(const std::string& name) {
  // Replaces the project's import table with the template's rows and translates their Type
  // references, because the same type can have another ID in the project. Both tables are looked
  // up before anything is deleted, so a missing one leaves the project's rows in place.
  auto own = FProject->FindTable(kBusiness, name);
  auto fresh = FTemplate->FindTable(kBusiness, name);
  if (!own || !fresh) return;
  auto ownTypes = FProject->FindTable(kBusiness, "TypeDict");
  auto freshTypes = FTemplate->FindTable(kBusiness, "TypeDict");
  own->DeleteAll();
  auto add = [&](const zeb::IZEBRecord& source, const base::Variant* type) {
    auto row = own->NewRecord();
    for (int i = 0; i < row->FieldCount(); ++i) {
      auto field = row->Field(i);
      // The new row keeps the key it got from NewRecord; the template's key is not carried over.
      if (field->Kind() == zeb::TZEBFieldKind::fkPrimaryKey) continue;
      if (source.HasField(field->Name())) field->SetValue(source.GetValue(field->Name()));
    }
    // Has to follow the field loop, which would otherwise overwrite the translated type with the
    // template's ID.
    if (type) row->SetValue("Type", *type);
    own->Append(row);
  };
  for (const auto& r : StepRowsOf(*fresh)) {
    if (!r->HasField("Type") || r->IsNull("Type")) {
      add(*r, nullptr);
      continue;
    }
    auto tt = freshTypes ? freshTypes->ByID(r->GetAsInteger("Type")) : nullptr;
    // A row whose type cannot be resolved is left out, since its reference could not be
    // translated.
    if (!tt || !ownTypes) continue;
    const std::int32_t kind = tt->GetAsInteger("ElementTypeID");
    auto pt = ownTypes->ByID(r->GetAsInteger("Type"));
    // The same ID counts as the same type only if its ElementTypeID agrees as well.
    if (pt && pt->GetAsInteger("ElementTypeID") == kind) {
      add(*r, nullptr);
      continue;
    }
    TRecordPtr match;
    // Prefers a project type of the same kind and description and otherwise takes the first of
    // that kind. If the template's type is of kind 28 and named X, and the project has 40 (kind
    // 28, Y) and 41 (kind 28, X), the row gets 41; without 41 it gets 40.
    for (const auto& candidate : StepRowsOf(*ownTypes)) {
      if (candidate->GetAsInteger("ElementTypeID") != kind) continue;
      if (candidate->GetAsString("Description") == tt->GetAsString("Description")) {
        match = candidate;
        break;
      }
      if (!match) match = candidate;
    }
    // The project has no type of this kind, so the row is omitted.
    if (!match) continue;
    const base::Variant id(match->ID());
    add(*r, &id);
  }
}

void TMXTProjectUpgrader::AddImportTypes2009() {
  auto table = FProject->FindTable(kBusiness, "RBXImportTypes2009");
  if (!table) return;
  auto make = [&](int type, const char* name) {
    auto row = table->NewRecord();
    for (const char* field : {"RBXMainEntType", "ElementTypeID"})
      if (row->HasField(field)) row->SetAsInteger(field, type);
    if (row->HasField("RBXMainEntTypeName")) row->SetAsString("RBXMainEntTypeName", name);
    if (row->HasField("RBXSubEntType")) row->SetAsString("RBXSubEntType", "-1");
    if (row->HasField("IsMainType")) row->SetAsBoolean("IsMainType", true);
    return row;
  };
  auto insert = [&](int position, int type, const char* name) {
    // A table shorter than the wanted position gets the row at its end.
    table->Insert(std::min(position, table->Count()), make(type, name));
  };
  // The higher position comes first so that the later inserts do not spoil its place. Each insert
  // pushes the rows behind it on: in a table of at least 34 rows, type 21 ends up at 31, type 27
  // at 32 and type 28 at 36.
  insert(34, 28, "柱墩");
  insert(31, 27, "柱帽");
  insert(31, 21, "螺旋板");
  for (auto [type, name] : {std::pair{63, "后浇带"}, std::pair{64, "挑檐"}, std::pair{69, "栏板"},
                            std::pair{70, "压顶"}})
    table->Append(make(type, name));
}

void TMXTProjectUpgrader::UpdateMeasureItemFlags() {
  auto info = FirstStepRow(*FProject, "ProjInfo");
  // Only projects with BidMode 3 take their flags from the bill items.
  if (!info || !info->HasField("BidMode") || info->GetAsInteger("BidMode") != 3) return;
  // Copies a flag from the row that refField points to. Rows with a null or dangling reference
  // keep the flag they have.
  auto take = [&](const char* tableName, const char* refField, const char* refTable,
                  const char* field, const char* sourceField) {
    auto table = FProject->FindTable(kBusiness, tableName);
    auto sources = FProject->FindTable(kBusiness, refTable);
    if (!table || !sources || !table->HasField(refField) || !table->HasField(field)) return;
    for (const auto& row : StepRowsOf(*table)) {
      if (row->IsNull(refField)) continue;
      auto source = sources->ByID(row->GetAsInteger(refField));
      if (source && source->HasField(sourceField))
        row->SetValue(field, source->GetValue(sourceField));
    }
  };
  take("NormWorkQtyItem", "BQWorkQtyItemID", "BQWorkQtyItem", "IsMeasureItem", "IsMeasureItem");
  take("NMElementNormWorkQtyItem", "ElementBQWorkQtyItemID", "ElementBQWorkQtyItem", "MeasureItem",
       "MeasureItem");
  take("ElementNormWorkItem", "ElementBQWorkQtyItemID", "ElementBQWorkQtyItem", "MeasureItem",
       "MeasureItem");
}

void TMXTProjectUpgrader::AdoptFlagsFromSnapshots() {
  auto info = FirstStepRow(*FProject, "ProjInfo");
  // Only WorkMode 0 restores the flags; in other modes they stay as the earlier steps left them.
  if (!info || !info->HasField("WorkMode") || info->GetAsInteger("WorkMode") != 0) return;
  auto apply = [&](const TMXTTableSnapshot& snapshot, const char* name) {
    auto table = FProject->FindTable(kBusiness, name);
    if (!table || !table->HasField("AdoptFlag")) return;
    // Rows are matched by ID. A snapshot row without a counterpart is skipped, and a table row
    // that is not in the snapshot keeps its flag.
    for (const auto& old : snapshot) {
      auto row = table->ByID(old.at("ID").AsInteger());
      if (!row) continue;
      auto flag = old.find("AdoptFlag");
      // The old flag was a number and the new one is a boolean: 2 becomes true, while any other
      // number, a null or an absent field becomes false.
      const bool adopted =
          flag != old.end() && !flag->second.IsNull() && flag->second.AsInteger() == 2;
      row->SetAsBoolean("AdoptFlag", adopted);
    }
  };
  apply(FBQWorkItems, "ElementBQWorkQtyItem");
  apply(FNormWorkItems, "ElementNormWorkQtyItem");
}

void TMXTProjectUpgrader::RemoveWrongUnitParents() {
  auto draws = FProject->FindTable(kBusiness, "ElementDrawObj");
  auto elements = FProject->FindTable(kBusiness, "Element");
  if (!draws || !elements || !draws->HasField("EDOPID")) return;
  int deleted = 0;
  for (int i = draws->Count() - 1; i >= 0; --i) {
    // A deletion shortens the table while the loop runs, so the index is tested against the
    // current count before it is used.
    if (i >= draws->Count()) continue;
    auto edo = draws->Item(i);
    auto element = elements->ByID(edo->GetAsInteger("ElementID"));
    if (!element) continue;
    const int type = element->GetAsInteger("ElementTypeID");
    if (!((type >= 81 && type <= 84) || (type >= 86 && type <= 89)) || edo->IsNull("EDOPID"))
      continue;
    auto parent = draws->ByID(edo->GetAsInteger("EDOPID"));
    if (!parent) continue;
    // The drawn parent must belong to the element that the unit's element names in ElementPID. If
    // unit element 12 has ElementPID 10 but is drawn under an object of element 11, that parent
    // object is deleted, not the unit. A unit element without ElementPID counts as -1.
    const std::int32_t parentElement = parent->GetAsInteger("ElementID");
    const std::int32_t ownParent =
        element->IsNull("ElementPID") ? -1 : element->GetAsInteger("ElementPID");
    if (ownParent != parentElement) {
      draws->Delete(*parent);
      ++deleted;
    }
  }
  if (deleted > 0)
    std::fprintf(stderr, "%s\n", base::Format("删除了%d个错误的图元", {deleted}).c_str());
}

void TMXTProjectUpgrader::AddMissingElementRows() {
  auto elements = FProject->FindTable(kBusiness, "Element");
  auto types = FProject->FindTable(kBusiness, "ElementTypeDict");
  if (!elements || !types) return;
  for (const auto& element : StepRowsOf(*elements)) {
    auto type = types->ByID(element->GetAsInteger("ElementTypeID"));
    if (!type) continue;
    // The name of the detail table is built from the type's Code. Only tables with exactly two
    // fields, ElementID among them, are filled, since a new row there needs no value but the
    // element's ID.
    auto table = FProject->FindTable(kBusiness, type->GetAsString("Code") + "_MXT");
    if (!table || table->Schema()->Fields().Count() != 2 || !table->HasField("ElementID")) continue;
    // An element that already has its row is skipped, so repeating the step adds nothing.
    if (table->Locate("ElementID", base::Variant(element->ID()))) continue;
    auto row = table->NewRecord();
    row->SetAsInteger("ElementID", element->ID());
    table->Append(row);
  }
}

// Builds GradeSetting anew with one row for each pair of floor and grade type, so 5 floors and 15
// types give 75 rows. The values come from the older mortar and concrete settings, which apply to
// elevation ranges and are matched by the floor's structural elevation. Earlier rows of
// GradeSetting are lost.
void TMXTProjectUpgrader::RebuildGradeSettings() {
  zeb::IZEBModel& p = *FProject;
  auto settings = p.FindTable(kBusiness, "GradeSetting");
  auto gradeTypes = p.FindTable(kBusiness, "GradeTypeDict");
  auto templGradeTypes = FTemplate->FindTable(kBusiness, "GradeTypeDict");
  auto floors = p.FindTable(kBusiness, "Floor");
  if (!settings || !gradeTypes || !floors) return;
  // Groups the deletions and the new rows, so that a failure halfway is cancelled as a whole.
  p.BeginUpdate();
  try {
    settings->DeleteAll();
    gradeTypes->DeleteAll();
    if (templGradeTypes) gradeTypes->CopyRecordsFrom(*templGradeTypes);
    auto mortar = p.FindTable(kBusiness, "MortarGradeSetting");
    auto concrete = p.FindTable(kBusiness, "ConcGradeSetting");
    auto concGrades = p.FindTable(kBusiness, "ConcGradeDict");
    auto concTypes = p.FindTable(kBusiness, "ConcTypeDict");
    for (const auto& floor : StepRowsOf(*floors)) {
      const double x = floor->GetAsFloat("StructuralElevation");
      for (const auto& grade : StepRowsOf(*gradeTypes)) {
        auto r = settings->NewRecord();
        r->SetAsInteger("FloorID", floor->ID());
        r->SetAsInteger("TypeID", grade->ID());
        const int type = grade->ID();
        // Without any mortar setting the mortar fields keep what NewRecord gave them.
        if (mortar && mortar->Count() > 0) {
          if (UsesMortar(type)) {
            TRecordPtr source;
            for (const auto& m : StepRowsOf(*mortar)) {
              if (InElevRange(*m, x)) {
                source = m;
                break;
              }
            }
            // If no range covers the floor, the first mortar setting is used.
            if (!source) source = mortar->Item(0);
            r->SetValue("MortarTypeID", source->GetValue("MortarTypeID"));
            r->SetValue("MortarGradeID", source->GetValue("MortarGradeID"));
          } else {
            r->SetNull("MortarTypeID");
            r->SetNull("MortarGradeID");
          }
        }
        const int k = ConcreteSettingOf(type);
        if (k == -1) {
          r->SetNull("ConcGradeID");
          r->SetNull("ConcTypeID");
        } else {
          TRecordPtr source;
          // Settings with k as their parent apply to a range of elevations and are tried first.
          // Type 4 on a floor at elevation 3 looks for a row with parent 5 whose range holds 3.
          for (int i = 0; concrete && i < concrete->Count() && !source; ++i) {
            auto c = concrete->Item(i);
            if (!c->IsNull("ConcGradeSettingPID") && c->GetAsInteger("ConcGradeSettingPID") == k &&
                InElevRange(*c, x))
              source = c;
          }
          // With no matching range, the general setting whose own ID is k applies.
          if (!source && concrete) source = concrete->ByID(k);
          if (source) {
            r->SetValue("ConcGradeID", source->GetValue("ConcGradeID"));
            r->SetValue("ConcTypeID", source->GetValue("ConcTypeID"));
          } else {
            // As the last resort the first grade and the first type of the dictionaries are used;
            // an empty dictionary leaves its field unset.
            if (concGrades && concGrades->Count() > 0)
              r->SetAsInteger("ConcGradeID", concGrades->Item(0)->ID());
            if (concTypes && concTypes->Count() > 0)
              r->SetAsInteger("ConcTypeID", concTypes->Item(0)->ID());
          }
        }
        settings->Append(r);
      }
    }
    // Stands inside the try block, so an exception from EndUpdate also leads to CancelUpdate.
    p.EndUpdate();
  } catch (...) {
    p.CancelUpdate();
    throw;
  }
}

void TMXTProjectUpgrader::RunVersionSteps() {
  zeb::IZEBModel& p = *FProject;
  SetState(p, zeb::TZEBState::Ready);
  SetState(*FTemplate, zeb::TZEBState::Ready);
  const auto info = FirstStepRow(p, "ProjInfo");
  // Evaluated once, before any step runs, so the choice of branch below cannot be affected by what
  // the steps write.
  const bool second = IsSecondBuildLine(info && info->HasField("LastWriteBuildVersion")
                                            ? info->GetAsString("LastWriteBuildVersion")
                                            : std::string());

  // Runs without a guard of its own, for every project that gets here.
  TMXTEarthThicknessUpgrader_9000::Run(p, *FTemplate);
  if (Guard(9002, 9007)) TMXTAxisGridUpgrader_9002::Run(p);
  if (Guard(9006, 9007)) {
    TMXTDadoStreamUpgrader_9006::Run(p);
    TMXTWallFaceFinishStreamUpgrader_9006::Run(p);
  }
  if (Guard(9007, 9008)) TMXTLintelStreamUpgrader_9008::Run(p);
  if (Guard(9009, 9010)) TMXTFootStepStreamUpgrader_9009::Run(p);
  if (Guard(9011, 9012)) TMXTRoomShapeStreamUpgrader_9012::Run(p);
  if (Guard(9012, 9013)) TMXTAssitAxisStreamUpgrader_9013::Run(p);
  if (Guard(9013, 9014)) TMXTEarthBackfillStreamUpgrader_9014::Run(p);
  if (Guard(9016, 9017)) TMXTFloorIDFieldUpgrader_9016::Run(p);
  // The two build lines need different work for the same data version, which is why some guards
  // appear in both branches. At the 9031 guard, for example, one line updates summary types and
  // bill specifications while the other converts slab, finish and floor area streams.
  if (second) {
    if (Guard(9023, 9024)) {
      TMXTSlabPropStreamUpgrader_9023::Run(p);
      TMXTFinishPropStreamUpgrader_9023::Run(p);
      TMXTRoomEntRecordUpgrader_9023::Run(p);
    }
    if (Guard(9024, 9025)) TMXTFloorAreaPropStreamUpgrader_9025::Run(p);
    if (Guard(9026, 9027)) TMXTFloorAreaCalcPropStreamUpgrader_9027::Run(p);
    if (Guard(9031, 9032)) {
      TMXTSummaryTypeFieldUpgrader_9032::Run(p);
      UpgradeBQSpecInfos(p);
      TMXTRBXVersionEntRecordUpgrader_9031::Run(p);
    }
  } else {
    if (Guard(9024, 9025)) TMXTSummaryTypeFieldUpgrader_9024::Run(p);
    if (Guard(9025, 9026)) {
      TMXTCompositeEdoUpgrader_9025::Run(p);
      TMXTSummaryTypeFieldUpgrader_9025::Run(p);
      TMXTElementSummaryTypeFieldUpgrader_9025::Run(p);
    }
    if (Guard(9026, 9027)) UpgradeBQSpecInfos(p);
    if (Guard(9027, 9028)) RefreshImportTypes("RBXImportTypes");
    if (Guard(9031, 9032)) {
      TMXTSlabPropStreamUpgrader_9032::Run(p);
      TMXTFinishPropStreamUpgrader_9032::Run(p);
      TMXTFloorAreaPropStreamUpgrader_9031::Run(p);
    }
  }
  if (Guard(9035, 9036)) {
    const int rule = info && info->HasField("BillCalcRule") && !info->IsNull("BillCalcRule")
                         ? info->GetAsInteger("BillCalcRule")
                         : -1;
    auto db = FirstStepRow(p, "DBInfo");
    // Only these three rule numbers switch the flag on; for others, or a null rule, DBInfo is left
    // as it is.
    if ((rule == 91 || rule == 946 || rule == 1024) && db && db->HasField("Is08MeasureStyle"))
      db->SetAsInteger("Is08MeasureStyle", 1);
  }
  if (Guard(9039, 9040)) TMXTLintelCenterAxisOffsetUpgrader_9039::Run(p);
  if (Guard(9043, 9044)) UpdateMeasureItemFlags();
  // Changes no project data; it only leaves a mark in the shared upgrade result.
  if (Guard(9040, 9041)) TMXTUpgradeProjectResultInfo::Instance().LintelFlag = true;
  if (Guard(9050, 9051)) AdoptFlagsFromSnapshots();
  if (Guard(9056, 9056)) RemoveWrongUnitParents();
  if (Guard(9048, 9050)) {
    // Follows RemoveWrongUnitParents, so objects deleted there are not considered. The log's list
    // is passed only if a log exists; the comparison has none.
    TMXTNotCorrectFactualEntUpgrader::Run(p, FLog ? &FLog->FactualEnts() : nullptr);
    std::shared_ptr<zeb::IZEBModel> system;
    try {
      system = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    } catch (const std::exception&) {
      // The factual-element steps do not read the system model.
    }
    // If the system model could not be fetched, system is still null here and is passed on like
    // that.
    TMXTFactualEntUpgrader::Run(p, system);
    RebuildGradeSettings();
  }
  if (Guard(9061, 9063)) TMXTSumpPropStreamUpgrader_9063::Run(p);
  if (Guard(9065, 9066)) TMXTParamPropStreamUpgrader_9065::Run(p);
  if (Guard(9066, 9067)) {
    if (auto elements = p.FindTable(kBusiness, "Element");
        elements && elements->HasField("IsParam") && elements->HasField("ElementParamPID")) {
      // All the references are gathered first, because an element may be named by one that comes
      // later in the table.
      std::vector<std::int32_t> named;
      for (const auto& e : StepRowsOf(*elements))
        if (!e->IsNull("ElementParamPID")) named.push_back(e->GetAsInteger("ElementParamPID"));
      // Clears IsParam on elements that no other row names in ElementParamPID and never sets it.
      // If element 3 names element 1, then 1 keeps its flag while 2 and 3 lose theirs.
      for (const auto& e : StepRowsOf(*elements))
        if (std::find(named.begin(), named.end(), e->ID()) == named.end())
          e->SetAsBoolean("IsParam", false);
    }
  }
  if (Guard(9067, 9068)) TMXTStripFDWaterproofFieldUpgrader_9067::Run(p);
  if (Guard(9068, 9069)) TMXTDoorWinPropStreamUpgrader_9068::Run(p);
  if (Guard(9069, 9070)) TMXTFDBeamPropStreamUpgrader_9069::Run(p, FFDBeams);
  if (Guard(9070, 9071)) TMXTWallFaceDadoPropStreamUpgrader_9070::Run(p);
  if (Guard(9071, 9072)) AddMissingElementRows();
  if (Guard(9075, 9077)) TMXTDormerBtmElevUpgrader_9077::Run(p);
  // Empties the table before refilling it, so it has to stay ahead of AddImportTypes2009, whose
  // rows would be lost otherwise.
  if (Guard(9078, 9079)) RefreshImportTypes("RBXImportTypes2009");
  if (Guard(9082, 9083)) TMXTFloorFinishWaterProofUpgrader_9082::Run(p);
  if (Guard(9083, 9084)) TMXTStreamUpgrader_9084::Run(p);
  if (Guard(9084, 9085)) TMXTAEarthWorkFaceWidthUpgrader_9085::Run(p);
  if (Guard(9087, 9088)) {
    TMXTBeddingWidthUpgrader_9088::Run(p);
    TMXTStripDitchUpgrader_9088::Run(p);
  }
  if (Guard(9089, 9090)) AddImportTypes2009();
  if (Guard(9090, 9091)) TMXTBeddingAreaUpgrader_9091::Run(p);
  if (Guard(9091, 9092)) TMXTAloneBeamFinishQtyUpgrader_9092::Run(p);
  if (Guard(9092, 9093)) TMXTStreamUpgrader_9093::Run(p);
  // Version 9099 is named beside the guard, so those projects take this step whatever the guard
  // answers.
  if (Guard(9095, 9096) || FFromVersion == 9099) TMXTStreamUpgrader_9096::Run(p);
  if (Guard(9100, 9101)) TMXTStreamUpgrader_9101::Run(p);
  // The guard decides when a step runs, not the number in its class name: here 9098 stands beside
  // 9102, and further down 9018 beside 9107.
  if (Guard(9102, 9103)) TMXTStreamUpgrader_9098::Run(p);
  if (Guard(9106, 9107)) TMXTLintelTopElevUpgrader_9107::Run(p);
  if (Guard(9107, 9108)) TMXTShortArmShearWallUpgrader_9018::Run(p);
  if (Guard(9108, 9109)) TMXTStreamUpgrader_9109::Run(p);
  if (Guard(9109, 9110)) ConvertBQSpecInfos(p);
  if (Guard(9112, 9113)) TMXTUpdateWindowAboveFloorHeight_9113::Run(p);
  // Refills the table from the template again, which also replaces the rows that
  // AddImportTypes2009 may have inserted above.
  if (Guard(9114, 9115)) RefreshImportTypes("RBXImportTypes2009");
  if (Guard(9126, 9127)) TMXTNewCustomMaterialUpgrader_9127::Run(p);
}

}  // namespace mxt
