/*
 * Builds an in-memory takeoff model and the elements that tests hang on it. TakeoffModel creates
 * the tables first, fills the dictionary, floor and project rows in Load state and hands the model
 * over in Ready state. AddElement then appends the rows of one element, and MakeEDO wraps the EDO
 * and element rows in property values and creates a TTestEDO on them. TTestEDO, TTestShape and
 * TRecordingOwner keep what they are told or report changes, so a test can check the traffic
 * between element, shape and owner. The table helpers can also be used alone by a fixture that
 * wants other columns.
 */
#pragma once

// A small takeoff model for the element model tests, a private-property schema, a test
// element class and a test shape.
//
//   Business.ElementTypeDict  ElementTypeID (key), Code, CNCode, Description,
//                             SectionWidthFieldName, SectionHeightFieldName
//   Business.Floor            FloorID, RegionID, StructuralElevation, Height, StdFloorCount
//                             (floor 2 above floor 1, one region; floor 3 alone in region 2)
//   Business.ProjInfo         GroundElev, BidMode, WorkMode, LastWriteDBVersion
//   Business.Element          ElementID, ElementTypeID, FloorID, Description, ElementPID,
//                             ElementParamPID, UnitFlag, IsParam, Postfix
//   Business.ElementDrawObj   EDOID, ElementID, FloorID, EDOPID, CompositeEDOPID, OtherInfo,
//                             PropData, GeoData, DisplayStyleID, Note
//   Business.Wall_GEO         ElementID, Width (ReBuild=1), Thickness, StartPtTopElev (private),
//                             Note; Wall_MXT: ElementID, Material, Grade (private)
//   Business.Door_GEO         ElementID, Width;  StripFDUnit_GEO: ElementID, UnitPID
//   schema model, table Wall  StartPtTopElev, Grade, Width, Note

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_prop_values.h"
#include "model/core/element_draw_obj.h"
#include "platform/zeb_classes.h"

namespace mxt::test {

inline std::shared_ptr<zeb::IZEBEngine> Engine() {
  // The engine comes back through the pointer argument, so an empty pointer is passed in to be
  // filled.
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  return engine;
}

inline std::shared_ptr<zeb::IZEBFieldSchema> Key(zeb::IZEBTableSchema& s, const std::string& n) {
  return s.Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, n);
}
// Adds a foreign key to the table named master, which may be the table itself, as with ElementPID
// in Element.
inline std::shared_ptr<zeb::IZEBFieldSchema> Ref(zeb::IZEBTableSchema& s, const std::string& n,
                                                 const std::string& master) {
  auto field = s.Fields().Add(zeb::TZEBFieldKind::fkForeignKey, n);
  // This is a local copy of the properties; the table name takes effect only through SetProps.
  auto props = field->Props();
  props.RefTableName = master;
  field->SetProps(props);
  return field;
}
inline std::shared_ptr<zeb::IZEBFieldSchema> Data(zeb::IZEBTableSchema& s, const std::string& n,
                                                  zeb::TZEBDataType type) {
  return s.Fields().Add(zeb::TZEBFieldKind::fkNormalData, n, type);
}
// Values are given as text, flags and numbers included, such as "1" or "False".
inline void ExtProp(zeb::IZEBFieldSchema& field, const std::string& code,
                    const std::string& value) {
  auto def = field.ExtPropDefs()->Add();
  def->SetCode(code);
  def->SetValue(value);
}

using TValues = std::initializer_list<std::pair<const char*, base::Variant>>;

// Fills a new record before it joins the table, so the row arrives complete. Use the returned
// record, which is the one Append answers.
inline std::shared_ptr<zeb::IZEBRecord> AddRow(zeb::IZEBTable& table, TValues values) {
  auto record = table.NewRecord();
  for (auto& [name, value] : values) {
    // "ID" stands for the primary key whatever the key field is called: {"ID", 34} in
    // ElementTypeDict sets ElementTypeID. Without an "ID" entry, as in the Wall_GEO rows, no key
    // is set here.
    if (std::string(name) == "ID") {
      record->SetID(value.AsInteger());
    } else {
      record->SetValue(name, value);
    }
  }
  return table.Append(record);
}

