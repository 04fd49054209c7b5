#include "sample_workitems.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "base/exception.h"
#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/model_stream.h"
#include "sample_quantities.h"

namespace samplegen {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

constexpr auto kText = TZEBDataType::dtShortString;
constexpr auto kInt = TZEBDataType::dtInteger;
constexpr auto kBool = TZEBDataType::dtBoolean;
constexpr auto kFloat = TZEBDataType::dtFloat;
constexpr auto kBlob = TZEBDataType::dtBlob;
// Structure and masonry items go to the building trade, finishes (bill codes 0111 to 0115)
// to the decoration trade, as local norm books split them.
constexpr int kBuildingTrade = 1;
constexpr int kFinishTrade = 2;
constexpr int kBeamType = 15;
constexpr int kColumnType = 25;
constexpr int kOtherType = 79;
constexpr int kQtyKinds[] = {0, 1};  // 0 bill, 1 norm: QtyDict rows of both sets
// The first id of the table-input work items, above any drawn element's work item.
constexpr int kNMWorkItemBase = 10000000;

// The planted items: side A's bill item, side B's candidate, the measure item.
struct TExtraItem {
  const char* Code;
  const char* Description;
  const char* Unit;
  const char* QtyExpr;
  // The norm item under it; none: the element's own norm item.
  const char* NormCode = nullptr;
  const char* NormDescription = nullptr;
};
constexpr TExtraItem kItemOfA{"011702006001", "矩形梁模板", "m2",
                              "CD*1.2",       "12-31",      "矩形梁 复合模板"};
constexpr TExtraItem kItemOfB{"011702006002", "矩形梁模板(清水)", "m2", "CD*1.2",
                              "12-32",        "矩形梁 清水模板"};
constexpr TExtraItem kMeasureItem{"011701001001", "综合脚手架", "项", "1"};
constexpr int kMeasureCount = 3;
// The table-input item whose typed quantity side B gives otherwise: its name, and the days
// each side types.
constexpr const char* kDewatering = "其他项目-基坑降水";
constexpr const char* kDewateringDays = "3.5";
constexpr const char* kDewateringDaysB = "4";

class TTable {
 public:
  TTable(zeb::IZEBDatabase& db, const std::string& name)
      : FSchema(*db.CreateTable(name)->Schema()) {}
  TTable& Key(const std::string& name) {
    FSchema.Fields().Add(TZEBFieldKind::fkPrimaryKey, name);
    return *this;
  }
  TTable& Ref(const std::string& name, const std::string& master) {
    auto field = FSchema.Fields().Add(TZEBFieldKind::fkForeignKey, name);
    auto props = field->Props();
    props.RefTableName = master;
    field->SetProps(props);
    return *this;
  }
  TTable& Data(const std::string& name, TZEBDataType type) {
    FSchema.Fields().Add(TZEBFieldKind::fkNormalData, name, type);
    return *this;
  }
  // The fields every bill or norm item row has; norm rows of drawn elements keep the code in
  // "_Code".
  TTable& Item(bool bill, bool drawn = true) {
    Data(bill || !drawn ? "Code" : "_Code", kText).Data("Description", kText).Data("Unit", kText);
    Data("QtyExpr", kText).Data("TradeID", kInt).Data(bill ? "BQItemType" : "NormItemType", kInt);
    if (bill) Data("MeasureItem", kBool).Data("BQSpecInfo", kBlob);
    return *this;
  }

