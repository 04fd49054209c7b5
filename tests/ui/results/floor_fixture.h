/*
 * Builds an in-memory model with a "Business" database of regions, floors, grade settings and
 * their dictionaries, for tests to fill row by row. The constructor defines all tables, after
 * which the Add methods append rows through the shared model. The IDs tie the rows together: a
 * region's number goes into a floor row, and the ID returned for a floor goes into its grade rows.
 * Dictionary rows need no separate setup, since they are made while grades are added.
 */
#pragma once

// A takeoff model holding what the floor-settings module reads: regions (elements of type
// 78), floors with every compared field, and grade rows whose ids refer to small
// dictionaries.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/engine_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"

namespace vpq::test {

// The values of one floor row. Only code and description must be given; the constructor sets every
// field from its parameters, so its parameter list decides the defaults.
struct TFloorRow {
  TFloorRow(std::string code, std::string description, double height = 3, bool first = false,
            double elevation = 0, int stdCount = 1, int slab = 120, double area = 100,
            std::string remark = "", int region = 1)
      : Code(std::move(code)),
        Description(std::move(description)),
        Height(height),
        First(first),
        Elevation(elevation),
        StdCount(stdCount),
        Slab(slab),
        Area(area),
        Remark(std::move(remark)),
        Region(region) {}
  std::string Code;
  std::string Description;
  double Height = 3;
  bool First = false;
  double Elevation = 0;
  int StdCount = 1;
  int Slab = 120;
  double Area = 100;
  std::string Remark;
  // Refers to a region by its number; the default 1 is the first one added.
  int Region = 1;
};

// Owns the model and the bookkeeping needed to number regions and reuse dictionary rows. Add a
// floor before its grades, because AddGrade takes the floor's ID.
class TFloorModel {
 public:
  TFloorModel() {
    using zeb::TZEBDataType;
    using zeb::test::AddData;
    using zeb::test::AddRef;
    Model = zeb::test::Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    // Creates a table, gives it the common key setup and returns its schema, so the caller can add
    // its own columns.
    auto keyed = [&](const char* name) {
      auto schema = db->CreateTable(name)->Schema();
      zeb::test::AddKeyed(*schema);
      return schema;
    };
    auto element = keyed("Element");
    AddData(*element, "ElementTypeID", TZEBDataType::dtInteger);
    AddData(*element, "Description", TZEBDataType::dtShortString);
    auto floor = keyed("Floor");
    // A plain integer column, unlike the dictionary references of GradeSetting, so the caller has
    // to pass a matching region number.
    AddData(*floor, "RegionID", TZEBDataType::dtInteger);
    for (const char* text : {"Code", "Description", "Remark"})
      AddData(*floor, text, TZEBDataType::dtShortString);
    for (const char* number : {"Height", "StructuralElevation", "FloorArea"})
      AddData(*floor, number, TZEBDataType::dtFloat);
    AddData(*floor, "FirstFloorFlag", TZEBDataType::dtBoolean);
    AddData(*floor, "StdFloorCount", TZEBDataType::dtInteger);
    AddData(*floor, "SlabThickness", TZEBDataType::dtInteger);
    auto types = keyed("GradeTypeDict");
    AddData(*types, "GradeType", TZEBDataType::dtShortString);
    AddData(*types, "Remark", TZEBDataType::dtShortString);
    // These four tables share one text column, which lets Dict fill them all in the same way.
    for (const char* dict : {"ConcGradeDict", "ConcTypeDict", "MortarGradeDict", "MortarTypeDict"})
      AddData(*keyed(dict), "Description", TZEBDataType::dtShortString);
    auto grade = keyed("GradeSetting");
    AddData(*grade, "FloorID", TZEBDataType::dtInteger);
    // The second name must be that of a dictionary table created above.
    AddRef(*grade, "TypeID", "GradeTypeDict");
    AddRef(*grade, "ConcGradeID", "ConcGradeDict");
    AddRef(*grade, "ConcTypeID", "ConcTypeDict");
    AddRef(*grade, "MortarGradeID", "MortarGradeDict");
    AddRef(*grade, "MortarTypeID", "MortarTypeDict");
    // Comes last, once all tables and columns are defined.
    Model->SetState(zeb::TZEBState::Ready);
  }