constexpr auto kShort = zeb::TZEBDataType::dtShortString;
constexpr auto kInt = zeb::TZEBDataType::dtInteger;
constexpr auto kFloat = zeb::TZEBDataType::dtFloat;
constexpr auto kBool = zeb::TZEBDataType::dtBoolean;
constexpr auto kBlob = zeb::TZEBDataType::dtBlob;

// The tables every takeoff fixture has; each returns the schema so a fixture can add its own
// columns after the shared ones.
inline std::shared_ptr<zeb::IZEBTableSchema> AddTypeTable(zeb::IZEBDatabase& db) {
  auto types = db.CreateTable("ElementTypeDict")->Schema();
  Key(*types, "ElementTypeID");
  Data(*types, "Code", kShort);
  return types;
}
inline std::shared_ptr<zeb::IZEBTableSchema> AddFloorTable(zeb::IZEBDatabase& db) {
  auto floor = db.CreateTable("Floor")->Schema();
  Key(*floor, "FloorID");
  Data(*floor, "RegionID", kInt);
  Data(*floor, "StructuralElevation", kFloat);
  Data(*floor, "Height", kFloat);
  Data(*floor, "StdFloorCount", kInt);
  return floor;
}
// Refers to ElementTypeDict and Floor; the callers create those two tables first.
inline std::shared_ptr<zeb::IZEBTableSchema> AddElementTable(zeb::IZEBDatabase& db) {
  auto element = db.CreateTable("Element")->Schema();
  Key(*element, "ElementID");
  Ref(*element, "ElementTypeID", "ElementTypeDict");
  Ref(*element, "FloorID", "Floor");
  Data(*element, "Description", kShort);
  Ref(*element, "ElementPID", "Element");
  Ref(*element, "ElementParamPID", "Element");
  Data(*element, "UnitFlag", kBool);
  Data(*element, "IsParam", kBool);
  return element;
}
// FloorID is a plain integer here, unlike the reference of the same name in Element. The parent
// ids EDOPID and CompositeEDOPID are plain integers as well.
inline std::shared_ptr<zeb::IZEBTableSchema> AddEDOTable(zeb::IZEBDatabase& db) {
  auto edo = db.CreateTable("ElementDrawObj")->Schema();
  Key(*edo, "EDOID");
  Ref(*edo, "ElementID", "Element");
  Data(*edo, "FloorID", kInt);
  Data(*edo, "EDOPID", kInt);
  Data(*edo, "CompositeEDOPID", kInt);
  Data(*edo, "OtherInfo", kInt);
  return edo;
}