 private:
  zeb::IZEBTableSchema& FSchema;
};

using TValues = std::vector<std::pair<const char*, base::Variant>>;

std::shared_ptr<zeb::IZEBRecord> Add(zeb::IZEBModel& model, const char* table,
                                     const TValues& values) {
  auto t = model.FindTable("Business", table);
  auto record = t->NewRecord();
  for (const auto& [name, value] : values) record->SetValue(name, value);
  return t->Append(record);
}

// Whether the quantity dictionary lists the quantity already (the template's rows).
bool HasQuantity(const zeb::IZEBModel& model, int typeID, int kind, const std::string& code) {
  auto table = model.FindTable("Business", "QtyDict");
  for (int i = 0; table && i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (row->GetAsInteger("ElementTypeID") == typeID && row->GetAsInteger("QtyType") == kind &&
        row->GetAsString("Code") == code)
      return true;
  }
  return false;
}

// A table's own values followed by those of its item.
TValues With(TValues own, const TValues& item) {
  own.insert(own.end(), item.begin(), item.end());
  return own;
}

int TradeOf(std::string_view billCode) {
  for (const char* finish : {"0111", "0112", "0113", "0114", "0115"})
    if (billCode.substr(0, 4) == finish) return kFinishTrade;
  return kBuildingTrade;
}

// One bill or norm row's values.
struct TRow {
  std::string Code, Description, Unit, QtyExpr;
  bool Measure = false;
  int Trade = kBuildingTrade;

  // The item fields every table of bill rows has, and those of norm rows of drawn elements.
  TValues BillValues() const {
    return {{"Code", Code},          {"Description", Description}, {"Unit", Unit},
            {"QtyExpr", QtyExpr},    {"TradeID", Trade},           {"BQItemType", 0},
            {"MeasureItem", Measure}};
  }
  TValues NormValues() const {
    return {{"_Code", Code},      {"Description", Description}, {"Unit", Unit},
            {"QtyExpr", QtyExpr}, {"TradeID", Trade},           {"NormItemType", 0}};
  }
};

// The item features of a bill item as the takeoff program stores them in "BQSpecInfo": the
// records of a table "BQSpec" (BQSpecID, Description, BQSpecValID, OutPutFlag,
// ManualInputFlag) written as a table stream.
class TBQSpecWriter {
 public:
  explicit TBQSpecWriter(zeb::IZEBEngine& engine) : FModel(engine.CreateModel(false)) {
    auto& fields = FModel->CreateDatabase("DB")->CreateTable("BQSpec")->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "BQSpecID");
    fields.Add(TZEBFieldKind::fkNormalData, "Description", TZEBDataType::dtString);
    fields.Add(TZEBFieldKind::fkNormalData, "BQSpecValID", TZEBDataType::dtString);
    fields.Add(TZEBFieldKind::fkNormalData, "OutPutFlag", kBool);
    fields.Add(TZEBFieldKind::fkNormalData, "ManualInputFlag", kBool);
    FModel->SetState(zeb::TZEBState::Ready);
    FTable = FModel->FindTable("DB", "BQSpec");
  }
  // name=value pairs, one record each.
  base::Variant Blob(const std::vector<std::pair<std::string, std::string>>& specs) {
    FTable->DeleteAll();
    int id = 1;
    for (const auto& [name, value] : specs) {
      auto record = FTable->NewRecord();
      record->SetID(id++);
      record->SetAsString("Description", name);
      record->SetAsString("BQSpecValID", value);
      record->SetAsBoolean("OutPutFlag", true);
      record->SetAsBoolean("ManualInputFlag", false);
      FTable->Append(record);
    }
    base::TMemoryStream stream;
    zeb::TZEBTableStreamBuilder::WriteData(stream, *FTable);
    FModel->TakePendingCommand();
    return base::Variant::FromBytes(
        std::string(stream.Data(), static_cast<std::size_t>(stream.Size())));
  }

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBTable> FTable;
};

TRow BillRow(const TSampleItem& item) {
  return {item.Code, item.Description, item.Unit, item.QtyExpr, false, TradeOf(item.Code)};
}

TRow NormRow(const TSampleItem& item) {
  return {item.NormCode, item.NormDescription, item.Unit, item.QtyExpr, false, TradeOf(item.Code)};
}

TRow ExtraRow(const TExtraItem& item, bool measure = false) {
  return {item.Code, item.Description, item.Unit, item.QtyExpr, measure, TradeOf(item.Code)};
}