  std::shared_ptr<zeb::IZEBTable> Table(const char* name) const {
    return Model->FindTable("Business", name);
  }

  // Regions are numbered 1, 2, ... in the order added.
  std::int32_t AddRegion(const std::string& name) {
    auto row = Table("Element")->NewRecord();
    // The counter is raised before use, so the first region gets ID 1, which TFloorRow uses by
    // default.
    row->SetID(++FRegions);
    row->SetAsInteger("ElementTypeID", 78);
    row->SetAsString("Description", name);
    return Table("Element")->Append(row)->ID();
  }

  std::int32_t AddFloor(const TFloorRow& f) {
    return zeb::test::Add(*Table("Floor"), {{"RegionID", f.Region},
                                            {"Code", f.Code},
                                            {"Description", f.Description},
                                            {"Height", f.Height},
                                            {"FirstFloorFlag", f.First},
                                            {"StructuralElevation", f.Elevation},
                                            {"StdFloorCount", f.StdCount},
                                            {"SlabThickness", f.Slab},
                                            {"FloorArea", f.Area},
                                            {"Remark", f.Remark}})
        ->ID();
  }

  // A grade row; empty texts leave the reference null.
  void AddGrade(std::int32_t floorId, const std::string& type, const std::string& concGrade,
                const std::string& concType = "", const std::string& mortarGrade = "",
                const std::string& mortarType = "", const std::string& remark = "") {
    auto row = Table("GradeSetting")->NewRecord();
    row->SetAsInteger("FloorID", floorId);
    // The type is looked up even when its text is empty; only the four references below are
    // skipped for empty texts.
    row->SetAsInteger("TypeID", Dict("GradeTypeDict", type, remark));
    const std::pair<const char*, const char*> refs[] = {{"ConcGradeID", "ConcGradeDict"},
                                                        {"ConcTypeID", "ConcTypeDict"},
                                                        {"MortarGradeID", "MortarGradeDict"},
                                                        {"MortarTypeID", "MortarTypeDict"}};
    // Parallel to refs by index, so both lists must keep the same order. With concGrade "C30" and
    // mortarGrade "M5" alone, entries 0 and 2 are set while ConcTypeID and MortarTypeID stay null.
    const std::string* texts[] = {&concGrade, &concType, &mortarGrade, &mortarType};
    for (int i = 0; i < 4; ++i)
      if (!texts[i]->empty()) row->SetAsInteger(refs[i].first, Dict(refs[i].second, *texts[i]));
    Table("GradeSetting")->Append(row);
  }

  std::shared_ptr<zeb::IZEBModel> Model;

 private:
  // The dictionary row of a text, made on first use.
  std::int32_t Dict(const char* table, const std::string& text, const std::string& remark = "") {
    // Indexing creates an empty map the first time a table is used.
    auto& ids = FDicts[table];
    // A known text returns its stored ID and ignores the remark. If a type is first added with
    // remark "a" and later with "b", its row keeps "a".
    if (auto found = ids.find(text); found != ids.end()) return found->second;
    auto row = Table(table)->NewRecord();
    // The grade type dictionary keeps its text in GradeType and has no Description column.
    row->SetAsString(std::string(table) == "GradeTypeDict" ? "GradeType" : "Description", text);
    if (std::string(table) == "GradeTypeDict") row->SetAsString("Remark", remark);
    return ids[text] = Table(table)->Append(row)->ID();
  }
  // Table name, then text, to row ID. The same text in two dictionaries therefore gets a row in
  // each.
  std::map<std::string, std::map<std::string, std::int32_t>> FDicts;
  // The number of regions added so far, which is also the last region ID given out.
  std::int32_t FRegions = 0;
};

}  // namespace vpq::test