// The takeoff model in ready state: types, floors, no elements yet.
inline std::shared_ptr<zeb::IZEBModel> TakeoffModel() {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("Business");
  auto types = AddTypeTable(*db);
  // The takeoff columns follow the shared ones, so the shared columns keep their positions in both
  // fixtures.
  Data(*types, "CNCode", kShort);
  Data(*types, "Description", kShort);
  Data(*types, "SectionWidthFieldName", kShort);
  Data(*types, "SectionHeightFieldName", kShort);
  AddFloorTable(*db);
  auto info = db->CreateTable("ProjInfo")->Schema();
  Key(*info, "ID");
  Data(*info, "GroundElev", kFloat);
  Data(*info, "BidMode", kInt);
  Data(*info, "WorkMode", kInt);
  Data(*info, "LastWriteDBVersion", kShort);
  Data(*AddElementTable(*db), "Postfix", kShort);
  auto edo = AddEDOTable(*db);
  Data(*edo, "PropData", kBlob);
  Data(*edo, "GeoData", kBlob);
  Data(*edo, "DisplayStyleID", kInt);
  Data(*edo, "Note", kShort);
  auto wallGeo = db->CreateTable("Wall_GEO")->Schema();
  Key(*wallGeo, "ID");
  Ref(*wallGeo, "ElementID", "Element");
  ExtProp(*Data(*wallGeo, "Width", kFloat), "ReBuild", "1");
  Data(*wallGeo, "Thickness", kFloat);
  // A private field can be marked in two spellings: "False" here and "0" at Grade below.
  ExtProp(*Data(*wallGeo, "StartPtTopElev", kShort), "PublicFlag", "False");
  Data(*wallGeo, "Note", kShort);
  auto wallMxt = db->CreateTable("Wall_MXT")->Schema();
  Key(*wallMxt, "ID");
  Ref(*wallMxt, "ElementID", "Element");
  Data(*wallMxt, "Material", kShort);
  ExtProp(*Data(*wallMxt, "Grade", kInt), "PublicFlag", "0");
  auto doorGeo = db->CreateTable("Door_GEO")->Schema();
  Key(*doorGeo, "ID");
  Ref(*doorGeo, "ElementID", "Element");
  Data(*doorGeo, "Width", kFloat);
  auto unitGeo = db->CreateTable("StripFDUnit_GEO")->Schema();
  Key(*unitGeo, "ID");
  Ref(*unitGeo, "ElementID", "Element");
  Data(*unitGeo, "UnitPID", kInt);

  // The rows below go in during Load; Ready is set only when the last one is in place.
  model->SetState(zeb::TZEBState::Load);
  auto typeTable = model->FindTable("Business", "ElementTypeDict");
  struct TType {
    int Id;
    const char *Code, *CNCode, *Description;
  };
  // Only these types have a dictionary row. For another type, GetTypeCode has no row to take a
  // code from unless the test adds one first.
  for (auto t : std::vector<TType>{{0, "Wall", "Q", "墙"},
                                   {4, "Door", "M", "门"},
                                   {10, "SwingWin", "PC", "飘窗"},
                                   {12, "Lintel", "GL", "过梁"},
                                   {15, "Beam", "L", "梁"},
                                   {19, "Slab", "B", "板"},
                                   {25, "Column", "KZ", "柱"},
                                   {51, "StripFD", "TJ", "条基"},
                                   {55, "Bedding", "DC", "垫层"},
                                   {74, "AxisGrid", "ZW", "轴网"},
                                   {78, "Region", "QY", "区域"},
                                   {81, "StripFDUnit", "TJDY", "条基单元"}})
    AddRow(*typeTable, {{"ID", t.Id},
                        {"Code", t.Code},
                        {"CNCode", t.CNCode},
                        {"Description", t.Description},
                        {"SectionWidthFieldName", "SectionWidth"},
                        {"SectionHeightFieldName", "SectionHeight"}});
  // The upper floor comes first. Floor 1 starts at 0.0 and is 3.6 high, which is where floor 2
  // begins.
  auto floors = model->FindTable("Business", "Floor");
  AddRow(*floors, {{"ID", 2},
                   {"RegionID", 1},
                   {"StructuralElevation", 3.6},
                   {"Height", 3.0},
                   {"StdFloorCount", 1}});
  AddRow(*floors, {{"ID", 1},
                   {"RegionID", 1},
                   {"StructuralElevation", 0.0},
                   {"Height", 3.6},
                   {"StdFloorCount", 1}});
  // The only floor here with a StdFloorCount other than 1, so a calculation that leaves the count
  // out can show up.
  AddRow(*floors, {{"ID", 3},
                   {"RegionID", 2},
                   {"StructuralElevation", 0.0},
                   {"Height", 4.0},
                   {"StdFloorCount", 2}});
  AddRow(*model->FindTable("Business", "ProjInfo"), {{"ID", 1},
                                                     {"GroundElev", -0.45},
                                                     {"BidMode", 3},
                                                     {"WorkMode", 1},
                                                     {"LastWriteDBVersion", "9.144"}});
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// The private-property schema: database "Schema" with table Wall.
inline std::shared_ptr<zeb::IZEBDatabase> PropSchema() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Schema");
  auto wall = db->CreateTable("Wall")->Schema();
  // Names the two private fields of the wall tables, StartPtTopElev and Grade, next to Width and
  // Note, which are not marked private there.
  Data(*wall, "StartPtTopElev", kShort);
  Data(*wall, "Grade", kInt);
  Data(*wall, "Width", kFloat);
  Data(*wall, "Note", kShort);
  model->SetState(zeb::TZEBState::Ready);
  // The database keeps its model alive through the tests' reference to the model.
  static std::vector<std::shared_ptr<zeb::IZEBModel>> keep;
  // The list is static and nothing is taken out of it, so each schema model lives until the
  // process ends. The caller receives the database alone and needs no hold on the model.
  keep.push_back(model);
  return db;
}