// The norm item under an extra bill item: its own, else that of the element's type.
TRow ExtraNormRow(const TExtraItem& item, const TSampleItem* own) {
  if (!item.NormCode && own) return NormRow(*own);
  return {item.NormCode ? item.NormCode : "",
          item.NormDescription ? item.NormDescription : "",
          item.Unit,
          item.QtyExpr,
          false,
          TradeOf(item.Code)};
}

// The ids of one entry of the work-quantity library: the work quantity, its bill item and
// the norm item under that.
struct TLibraryIDs {
  int WorkQty = 0, Bill = 0, Norm = 0;
};

}  // namespace

void CreateWorkItemSchema(zeb::IZEBDatabase& db) {
  TTable(db, "Trade").Key("TradeID").Data("Abbr", kText);
  TTable(db, "BQTrade").Key("TradeID").Data("Description", kText);
  TTable(db, "ConcGradeDict").Key("ID").Data("Description", kText);
  // The rule library's template brings the quantity dictionary; a model without one gets
  // its own, filled as elements book quantities.
  if (!db.TableByName("QtyDict"))
    TTable(db, "QtyDict")
        .Key("ID")
        .Data("ElementTypeID", kInt)
        .Data("QtyType", kInt)
        .Data("Code", kText)
        .Data("Description", kText)
        .Data("Unit", kText)
        .Data("SumFlag", kBool);
  auto& element = db.TableByName("Element")->Schema()->Fields();
  element.Add(TZEBFieldKind::fkNormalData, "Amount", kInt);
  auto grade = element.Add(TZEBFieldKind::fkForeignKey, "ConcGradeID");
  auto props = grade->Props();
  props.RefTableName = "ConcGradeDict";
  grade->SetProps(props);

  // The project's work-quantity library the element rows were taken from.
  // A work quantity marked DefaultFlag is given to every new element of its type.
  TTable(db, "WorkQty")
      .Key("WorkQtyID")
      .Data("ElementTypeID", kInt)
      .Data("DefaultFlag", kBool)
      .Data("Description", kText)
      .Data("QtyExpr", kText);
  TTable(db, "BQWorkQtyItem")
      .Key("BQWorkQtyItemID")
      .Ref("WorkQtyID", "WorkQty")
      .Data("IsMeasureItem", kBool)
      .Item(true);
  TTable(db, "NormWorkQtyItem")
      .Key("NormWorkQtyItemID")
      .Ref("WorkQtyID", "WorkQty")
      .Ref("BQWorkQtyItemID", "BQWorkQtyItem")
      .Data("IsMeasureItem", kBool)
      .Item(false);
  TTable(db, "ElementWorkQty")
      .Key("ElementWorkQtyID")
      .Ref("ElementID", "Element")
      .Ref("WorkQtyID", "WorkQty")
      .Data("QtyExpr", kText);
  TTable(db, "ElementBQWorkQtyItem")
      .Key("ElementBQWorkQtyItemID")
      .Ref("ElementWorkQtyID", "ElementWorkQty")
      .Ref("BQWorkQtyItemID", "BQWorkQtyItem")
      .Data("DBID", kInt)
      .Data("UsedFlag", kBool)
      .Item(true);
  TTable(db, "ElementNormWorkQtyItem")
      .Key("ElementNormWorkQtyItemID")
      .Ref("ElementWorkQtyID", "ElementWorkQty")
      .Ref("NormWorkQtyItemID", "NormWorkQtyItem")
      .Data("ElementBQWorkQtyItemID", kInt)
      .Data("DBID", kInt)
      .Data("UsedFlag", kBool)
      .Item(false);
  TTable(db, "ElementBQWorkItem")
      .Key("ID")
      .Ref("ElementID", "Element")
      .Data("DBID", kInt)
      .Item(true);
  TTable(db, "ElementNormWorkItem")
      .Key("ID")
      .Ref("ElementID", "Element")
      .Data("ElementBQWorkQtyItemID", kInt)
      .Data("DBID", kInt)
      .Item(false);
  TTable(db, "NMElement")
      .Key("ElementID")
      .Data("ElementTypeID", kInt)
      .Ref("FloorID", "Floor")
      .Data("Amount", kFloat)
      .Data("Description", kText);
  TTable(db, "NMElementBQWorkQtyItem").Key("ID").Ref("ElementID", "NMElement").Item(true);
  TTable(db, "NMElementNormWorkQtyItem").Key("ID").Ref("ElementID", "NMElement").Item(false, false);
}

