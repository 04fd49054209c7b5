#pragma once

// A business database with the tables the work-quantity gathering reads: elements, floors
// (floor 1 counts twice), and the work items of both layouts (on the element in work mode,
// on its work quantities otherwise); a quantity store answered from a map.

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "report/query_work_qty_data.h"

namespace lur::test {

using namespace zeb;

using TWorkQtyValues = std::vector<std::pair<const char*, base::Variant>>;

// A business database with the tables the gathering reads: elements, floors, and the work
// items of both layouts (on the element in work mode, on its work quantities otherwise).
class TWorkQtyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::shared_ptr<IZEBEngine> engine;
    ZEBCreateEngine(&engine);
    FModel = engine->CreateModel(false);
    FDB = FModel->CreateDatabase("Business");
    Table(
        "Element", "ElementID",
        {{"ElementTypeID", TZEBDataType::dtInteger}, {"Description", TZEBDataType::dtShortString}});
    Table("Floor", "FloorID", {{"StdFloorCount", TZEBDataType::dtInteger}});
    // A work row carries the id of the library item it was taken from: rows of several
    // elements taken from one item share it.
    const std::vector<std::pair<const char*, TZEBDataType>> bill = {
        {"ID", TZEBDataType::dtInteger},
        {"Code", TZEBDataType::dtShortString},
        {"Description", TZEBDataType::dtShortString},
        {"Unit", TZEBDataType::dtShortString},
        {"MeasureItem", TZEBDataType::dtBoolean}};
    auto norm = bill;
    norm.pop_back();
    norm.emplace_back("ElementBQWorkQtyItemID", TZEBDataType::dtInteger);
    auto withElement = [](auto fields) {
      fields.emplace_back("ElementID", TZEBDataType::dtInteger);
      return fields;
    };
    auto withOwner = [](auto fields) {
      fields.emplace_back("ElementWorkQtyID", TZEBDataType::dtInteger);
      return fields;
    };
    Table("ElementBQWorkItem", "RowKey", withElement(bill));
    Table("ElementNormWorkItem", "RowKey", withElement(norm));
    Table("ElementWorkQty", "ElementWorkQtyID", {{"ElementID", TZEBDataType::dtInteger}});
    Table("ElementBQWorkQtyItem", "ElementBQWorkQtyItemID", withOwner(bill));
    Table("ElementNormWorkQtyItem", "ElementNormWorkQtyItemID", withOwner(norm));
    Table("ProjInfo", "ID",
          {{"BidMode", TZEBDataType::dtInteger}, {"WorkMode", TZEBDataType::dtInteger}});
    Table(
        "ElementTypeDict", "ID",
        {{"ElementTypeID", TZEBDataType::dtInteger}, {"Description", TZEBDataType::dtShortString}});
    FModel->SetState(TZEBState::Ready);
    Add("ElementTypeDict", {{"ElementTypeID", 0}, {"Description", "墙"}});
    Add("Floor", {{"FloorID", 1}, {"StdFloorCount", 2}});
    Add("Floor", {{"FloorID", 2}, {"StdFloorCount", 1}});
  }

  void Table(const char* name, const char* key,
             const std::vector<std::pair<const char*, TZEBDataType>>& fields) {
    auto schema = FDB->CreateTable(name)->Schema();
    schema->Fields().Add(TZEBFieldKind::fkPrimaryKey, key, TZEBDataType::dtInteger);
    for (const auto& [field, type] : fields)
      schema->Fields().Add(TZEBFieldKind::fkNormalData, field, type);
  }

  std::int32_t Add(const char* table, const TWorkQtyValues& values) {
    auto t = FDB->TableByName(table);
    auto row = t->NewRecord();
    for (const auto& [name, value] : values) row->SetValue(name, value);
    return t->Append(row)->ID();
  }

  // The project's bid mode and work mode (work items on the elements).
  void Project(std::int32_t bidMode) { Add("ProjInfo", {{"BidMode", bidMode}, {"WorkMode", 1}}); }
  mxt::TMXTEDOQtyRecordDynArray StoreOf(bool isBill, std::int32_t edoID) const {
    auto it = FStore.find({isBill, edoID});
    return it == FStore.end() ? mxt::TMXTEDOQtyRecordDynArray{} : it->second;
  }

  std::int32_t Element(std::int32_t id, const char* description) {
    return Add("Element", {{"ElementID", id}, {"Description", description}});
  }
  // A bill row of an element taken from library item itemID; answers the row's key.
  std::int32_t Bill(std::int32_t elementID, std::int32_t itemID, const char* code,
                    const char* unit = "m3", bool measure = false) {
    return Add("ElementBQWorkItem", {{"ElementID", elementID},
                                     {"ID", itemID},
                                     {"Code", code},
                                     {"Description", std::string("清单") + code},
                                     {"Unit", unit},
                                     {"MeasureItem", measure}});
  }
  std::int32_t Norm(std::int32_t elementID, std::int32_t itemID, const char* code,
                    std::int32_t billKey = 0) {
    TWorkQtyValues values = {{"ElementID", elementID},
                             {"ID", itemID},
                             {"Code", code},
                             {"Description", std::string("定额") + code},
                             {"Unit", "m3"}};
    if (billKey) values.emplace_back("ElementBQWorkQtyItemID", billKey);
    return Add("ElementNormWorkItem", values);
  }
  void Store(bool isBill, std::int32_t edoID, std::int32_t rowKey, double quantity) {
    FStore[{isBill, edoID}].push_back({edoID, rowKey, quantity, "", ""});
  }
  static TWorkQtyDrawnElement Drawn(std::int32_t edoID, std::int32_t type, std::int32_t elementID,
                                    std::int32_t floorID = 1) {
    TWorkQtyDrawnElement drawn;
    drawn.EDOID = edoID;
    drawn.ElementType = type;
    drawn.ElementID = elementID;
    drawn.FloorID = floorID;
    return drawn;
  }
  TQueryWorkQtyData Gathered(std::int32_t type, const std::vector<TWorkQtyDrawnElement>& list,
                             bool workMode = true) {
    TQueryWorkQtyData data(
        [this](bool isBill, std::int32_t edoID) {
          auto it = FStore.find({isBill, edoID});
          return it == FStore.end() ? mxt::TMXTEDOQtyRecordDynArray{} : it->second;
        },
        workMode);
    data.Gather(type, list, *FDB);
    return data;
  }

  std::shared_ptr<IZEBModel> FModel;
  std::shared_ptr<IZEBDatabase> FDB;
  std::map<std::pair<bool, std::int32_t>, mxt::TMXTEDOQtyRecordDynArray> FStore;
};

}  // namespace lur::test