// An element of a type with its _GEO and _MXT rows (where the tables exist) and one EDO row.
struct TElementRows {
  // Geo and Mxt stay null for a type without such rows: a door has Geo only, a slab neither.
  std::shared_ptr<zeb::IZEBRecord> Element, Geo, Mxt, EDO;
};

// Appends the rows that belong to one element. The model must already hold the given type and
// floor, and for types 0 and 4 the matching wall or door tables.
inline TElementRows AddElement(zeb::IZEBModel& model, int id, int type, int floor,
                               const std::string& name, int otherInfo = 0) {
  TElementRows rows;
  rows.Element = AddRow(*model.FindTable("Business", "Element"), {{"ID", id},
                                                                  {"ElementTypeID", type},
                                                                  {"FloorID", floor},
                                                                  {"Description", name},
                                                                  {"UnitFlag", false}});
  // Only walls (0) and doors (4) get extra rows. Type 81 gets none, although the model has a
  // StripFDUnit_GEO table, so a test has to add that row itself.
  if (type == 0) {
    // The key is left out; the row is tied to its element through ElementID. Its Note reads "geo"
    // and that of the EDO row "edo", which shows from which row a value was taken.
    rows.Geo = AddRow(*model.FindTable("Business", "Wall_GEO"), {{"ElementID", id},
                                                                 {"Width", 240.0},
                                                                 {"Thickness", 240.0},
                                                                 {"StartPtTopElev", "层顶标高"},
                                                                 {"Note", "geo"}});
    rows.Mxt = AddRow(*model.FindTable("Business", "Wall_MXT"),
                      {{"ElementID", id}, {"Material", "现浇混凝土"}, {"Grade", 30}});
  } else if (type == 4) {
    rows.Geo =
        AddRow(*model.FindTable("Business", "Door_GEO"), {{"ElementID", id}, {"Width", 900.0}});
  }
  // The key is ten times the element id: element 3 gets EDO 30. The two ids differ for any id but
  // 0, so mixing them up does not go unnoticed.
  rows.EDO = AddRow(*model.FindTable("Business", "ElementDrawObj"), {{"ID", id * 10},
                                                                     {"ElementID", id},
                                                                     {"FloorID", floor},
                                                                     {"OtherInfo", otherInfo},
                                                                     {"Note", "edo"}});
  return rows;
}

// A rectangle outline with a fixed z range; counts the descriptions asked.
class TTestShape : public TMXTShape {
 public:
  explicit TTestShape(double width = 1000, double zMax = 3000) { SetSize(width, zMax); }
  // Changes the geometry without reporting it; Resize is the variant that does.
  void SetSize(double width, double zMax) {
    FWidth = width;
    FZMax = zMax;
    // Starts from an empty outline, as Add would otherwise leave the old rectangle beside the new
    // one.
    FOutline = geom::THVNMultiPolygon2d();
    FOutline.Add(geom::THVNPolygon2d::FromBox({0, 0, width, 200}));
  }
  // Changes the size and reports it as a shape change.
  void Resize(double width) {
    // The new size is in place before the report, so whoever reacts to it already reads the new
    // outline.
    SetSize(width, FZMax);
    Changed(this, nullptr);
  }
  const geom::THVNMultiPolygon2d* GetSection() const override { return nullptr; }
  const geom::THVNMultiPolygon2d* GetOutline() override { return &FOutline; }
  double GetBottomElev() const override { return 0; }
  double GetTopElev() const override { return FZMax; }
  void LoadFromStream(base::TStream&) override {}
  // Writes the bare class name with no length before it, 10 bytes for "TTestShape". LoadFromStream
  // reads nothing back, so a stream round trip restores no size.
  void SaveToStream(base::TStream& stream) const override {
    const std::string name = ClassName();
    stream.WriteBuffer(name.data(), name.size());
  }
  void Assign(const TMXTShape&) override {}
  double GetTopElevAt(const geom::THVNVector2d&) const override { return FZMax; }
  double GetBottomElevAt(const geom::THVNVector2d&) const override { return 0; }
  // The plan extent comes from the outline passed in, not from the shape's own; only the height
  // range 0..FZMax is its own.
  TMXTBox3d GetBox3d(const geom::THVNMultiPolygon2d& outline) const override {
    auto b = outline.Box();
    return {b.X1, b.Y1, 0, b.X2, b.Y2, FZMax};
  }
  // Built anew from width and top alone, so the copy has its own outline of the same size.
  std::unique_ptr<TMXTShape> Clone() const override {
    return std::make_unique<TTestShape>(FWidth, FZMax);
  }
  std::string ClassName() const override { return "TTestShape"; }
  std::string GetDescription() const override { return "test shape"; }