void PlantWorkItemDifferences(TSamplePlan& plan) {
  std::set<std::string> taken;
  for (const auto& p : plan.Planted) taken.insert(p.Name);
  auto unique = [&](const TSampleElement& e) {
    return std::count_if(plan.Elements.begin(), plan.Elements.end(), [&](const TSampleElement& o) {
             return o.FloorID == e.FloorID && o.Name == e.Name;
           }) == 1;
  };
  for (const auto& e : plan.Elements) {
    // A beam: the planted items are beam formwork.
    if (e.TypeID != kBeamType || e.ParentKey != 0 || taken.count(e.Name) || !unique(e)) continue;
    plan.Planted.push_back({"work-item", e.FloorID, e.Name, "Code", kItemOfA.Code, kItemOfB.Code});
    break;
  }
  std::vector<const TSampleElement*> columns;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumnType && e.ParentKey == 0 && !taken.count(e.Name) && unique(e) &&
        static_cast<int>(columns.size()) < kMeasureCount)
      columns.push_back(&e);
  for (const auto* e : columns)
    plan.Planted.push_back(
        {"measure-item", e->FloorID, e->Name, "Code", kMeasureItem.Code, kMeasureItem.Code});
  // A table-input item typed with another quantity on side B.
  if (!plan.Floors.empty())
    plan.Planted.push_back({"table-input", plan.Floors.back().FloorID, kDewatering, "QtyExpr",
                            kDewateringDays, kDewateringDaysB});
}