 private:
  double FWidth = 0, FZMax = 0;
  geom::THVNMultiPolygon2d FOutline;
};

// A concrete element class that records what the base asks of it.
class TTestEDO : public TMXTElementDrawObj {
 public:
  // Read from the EDO row on each call, so a change of the row shows at once. Without a row the
  // answer is -1, as for an element that was never created on rows.
  std::int32_t GetFloorID() const override {
    auto row = GetEDORecord();
    return row ? row->GetAsInteger("FloorID") : -1;
  }
  std::int32_t GetEDOID() const override {
    auto row = GetEDORecord();
    return row ? row->ID() : -1;
  }
  // Follows the element row's type reference to the dictionary and takes the code there. A missing
  // element row or type gives an empty string. FTypeID plays no part in it.
  std::string GetTypeCode() const override {
    auto element = GetElementRecord();
    auto type = element ? element->Ref("~ElementTypeID") : nullptr;
    return type ? type->GetAsString("Code") : std::string();
  }
  // Answers the stored id rather than the one in the row. It is -1 until set, so a test that needs
  // the type must call SetElementTypeID, as GetTypeCode alone would already work.
  std::int32_t GetElementTypeID() const override { return FTypeID; }
  void SetElementTypeID(std::int32_t id) override { FTypeID = id; }
  // Only counts; the base version does not run. CacheProps below counts and then goes on to the
  // base.
  void LoadProps(IPropValues*) override { ++LoadCount; }
  void CacheProps(IPropValues* pv) override {
    ++CacheCount;
    TMXTElementDrawObj::CacheProps(pv);
  }
  // Keeps the whole history, newest last, so a test can see each box and how often one was set.
  void SetPrevBox(const TMXTBox3d& box) override { PrevBoxes.push_back(box); }
  bool IsDeleted() const override { return Deleted; }
  void AddSubEDORecord(std::shared_ptr<zeb::IZEBRecord> record) override {
    SubRows.push_back(record);
  }
  void RemoveSubEDORecord(std::shared_ptr<zeb::IZEBRecord> record) override {
    // Compares the records themselves, since two pointers may stand for the same row. Every
    // matching entry goes, and no match leaves the list as it was.
    std::erase_if(SubRows, [&](const auto& r) { return r->IsSame(*record); });
  }
  // Counts the elements in Subs, which a test fills by hand. Rows passed to AddSubEDORecord land
  // in SubRows and do not change this count.
  int SubEDOCount() const override { return static_cast<int>(Subs.size()); }
  // An index outside the list throws std::out_of_range instead of answering null.
  TMXTElementDrawObj* GetSubEDO(int i) const override { return Subs.at(i); }

  int FTypeID = -1;
  int LoadCount = 0;
  int CacheCount = 0;
  bool Deleted = false;
  std::vector<TMXTBox3d> PrevBoxes;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> SubRows;
  // Not owned: the test keeps these elements alive for as long as they are listed.
  std::vector<TMXTElementDrawObj*> Subs;
};

// An owner that records every change reported to it (the data is copied at the call: it
// may live on the caller's stack).
class TRecordingOwner : public TMXTUpdateAbleObject {
 public:
  struct TCall {
    TMXTUpdateAbleObject* Sender;
    int Kind;                 // the first byte of the data, -1 without data
    TMXTPropValuesArgv Argv;  // when the sender is a property-values object
  };
  void Changed(TMXTUpdateAbleObject* sender, const void* data) override {
    // The data arrives untyped, so its first byte is taken as the change kind; a call without data
    // is noted as -1.
    TCall call{sender, data ? *static_cast<const std::uint8_t*>(data) : -1, {}};
    // The sender's type is the only hint of what the pointer leads to, so the data is read as
    // TMXTPropValuesArgv only for a property-values sender. Otherwise Argv keeps its default
    // value.
    if (data && dynamic_cast<IPropValues*>(sender))
      call.Argv = *static_cast<const TMXTPropValuesArgv*>(data);
    Calls.push_back(call);
  }
  // The change kinds reported by elements.
  std::vector<int> Kinds() const {
    // One entry per call in order of arrival, which lets a test compare the whole sequence at
    // once.
    std::vector<int> kinds;
    for (auto& c : Calls) kinds.push_back(c.Kind);
    return kinds;
  }
  std::vector<TCall> Calls;
};

// Takes the EDO row and the element row; Geo and Mxt are not handed over. The schema is optional
// and null by default.
inline std::shared_ptr<TMXTZEBEDOPropValues> PropValuesOf(
    const TElementRows& rows, std::shared_ptr<zeb::IZEBDatabase> schema = nullptr) {
  return std::make_shared<TMXTZEBEDOPropValues>(rows.EDO, rows.Element, std::move(schema));
}

// Each call makes its own property values, so two elements made from the same rows share the rows
// but not the values object. The parent is a bare pointer that the caller keeps alive, and the
// shape may be left out.
inline std::unique_ptr<TTestEDO> MakeEDO(const TElementRows& rows,
                                         std::shared_ptr<zeb::IZEBDatabase> schema = nullptr,
                                         TMXTElementDrawObj* parent = nullptr,
                                         std::unique_ptr<TMXTShape> shape = nullptr) {
  auto edo = std::make_unique<TTestEDO>();
  edo->Create(parent, std::move(shape), PropValuesOf(rows, std::move(schema)));
  return edo;
}

// Stands classes in for types while it lives and then puts back the classes (or the lack
// of one) the process-wide registry held, so a test neither sees nor leaves another
// test's stand-ins, whichever ran first.
class TEDOClassStandIns {
 public:
  TEDOClassStandIns() = default;
  // Not copyable, since the former classes may be put back only once.
  TEDOClassStandIns(const TEDOClassStandIns&) = delete;
  TEDOClassStandIns& operator=(const TEDOClassStandIns&) = delete;
  ~TEDOClassStandIns() {
    // Goes backwards so that the oldest class wins when a type was set twice. If type 4 first held
    // A and was set to B and then C, the list is A, B; putting back B and then A ends with A,
    // while the forward order would leave B.
    for (auto it = Previous.rbegin(); it != Previous.rend(); ++it)
      MXTElementDrawObj::ExchangeEDOClass(it->first, std::move(it->second));
  }
  // The registry gets its own copy of the class, so the argument need not outlive the call. The
  // exchange answers what was registered before, or null if nothing was, and putting null back
  // restores that empty state.
  void Set(const TMXTEDOClass& edoClass, int typeID) {
    Previous.emplace_back(typeID, MXTElementDrawObj::ExchangeEDOClass(
                                      typeID, std::make_unique<TMXTEDOClass>(edoClass)));
  }

 private:
  // Type id and former class in the order of the Set calls; the destructor relies on this order.
  std::vector<std::pair<int, std::unique_ptr<TMXTEDOClass>>> Previous;
};

}  // namespace mxt::test