void WriteWorkItems(zeb::IZEBModel& model, const TSamplePlan& plan,
                    const std::map<int, int>& idOfKey) {
  const bool workQty = !plan.SideB;  // side A keeps work quantities, side B work items
  model.FindTable("Business", "ProjInfo")->Item(0)->SetValue("WorkMode", workQty ? 0 : 1);
  Add(model, "Trade", {{"Abbr", "建筑"}});
  Add(model, "Trade", {{"Abbr", "装饰"}});
  Add(model, "BQTrade", {{"Description", "建筑工程"}});
  Add(model, "BQTrade", {{"Description", "装饰工程"}});
  std::map<std::string, int> gradeIDs;
  for (const char* grade : {"C20", "C25", "C30", "C35"})
    gradeIDs[grade] = Add(model, "ConcGradeDict", {{"Description", grade}})->ID();

  std::map<std::pair<int, std::string>, const TPlanted*> planted;
  for (const auto& p : plan.Planted)
    if (p.Kind == "work-item" || p.Kind == "measure-item") planted[{p.FloorID, p.Name}] = &p;

  // One library entry per bill and norm item pair booked, made on first use.
  std::map<std::pair<std::string, std::string>, TLibraryIDs> library;
  // typeID and isDefault: of the element that books the entry first.
  auto libraryOf = [&](const TRow& bill, const TRow& norm, int typeID, bool isDefault) {
    auto [it, added] = library.try_emplace({bill.Code + "|" + bill.Description + "|" + bill.QtyExpr,
                                            norm.Code + "|" + norm.Description});
    if (!added) return it->second;
    TLibraryIDs& ids = it->second;
    ids.WorkQty = Add(model, "WorkQty",
                      {{"ElementTypeID", typeID},
                       {"DefaultFlag", isDefault},
                       {"Description", bill.Description},
                       {"QtyExpr", bill.QtyExpr}})
                      ->ID();
    ids.Bill =
        Add(model, "BQWorkQtyItem",
            With({{"WorkQtyID", ids.WorkQty}, {"IsMeasureItem", bill.Measure}}, bill.BillValues()))
            ->ID();
    ids.Norm = Add(model, "NormWorkQtyItem",
                   With({{"WorkQtyID", ids.WorkQty},
                         {"BQWorkQtyItemID", ids.Bill},
                         {"IsMeasureItem", false}},
                        norm.NormValues()))
                   ->ID();
    return ids;
  };

  TBQSpecWriter specs(*model.Engine());
  // Items of one code are numbered by their features (the last three digits), in the order
  // first booked.
  std::map<std::string, std::vector<std::string>> featuresOfCode;
  auto numbered = [&](TRow row, const std::string& features) {
    if (row.Code.size() != 12 || row.Code.substr(9) != "001") return row;
    auto& known = featuresOfCode[row.Code];
    auto at = std::find(known.begin(), known.end(), features);
    if (at == known.end()) at = known.insert(known.end(), features);
    const std::size_t number = static_cast<std::size_t>(at - known.begin()) + 1;
    row.Code = row.Code.substr(0, 9) +
               std::string(number < 10    ? "00"
                           : number < 100 ? "0"
                                          : "") +
               std::to_string(number);
    return row;
  };
  std::set<std::pair<int, std::string>> dictionary;  // (type, quantity code) listed
  auto elements = model.FindTable("Business", "Element");
  for (const auto& e : plan.Elements) {
    if (e.DrawingOf) continue;  // its element's work items are written with the element
    const int elementID = idOfKey.at(e.Key);
    auto row = elements->ByID(elementID);
    row->SetValue("Amount", 1);
    if (auto grade = e.Mxt.find("ConcreteGrade");
        grade != e.Mxt.end() && gradeIDs.count(grade->second))
      row->SetValue("ConcGradeID", gradeIDs[grade->second]);
    const TSampleQuantity q = QuantityOf(e);
    for (const auto& name : QuantityNamesOf(e.TypeID, q.Code)) {
      // A layer unit reports no shape quantity of its own (its parent's is the one).
      if (e.Unit && name.Code == q.Code) continue;
      if (!dictionary.insert({e.TypeID, name.Code}).second) continue;
      for (int kind : kQtyKinds) {
        if (HasQuantity(model, e.TypeID, kind, name.Code)) continue;
        Add(model, "QtyDict",
            {{"ElementTypeID", e.TypeID},
             {"QtyType", kind},
             {"Code", name.Code},
             {"Description", name.Name},
             {"Unit", name.Unit},
             {"SumFlag", true}});
      }
    }
    const TSampleItem* own = SampleItemOf(e.TypeID);
    std::vector<std::pair<TRow, TRow>> items;
    if (own) items.push_back({BillRow(*own), NormRow(*own)});
    if (auto p = planted.find({e.FloorID, e.Name}); p != planted.end()) {
      if (p->second->Kind == "work-item") {
        // Side B writes the beam's own bill item with the same code and quantity but another
        // QtyExpr text (times 1).
        if (plan.SideB && !items.empty()) items.front().first.QtyExpr += "*1";
        const TExtraItem& item = plan.SideB ? kItemOfB : kItemOfA;
        items.push_back({ExtraRow(item), ExtraNormRow(item, own)});
      } else {
        items.push_back({ExtraRow(kMeasureItem, true), ExtraNormRow(kMeasureItem, own)});
      }
    }
    std::string grade;
    if (auto found = e.Mxt.find("ConcreteGrade"); found != e.Mxt.end()) grade = found->second;
    for (std::size_t at = 0; at < items.size(); ++at) {
      auto& [bill, norm] = items[at];
      // The element type's own item is its default work quantity; planted items are not.
      const bool isDefault = own && at == 0;
      std::vector<std::pair<std::string, std::string>> spec{{"项目名称", bill.Description}};
      if (!grade.empty()) spec.emplace_back("混凝土强度等级", grade);
      bill = numbered(bill, bill.Description + "|" + grade);
      const base::Variant specInfo = specs.Blob(spec);
      // Measure items belong to no bill database.
      const base::Variant billDB = bill.Measure ? base::Variant() : base::Variant(1);
      if (workQty) {
        const TLibraryIDs ids = libraryOf(bill, norm, e.TypeID, isDefault);
        auto work =
            Add(model, "ElementWorkQty",
                {{"ElementID", elementID}, {"WorkQtyID", ids.WorkQty}, {"QtyExpr", bill.QtyExpr}});
        auto bq = Add(model, "ElementBQWorkQtyItem",
                      With({{"ElementWorkQtyID", work->ID()},
                            {"BQWorkQtyItemID", ids.Bill},
                            {"DBID", billDB},
                            {"UsedFlag", true},
                            {"BQSpecInfo", specInfo}},
                           bill.BillValues()));
        Add(model, "ElementNormWorkQtyItem",
            With({{"ElementWorkQtyID", work->ID()},
                  {"NormWorkQtyItemID", ids.Norm},
                  {"ElementBQWorkQtyItemID", bq->ID()},
                  {"DBID", 2},
                  {"UsedFlag", true}},
                 norm.NormValues()));
      } else {
        auto bq = Add(model, "ElementBQWorkItem",
                      With({{"ElementID", elementID}, {"DBID", billDB}, {"BQSpecInfo", specInfo}},
                           bill.BillValues()));
        Add(model, "ElementNormWorkItem",
            With({{"ElementID", elementID}, {"ElementBQWorkQtyItemID", bq->ID()}, {"DBID", 2}},
                 norm.NormValues()));
      }
    }
  }

  // Items of elements without drawing on the ground floor: two lump sums, a dewatering item
  // counted twice, and a safety item whose quantity is still to be entered.
  struct TNMItem {
    const char* Name;
    double Amount;
    const char* BillCode;
    const char* NormCode;
    const char* Description;
    const char* Unit;
    const char* QtyExpr;
    bool Measure;
  };
  const int ground = plan.Floors.back().FloorID;
  for (const TNMItem& item :
       {TNMItem{"其他项目-垂直运输", 1.0, "011703001001", "17-1", "垂直运输", "项", "1", true},
        TNMItem{"其他项目-超高施工", 1.0, "011703001001", "17-1", "垂直运输", "项", "1", true},
        TNMItem{kDewatering, 2.0, "011706002001", "17-52", "排水、降水", "昼夜", kDewateringDays,
                true},
        TNMItem{"其他项目-安全文明施工", 1.0, "011707001001", "17-60", "安全文明施工", "项", "",
                true}}) {
    const char* qtyExpr = item.QtyExpr;
    for (const auto& p : plan.Planted)
      if (plan.SideB && p.Kind == "table-input" && p.Name == item.Name) qtyExpr = p.B.c_str();
    auto nm = Add(model, "NMElement",
                  {{"ElementTypeID", kOtherType},
                   {"FloorID", ground},
                   {"Amount", item.Amount},
                   {"Description", item.Name}});
    // Work items of table input are told from those of drawn elements by their ids alone (the
    // quantity files' sums name a work item by id): they take ids of their own range.
    Add(model, "NMElementBQWorkQtyItem",
        {{"ID", kNMWorkItemBase + nm->ID()},
         {"ElementID", nm->ID()},
         {"Code", item.BillCode},
         {"BQItemType", 0},
         {"Description", item.Description},
         {"Unit", item.Unit},
         {"QtyExpr", qtyExpr},
         {"TradeID", kBuildingTrade},
         {"MeasureItem", item.Measure}});
    Add(model, "NMElementNormWorkQtyItem",
        {{"ID", kNMWorkItemBase + nm->ID()},
         {"ElementID", nm->ID()},
         {"Code", item.NormCode},
         {"NormItemType", 0},
         {"Description", item.Description},
         {"Unit", item.Unit},
         {"QtyExpr", qtyExpr},
         {"TradeID", kBuildingTrade}});
  }
}

}  // namespace samplegen
