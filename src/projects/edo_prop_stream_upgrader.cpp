/*
 * Brings the element data of an older project model up to newer property layouts, one version step
 * per upgrader class. A row's PropData blob is read into a record of the old layout, a conversion
 * fills a record of the new layout, and that record is written back as the new blob. Both records
 * come from a process-wide, lock-guarded catalogue that loads layout files when a name is first
 * needed. Other steps edit typed tables such as the "_GEO" ones, or splice bytes into GeoData
 * shapes. Order matters, because one step's target layout can be a later step's source: type 55
 * goes from V1254 to V1339 and then to the current layouts.
 */
#include "projects/edo_prop_stream_upgrader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "base/exception.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "geom/vector2d.h"
#include "model/core/common_utils.h"
#include "model/core/edo_prop_values.h"
#include "model/core/prop_schema.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_common.h"
#include "model/param/element_section_builder.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"
#include "platform/zeb_classes.h"
#include "projects/business_db.h"

namespace mxt {

namespace {

// EdoRows gathers rows from these two tables. Their rows reach the element, and so its type,
// through ElementID.
constexpr const char* kDrawObj = "ElementDrawObj";
constexpr const char* kCompositeDetail = "CompositeElementDetail";

// ---- The catalogue ----

struct TCatalogue {
  // Guards the other members of the catalogue. It is not recursive, so a function that holds it
  // must not call another one that takes it.
  std::mutex Lock;
  std::string Folder;
  // Tells a folder given through SetFolder from none given, so the text of Folder never has to
  // serve as the marker.
  bool FolderSet = false;
  std::map<std::string, std::shared_ptr<zeb::IZEBDatabase>> Layouts;
  // Keeps the loaded models referenced for as long as their databases are listed in Layouts; Reset
  // drops both together.
  std::vector<std::shared_ptr<zeb::IZEBModel>> Models;
  // These flags mean that a load was tried, not that it worked. They limit each layout file to one
  // attempt until Reset.
  bool Loaded1254 = false;
  bool LoadedCAD = false;
  bool LoadedCurrent = false;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe. Its contents still need Lock.
TCatalogue& Catalogue() {
  static TCatalogue catalogue;
  return catalogue;
}

// Reads Folder and FolderSet without locking, so the caller must already hold the catalogue's
// lock.
std::string CatalogueFolder(TCatalogue& c) {
  if (c.FolderSet) return c.Folder;
  return base::IncludeTrailingPathDelimiter(MXTCommonUtils::GetCommonDataPath());
}

// Loads one catalogue file and registers its databases; a missing file registers nothing.
void LoadCatalogueFile(TCatalogue& c, const std::string& fileName) {
  // The caller holds the lock, since Models and Layouts are changed below without taking it.
  if (!base::FileExists(fileName)) return;
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(fileName, *model);
  model->SetState(zeb::TZEBState::Ready);
  c.Models.push_back(model);
  for (int i = 0; i < model->DatabaseCount(); ++i) {
    auto db = model->Database(i);
    // emplace leaves an existing entry alone, so a layout that was registered by hand or loaded
    // from an earlier file wins over one of the same name in this file.
    c.Layouts.emplace(db->Name(), db);
  }
}

}  // namespace

namespace MXTEdoLayouts {

// Changes only where later loads look. Layouts already listed and the load flags stay, so a file
// that was tried before is not tried again in the new folder unless Reset comes first; Reset also
// forgets the folder, so it has to be called before this.
void SetFolder(const std::string& folder) {
  auto& c = Catalogue();
  std::lock_guard lock(c.Lock);
  c.Folder = base::IncludeTrailingPathDelimiter(folder);
  c.FolderSet = true;
}

// Looks in the catalogue first and loads files only on a miss, trying the 1254 file and then the
// CAD file. The lock is held throughout, so two threads cannot load the same file twice. Returns
// null when the name is found nowhere.
std::shared_ptr<zeb::IZEBDatabase> Find(const std::string& name) {
  auto& c = Catalogue();
  std::lock_guard lock(c.Lock);
  // Run again after each load attempt, because loading changes Layouts. It relies on the lock
  // taken above.
  auto found = [&]() -> std::shared_ptr<zeb::IZEBDatabase> {
    auto it = c.Layouts.find(name);
    return it == c.Layouts.end() ? nullptr : it->second;
  };
  if (auto db = found()) return db;
  const std::string folder = CatalogueFolder(c);
  // The current layouts have a file and a loader of their own, and this branch returns without
  // going on to the catalogue files.
  if (name == kCurrentLayouts) {
    if (!c.LoadedCurrent) {
      // Set before the load, so a missing file or a load that throws is not tried again for every
      // later lookup.
      c.LoadedCurrent = true;
      const std::string file = folder + "EDOPropSchema.zeb";
      if (base::FileExists(file)) {
        if (auto db = MXTEDOPropExprParserIntf::LoadPropSchema(file)) c.Layouts[name] = db;
      }
    }
    return found();
  }
  // The CAD file is read only if the name is still unknown after this one, which spares that load
  // when the 1254 file already has the layout.
  if (!c.Loaded1254) {
    c.Loaded1254 = true;
    LoadCatalogueFile(c, folder + kCatalogueFile1254);
    if (auto db = found()) return db;
  }
  if (!c.LoadedCAD) {
    c.LoadedCAD = true;
    LoadCatalogueFile(c, folder + kCatalogueFileCAD);
  }
  return found();
}

void Register(const std::shared_ptr<zeb::IZEBDatabase>& db) {
  // Takes no lock here, because the two-argument overload does so and the mutex cannot be locked
  // twice by one thread. A null database is ignored.
  if (db) Register(db->Name(), db);
}

void Register(const std::string& name, const std::shared_ptr<zeb::IZEBDatabase>& db) {
  auto& c = Catalogue();
  std::lock_guard lock(c.Lock);
  // Assignment replaces an entry of the same name, unlike the emplace used for file loads, so a
  // registered layout takes the place of a loaded one.
  c.Layouts[name] = db;
}

// Returns the catalogue to its starting state, so the next Find loads from the common data path
// unless SetFolder is called again. Databases handed out earlier stay alive through their callers'
// shared pointers.
void Reset() {
  auto& c = Catalogue();
  std::lock_guard lock(c.Lock);
  c.Layouts.clear();
  c.Models.clear();
  c.Folder.clear();
  c.FolderSet = false;
  c.Loaded1254 = c.LoadedCAD = c.LoadedCurrent = false;
}

// Loads a separate model on every call and leaves the catalogue untouched, so the caller has one
// that Find does not hand out. Returns null when the file is missing or holds no database.
std::shared_ptr<zeb::IZEBModel> LoadCurrentLayouts() {
  auto& c = Catalogue();
  std::string file;
  {
    // The lock covers only the reading of the folder; the slow load below runs without it because
    // it touches no shared catalogue state.
    std::lock_guard lock(c.Lock);
    file = CatalogueFolder(c) + "EDOPropSchema.zeb";
  }
  if (!base::FileExists(file)) return nullptr;
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(file, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model->DatabaseCount() > 0 ? model : nullptr;
}

}  // namespace MXTEdoLayouts

namespace {

using Up = TMXTEdoPropStreamUpgrader;

bool InTypes(const std::vector<int>& types, int type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Follows a row's ElementID to its element. Null covers a missing Element table, a row without
// that field, a null id and an id that no element has.
std::shared_ptr<zeb::IZEBRecord> ElementOfRow(const zeb::IZEBModel& model,
                                              const zeb::IZEBRecord& row) {
  auto elements = model.FindTable(kBusiness, "Element");
  if (!elements || !row.HasField("ElementID") || row.IsNull("ElementID")) return nullptr;
  return elements->ByID(row.GetAsInteger("ElementID"));
}

// Gives -1 for a row whose element cannot be found, and callers test for a negative value. Zero
// cannot serve as that marker, because 0 is a type id in use here.
int TypeOfRow(const zeb::IZEBModel& model, const zeb::IZEBRecord& row) {
  auto element = ElementOfRow(model, row);
  return element ? element->GetAsInteger("ElementTypeID") : -1;
}

// The code doubles as the layout's table name and as the stem of the element's property tables. An
// empty result means the type is not in the dictionary, and callers then skip the work.
std::string CodeOfType(const zeb::IZEBModel& model, int type) {
  auto types = model.FindTable(kBusiness, "ElementTypeDict");
  auto row = types ? types->ByID(type) : nullptr;
  return row ? row->GetAsString("Code") : std::string();
}

// Collects the row pointers first, so that a loop over them does not depend on table positions
// while rows are being edited.
TMXTRecordPtrs AllRows(const zeb::IZEBTable& table) {
  TMXTRecordPtrs rows;
  rows.reserve(static_cast<std::size_t>(table.Count()));
  for (int i = 0; i < table.Count(); ++i) rows.push_back(table.Item(i));
  return rows;
}

// The element's row of its "<code><suffix>" table; nil when table or row is missing.
std::shared_ptr<zeb::IZEBRecord> PropRowOf(const zeb::IZEBModel& model,
                                           const zeb::IZEBRecord& element,
                                           const std::string& suffix) {
  const std::string code = CodeOfType(model, element.GetAsInteger("ElementTypeID"));
  if (code.empty()) return nullptr;
  auto table = model.FindTable(kBusiness, code + suffix);
  if (!table || !table->HasField("ElementID")) return nullptr;
  return table->Locate("ElementID", base::Variant(element.ID()));
}

std::shared_ptr<zeb::IZEBRecord> GeoRowOfRow(const zeb::IZEBModel& model,
                                             const zeb::IZEBRecord& row) {
  auto element = ElementOfRow(model, row);
  return element ? PropRowOf(model, *element, "_GEO") : nullptr;
}

// The same conversion runs against layouts that may or may not have the field; where it is missing
// the value is dropped without an error.
void SetIfPresent(zeb::IZEBRecord& record, const char* field, const base::Variant& value) {
  if (record.HasField(field)) record.SetValue(field, value);
}

std::string ReplaceAll(const std::string& text, const char* from, const char* to) {
  return base::StringReplace(text, from, to, true, false);
}

// Runs a conversion per row with the layouts of the row's own type code (cached per code).
void ConvertByTypeCode(zeb::IZEBModel& model, const TMXTRecordPtrs& rows,
                       const std::string& oldLayouts, const std::string& newLayouts,
                       const char* requiredNewField, const Up::TConversion& conversion,
                       bool readOld = true) {
  struct TPair {
    TMXTRecordPtr Old, New;
  };
  // A type without a code or a usable layout is cached too, with null records, so the lookup is
  // made once per type and not once per row.
  std::map<int, TPair> byType;
  for (const auto& row : rows) {
    const int type = TypeOfRow(model, *row);
    // A row that leads to no element has no type, so no layout can be chosen and the row stays as
    // it is.
    if (type < 0) continue;
    auto it = byType.find(type);
    if (it == byType.end()) {
      const std::string code = CodeOfType(model, type);
      TPair pair;
      if (!code.empty()) {
        pair.New = Up::LayoutRecord(newLayouts, code);
        // With equal layout names both pointers share one record. The blob is read into it, the
        // conversion edits it in place, and fields the conversion does not touch go back as they
        // were read.
        pair.Old = oldLayouts == newLayouts ? pair.New : Up::LayoutRecord(oldLayouts, code);
        if (requiredNewField && pair.New && !pair.New->HasField(requiredNewField))
          pair.New = nullptr;
      }
      it = byType.emplace(type, pair).first;
    }
    // The old layout is demanded only when the blob is going to be read; with readOld false a
    // missing one does not stop the row.
    if (!it->second.New || (readOld && !it->second.Old)) continue;
    Up::ConvertEdo(*row, readOld ? it->second.Old.get() : nullptr, conversion, *it->second.New);
  }
}

TMXTRecordPtrs EdoRows(zeb::IZEBModel& model, const std::vector<int>& types, bool negate = false,
                       bool drawObjOnly = false) {
  auto rows = Up::SelectEdos(model, kDrawObj, types, negate);
  // The draw object rows come first, then the composite details unless the caller wants draw
  // objects alone. With negate, the types are the ones to leave out.
  if (!drawObjOnly) {
    auto more = Up::SelectEdos(model, kCompositeDetail, types, negate);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

// Adds a row with the element's id to table for every element of the types that has none
// there; init fills the new row.
void AddElementRows(zeb::IZEBModel& model, const std::vector<int>& types, const char* tableName,
                    const std::function<void(zeb::IZEBRecord&, zeb::IZEBTable&)>& init,
                    bool onlyWhenMissing) {
  auto table = model.FindTable(kBusiness, tableName);
  auto elements = model.FindTable(kBusiness, "Element");
  if (!table || !elements || !table->HasField("ElementID")) return;
  for (const auto& element : Up::SelectEdos(model, "Element", types)) {
    // Only with onlyWhenMissing is an existing row looked for. Without it a row is appended for
    // every selected element, so such a caller counts on the table having no rows for them yet.
    if (onlyWhenMissing && table->Locate("ElementID", base::Variant(element->ID()))) continue;
    auto row = table->NewRecord();
    row->SetAsInteger("ElementID", element->ID());
    if (init) init(*row, *table);
    table->Append(row);
  }
}

// Reads the default from the table's own schema in the model, not from a layout, and gives an
// empty text when the field is unknown.
std::string TableDefault(const zeb::IZEBTable& table, const char* field) {
  auto schema = table.Schema()->Fields().Find(field);
  return schema ? Up::UnquoteDefault(schema->Props().DefaultText) : std::string();
}

const std::vector<int> kUnitTypes = {81, 82, 83, 84, 86, 87, 88, 89};

// Passed to EdoRows with negate set, so these are the types that do not get the SummaryType step.
std::vector<int> SummaryExcluded() {
  std::vector<int> types = {74, 75, 78};
  types.insert(types.end(), kUnitTypes.begin(), kUnitTypes.end());
  return types;
}

std::string ReadAll(base::TStream& stream) {
  // Reads from the current position to the end. A negative remainder is clamped to 0, since
  // turning it into an unsigned size would ask for an enormous string.
  std::string rest(static_cast<std::size_t>(std::max<std::int64_t>(stream.Remaining(), 0)), '\0');
  if (!rest.empty()) stream.ReadBuffer(rest.data(), rest.size());
  return rest;
}

std::string BlobBytes(const base::Variant& value) {
  base::TMemoryStream stream;
  MXTCommonUtils::BlobToStream(value, stream);
  // Writing leaves the position at the end of the stream. Without the rewind ReadAll would find
  // nothing remaining and return an empty text.
  stream.SetPosition(0);
  return ReadAll(stream);
}

base::Variant BytesBlob(const std::string& bytes) {
  base::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  return MXTCommonUtils::StreamToBlob(stream);
}

// Rewrites the GeoData of each row through convert; null or empty blobs stay.
void ConvertGeoData(
    const TMXTRecordPtrs& rows,
    const std::function<std::string(const std::string&, zeb::IZEBRecord&)>& convert) {
  for (const auto& row : rows) {
    if (!row->HasField("GeoData") || row->IsNull("GeoData")) continue;
    const std::string bytes = BlobBytes(row->GetValue("GeoData"));
    if (bytes.empty()) continue;
    // The converter's whole result replaces the blob, so it has to return the unchanged parts of
    // the shape too. If it throws, this row keeps its old value and the exception leaves the loop.
    row->SetValue("GeoData", BytesBlob(convert(bytes, *row)));
  }
}

}  // namespace

// ---- The base ----

TMXTTableSnapshot SnapshotTable(const zeb::IZEBModel& model, const std::string& table) {
  // Stores values by field name instead of record pointers, so a later step can look up a column
  // by its old name. A missing table gives an empty snapshot.
  TMXTTableSnapshot rows;
  auto t = model.FindTable(kBusiness, table);
  if (!t) return rows;
  for (int i = 0; i < t->Count(); ++i) {
    auto row = t->Item(i);
    TMXTRowValues values;
    for (int f = 0; f < row->FieldCount(); ++f) values[row->Field(f)->Name()] = row->GetValue(f);
    // Written after the fields, so the record's own id is what stands under "ID" even if a field
    // has that name.
    values["ID"] = base::Variant(row->ID());
    rows.push_back(std::move(values));
  }
  return rows;
}

// Picks the rows of a table whose element type is in types, or with negate is not in them. Rows of
// the Element table carry the type themselves; rows of other tables get it through their
// ElementID.
TMXTRecordPtrs TMXTEdoPropStreamUpgrader::SelectEdos(zeb::IZEBModel& model,
                                                     const std::string& table,
                                                     const std::vector<int>& types, bool negate) {
  TMXTRecordPtrs rows;
  auto t = model.FindTable(kBusiness, table);
  if (!t) return rows;
  const bool isElement = table == "Element";
  for (int i = 0; i < t->Count(); ++i) {
    auto row = t->Item(i);
    const int type = isElement ? row->GetAsInteger("ElementTypeID") : TypeOfRow(model, *row);
    // Drops rows without an element before the test below. With negate, their -1 would count as
    // "not in types" and they would be picked.
    if (type < 0 && !isElement) continue;
    // With types {74} and negate set, a row of type 12 gives false != true and is kept, while one
    // of type 74 gives true != true and is left out.
    if (InTypes(types, type) != negate) rows.push_back(row);
  }
  return rows;
}

// Makes a fresh record with the layout of one type, for use as a decoding or encoding buffer. It
// is not appended to the layout table. Null means that the layout set or the type in it is
// unknown.
TMXTRecordPtr TMXTEdoPropStreamUpgrader::LayoutRecord(const std::string& layouts,
                                                      const std::string& typeName) {
  auto db = MXTEdoLayouts::Find(layouts);
  auto table = db ? db->TableByName(typeName) : nullptr;
  if (!table) return nullptr;
  // The layout models are shared by the process; making a record changes them.
  std::lock_guard lock(MXTPropValuesIntf::GetPropLock());
  return table->NewRecord();
}

// The usual path of a PropData step: find the type's code, get one record per layout, then run the
// conversion over the type's rows. An unknown code or a missing layout ends the step with no row
// changed. Both layouts must exist even when readOld is false, although the old one is then not
// used for reading.
void TMXTEdoPropStreamUpgrader::UpgradeType(
    zeb::IZEBModel& model, int typeID, const std::string& typeName, const std::string& oldLayouts,
    const std::string& newLayouts, const TConversion& conversion, TRows rows, bool readOld) {
  const std::string code = typeName.empty() ? CodeOfType(model, typeID) : typeName;
  if (code.empty()) return;
  auto newRecord = LayoutRecord(newLayouts, code);
  // Sharing one record for equal layout names makes the conversion an in-place edit, in which
  // untouched fields keep the values read from the row.
  auto oldRecord = oldLayouts == newLayouts ? newRecord : LayoutRecord(oldLayouts, code);
  if (!newRecord || !oldRecord) return;
  ConvertRows(EdoRows(model, {typeID}, false, rows == TRows::DrawObjOnly),
              readOld ? oldRecord.get() : nullptr, *newRecord, conversion);
}

void TMXTEdoPropStreamUpgrader::ConvertRows(const TMXTRecordPtrs& rows, zeb::IZEBRecord* oldRecord,
                                            zeb::IZEBRecord& newRecord,
                                            const TConversion& conversion) {
  // The same two records serve all rows and are not reset in between. A field that a conversion
  // leaves unset for one row is therefore written with whatever the previous row left in
  // newRecord.
  for (const auto& row : rows) ConvertEdo(*row, oldRecord, conversion, newRecord);
}

// Works in one of three ways. With a conversion, that function fills newRecord; with only an old
// record, fields of the same name are copied; with a null oldRecord the blob is not read, and
// newRecord replaces whatever the row stored. In the last case the conversion gets newRecord as
// both of its first arguments.
void TMXTEdoPropStreamUpgrader::ConvertEdo(zeb::IZEBRecord& row, zeb::IZEBRecord* oldRecord,
                                           const TConversion& conversion,
                                           zeb::IZEBRecord& newRecord) {
  if (!row.HasField("PropData")) return;
  if (oldRecord) {
    // A row that stores no values has nothing to convert; it keeps reading as the defaults.
    if (row.IsNull("PropData") || BlobBytes(row.GetValue("PropData")).empty()) return;
    ReadPropData(row, *oldRecord);
  }
  if (conversion) {
    conversion(oldRecord ? *oldRecord : newRecord, newRecord, row);
  } else if (oldRecord) {
    CopySameFields(*oldRecord, newRecord);
  }
  // Reached also for rows with an empty blob when nothing is read, so that mode gives stored
  // values to rows that had none.
  WritePropData(row, newRecord);
}

// The record decides how the bytes are understood, so it must have the layout they were written
// with; that is why each step names its source layout.
void TMXTEdoPropStreamUpgrader::ReadPropData(const zeb::IZEBRecord& row, zeb::IZEBRecord& record) {
  base::TMemoryStream stream;
  MXTCommonUtils::BlobToStream(row.GetValue("PropData"), stream);
  stream.SetPosition(0);
  zeb::TZEBRecordStreamBuilder::ReadFields(stream, record, true);
}

// Writes in the layout of the given record. From then on the row can be read only with that
// layout, which a later step has to name as its source.
void TMXTEdoPropStreamUpgrader::WritePropData(zeb::IZEBRecord& row, const zeb::IZEBRecord& record) {
  base::TMemoryStream stream;
  zeb::TZEBRecordStreamBuilder::WriteFields(stream, record, true);
  stream.SetPosition(0);
  row.SetValue("PropData", MXTCommonUtils::StreamToBlob(stream));
}

// Carries over what both layouts share. Fields that only the old layout has are lost, fields that
// only the new one has keep their present value, and fields whose schema says NoCopy are passed
// over.
void TMXTEdoPropStreamUpgrader::CopySameFields(const zeb::IZEBRecord& from, zeb::IZEBRecord& to) {
  // With equal layouts both references mean one record, and there is nothing to move.
  if (&from == &to) return;
  for (int i = 0; i < from.FieldCount(); ++i) {
    auto field = from.Field(i);
    if (field->Schema()->Props().NoCopy) continue;
    if (auto target = to.Field(field->Name())) target->AssignFrom(*field);
  }
}

// Copies just the listed fields, passing over any that either layout lacks. Unlike CopySameFields
// it does not look at NoCopy.
void TMXTEdoPropStreamUpgrader::CopyFields(const zeb::IZEBRecord& from, zeb::IZEBRecord& to,
                                           const std::vector<const char*>& names) {
  if (&from == &to) return;
  for (const char* name : names) {
    auto source = from.Field(name);
    auto target = to.Field(name);
    if (source && target) target->AssignFrom(*source);
  }
}

// Turns a default as written in the schema into its plain value: outer quotes go, doubled quotes
// become one, and blanks are trimmed both outside and inside the quotes. Text without a pair of
// outer quotes is only trimmed.
std::string TMXTEdoPropStreamUpgrader::UnquoteDefault(const std::string& text) {
  std::string t = base::Trim(text);
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
    std::string inner;
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
      inner += t[i];
      // For 'it''s' the loop adds the first inner quote, skips the second and yields it's. The
      // bound i + 2 keeps the closing quote from being taken for the second half of a pair.
      if (t[i] == '\'' && i + 2 < t.size() && t[i + 1] == '\'') ++i;
    }
    t = inner;
  }
  return base::Trim(t);
}

// Asks the record's schema and not its current value, so the result stays the same after the
// record has been filled from a row.
std::string TMXTEdoPropStreamUpgrader::DefaultOf(const zeb::IZEBRecord& record,
                                                 const std::string& field) {
  auto schema = record.Schema().Fields().Find(field);
  return schema ? UnquoteDefault(schema->Props().DefaultText) : std::string();
}

// Turns the elevation of a beam's bottom into that of its top. Numbers are in metres and deltaMm
// in millimetres: "-1.5" with 600 becomes -1.5 + 0.6 = -0.9. Texts that are no number are
// rewritten by the patterns, and a text matching none comes back unchanged.
std::string TMXTEdoPropStreamUpgrader::AdjustElevText(const std::string& text, double deltaMm) {
  double value = 0;
  if (base::TryStrToFloat(base::Trim(text), value))
    return base::FloatToStr(value + deltaMm * 0.001);
  static const std::pair<const char*, const char*> kPatterns[] = {
      {"层底标高", "层底标高加梁高"},     {"层顶标高减梁高", "层顶标高"},
      {"基础底标高", "基础底标高加梁高"}, {"基础顶标高减梁高", "基础顶标高"},
      {"板底标高", "板底标高加梁高"},     {"板顶标高减梁高", "板顶标高"}};
  // Tested before the patterns, because 层底标高加梁高 also contains 层底标高 and would get 加梁高 a second
  // time. Here the height is added as a number instead, so 600 appends "+0.6".
  if (base::PosIgnoreCase("加梁高", text) != 0)
    return text + "+" + base::FloatToStr(deltaMm * 0.001);
  // The first match ends the search. A bottom level gains "plus beam height" (加梁高), while a top
  // level with "minus beam height" (减梁高) loses that part, since the beam's top is then the level
  // itself.
  for (const auto& [from, to] : kPatterns) {
    if (base::PosIgnoreCase(from, text) != 0) return base::ReplaceText(text, from, to);
  }
  return text;
}

// ---- The members ----

void TMXTEarthThicknessUpgrader_9000::Run(zeb::IZEBModel& model, zeb::IZEBModel& templ) {
  auto info = model.FindTable(kBusiness, "ProjInfo");
  auto source = templ.FindTable(kBusiness, "ProjInfo");
  if (!info || !source || info->Count() == 0 || source->Count() == 0) return;
  for (const char* field : {"FrozenEarthThickness", "WetEarthThickness"}) {
    if (info->HasField(field) && source->HasField(field))
      info->Item(0)->SetValue(field, source->Item(0)->GetValue(field));
  }
}

void TMXTAxisGridUpgrader_9002::Run(zeb::IZEBModel& model) {
  auto elements = model.FindTable(kBusiness, "Element");
  if (!elements) return;
  // Runs from the end, because deleting a row moves the later ones down by one; a forward loop
  // would skip the row after each deleted one.
  for (int i = elements->Count() - 1; i >= 0; --i) {
    if (elements->Item(i)->GetAsInteger("ElementTypeID") == 74) elements->DeleteAt(i);
  }
}

// Only Height survives from the old layout. Both bottom elevations are set to 墙底标高, the wall's
// bottom, whatever the row held before.
void TMXTDadoStreamUpgrader_9006::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 37, "", "VBefore470", "V699",
                  [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopyFields(o, n, {"Height"});
                    SetIfPresent(n, "StartPtBottomElev", base::Variant("墙底标高"));
                    SetIfPresent(n, "EndPtBottomElev", base::Variant("墙底标高"));
                  });
}

// Rows stay in the V699 layout and are edited in place. A value is changed only if the whole text
// equals the parent element's level (父图元…), which then becomes the wall's level (墙…); a longer
// expression that contains it is left alone.
void TMXTWallFaceFinishStreamUpgrader_9006::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(
      model, 36, "", "V699", "V699", [](zeb::IZEBRecord&, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
        auto swap = [&](const char* field, const char* from, const char* to) {
          if (n.HasField(field) && !n.IsNull(field) && base::SameText(n.GetAsString(field), from))
            n.SetAsString(field, to);
        };
        swap("StartPtBottomElev", "父图元底标高", "墙底标高");
        swap("EndPtBottomElev", "父图元底标高", "墙底标高");
        swap("StartPtTopElev", "父图元顶标高", "墙顶标高");
        swap("EndPtTopElev", "父图元顶标高", "墙顶标高");
      });
}

void TMXTLintelStreamUpgrader_9008::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 12, "", "V470", "V699",
                  [&model](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord& row) {
                    Up::CopyFields(o, n,
                                   {"Len", "StartPtLenInWall", "EndPtLenInWall", "Perimeter",
                                    "Area", "OpeningWidth", "WallWidth"});
                    // A length that still equals its default is stored as null rather than as a
                    // copied number, so a length set on purpose can be told from one that was not.
                    if (o.HasField("Len") && n.HasField("Len") &&
                        MXTEDOPropValues::IsFieldDefault(*o.Field("Len")))
                      n.SetNull("Len");
                    // Position comes from the element's "_GEO" row, not from the old blob. It is
                    // set to 0 when there is no such row or value, so one lintel cannot inherit
                    // the position of the one before it.
                    if (n.HasField("Position")) {
                      auto geo = GeoRowOfRow(model, row);
                      const bool has = geo && geo->HasField("Position") && !geo->IsNull("Position");
                      n.SetAsInteger("Position", has ? geo->GetAsInteger("Position") : 0);
                    }
                  });
}

// Only the top elevation is carried over. The old blob is not asked for steps: each footstep gets
// one step of height 450.
void TMXTFootStepStreamUpgrader_9009::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 62, "", "V470", "V699",
                  [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopyFields(o, n, {"TopElev"});
                    SetIfPresent(n, "StepCount", base::Variant(1));
                    SetIfPresent(n, "StepHeight", base::Variant(450));
                  });
}

// Widens each edge entry from two integers to three by putting a 1 in the middle: (4, 7) becomes
// (4, 1, 7). Two edges with their count grow from 4 + 16 = 20 bytes to 4 + 24 = 28. All bytes
// before the count and after the last edge are kept as they were.
std::string TMXTRoomShapeStreamUpgrader_9012::Convert(const std::string& bytes) {
  base::TMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  // The leading parts are parsed only to find where they end, as their length varies. They must be
  // read in exactly the order they were stored.
  MXTShape::ReadClassName(in);
  MXTShape::ReadFaceStreamVersion(in);
  geom::THVNMultiPolygon2d outline;
  outline.LoadFromStream(in);
  auto elev = TFaceElevInfoFactroy::ReadElevInfo(in);
  // Without the right elevation model the length of its data is unknown and the edge list cannot
  // be found, so the conversion gives up rather than write a broken shape.
  if (!elev) throw base::EReadError("room shape names an unknown elevation model");
  elev->LoadFromStream(in);
  // Marks the end of the part that is copied byte for byte. It has to be taken before the count is
  // read, since the count is written again separately.
  const auto head = static_cast<std::size_t>(in.Position());
  base::TBinaryReader reader(in);
  const std::int32_t count = MXTShape::ReadCheckedCount(reader, 8, "room edge");
  base::TMemoryStream out;
  out.WriteBuffer(bytes.data(), head);
  base::TBinaryWriter writer(out);
  writer.WriteInt32(count);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t first = reader.ReadInt32();
    const std::int32_t second = reader.ReadInt32();
    writer.WriteInt32(first);
    writer.WriteInt32(1);
    writer.WriteInt32(second);
  }
  const std::string rest = ReadAll(in);
  out.WriteBuffer(rest.data(), rest.size());
  out.SetPosition(0);
  return ReadAll(out);
}

void TMXTRoomShapeStreamUpgrader_9012::Run(zeb::IZEBModel& model) {
  ConvertGeoData(EdoRows(model, {32}),
                 [](const std::string& bytes, zeb::IZEBRecord&) { return Convert(bytes); });
}

// Adds four zero bytes at the end of the shape without parsing it. Nothing marks a shape as done,
// so a second run would add four more.
void TMXTAssitAxisStreamUpgrader_9013::Run(zeb::IZEBModel& model) {
  ConvertGeoData(EdoRows(model, {75}, false, true), [](const std::string& bytes, zeb::IZEBRecord&) {
    return bytes + std::string(4, '\0');
  });
}

void TMXTEarthBackfillStreamUpgrader_9014::Run(zeb::IZEBModel& model) {
  for (int type : {43, 44, 45}) {
    Up::UpgradeType(model, type, "", "V470", "V699",
                    [type](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                      // Type 44 has separate values for its left and right sides, while 43 and 45
                      // have a single slope factor and working face width, hence the two field
                      // lists.
                      if (type == 44) {
                        Up::CopyFields(
                            o, n,
                            {"LeftSlopeFactor", "RightSlopeFactor", "LeftWorkingFaceWidth",
                             "RightWorkingFaceWidth", "BottomElev", "AxisOffset"});
                        // As with the lintel's length, an offset that still equals its default is
                        // stored as null instead of as a number.
                        if (o.HasField("AxisOffset") && n.HasField("AxisOffset") &&
                            MXTEDOPropValues::IsFieldDefault(*o.Field("AxisOffset")))
                          n.SetNull("AxisOffset");
                      } else {
                        Up::CopyFields(o, n, {"WorkingFaceWidth", "SlopeFactor", "BottomElev"});
                      }
                    });
  }
}

namespace {
// Shared by two steps that differ only in their layout pair. Slab values are kept, and the
// floor-slab flag is set to 0 where the new layout has it.
void SlabFloorFlag(zeb::IZEBModel& model, const char* oldL, const char* newL) {
  for (int type : {19, 20}) {
    Up::UpgradeType(model, type, "", oldL, newL,
                    [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                      Up::CopySameFields(o, n);
                      SetIfPresent(n, "IsFloorSlab", base::Variant(0));
                    });
  }
}

void FinishDefaults(zeb::IZEBModel& model, const char* oldL, const char* newL) {
  Up::UpgradeType(model, 38, "", oldL, newL,
                  [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopySameFields(o, n);
                    // The default is taken from the new layout, so both ends get its bottom level
                    // instead of the one just copied from the old blob.
                    const std::string bottom = Up::DefaultOf(n, "StartPtBottomElev");
                    SetIfPresent(n, "StartPtBottomElev", base::Variant(bottom));
                    SetIfPresent(n, "EndPtBottomElev", base::Variant(bottom));
                  });
  // Type 32 is handled without reading the old blob: each row gets the new layout's record with
  // BottomElev set to its default, including rows that stored nothing.
  Up::UpgradeType(
      model, 32, "", oldL, newL,
      [](zeb::IZEBRecord&, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
        SetIfPresent(n, "BottomElev", base::Variant(Up::DefaultOf(n, "BottomElev")));
      },
      Up::TRows::Both, false);
}

void FloorAreaMxtRows(zeb::IZEBModel& model) {
  // Rows are appended without a search for existing ones, and apart from ElementID they keep what
  // NewRecord gives them.
  AddElementRows(model, {58}, "FloorArea_MXT", {}, false);
}
}  // namespace

void TMXTSlabPropStreamUpgrader_9023::Run(zeb::IZEBModel& model) {
  SlabFloorFlag(model, "V753", "VRBX");
}

void TMXTSlabPropStreamUpgrader_9032::Run(zeb::IZEBModel& model) {
  SlabFloorFlag(model, "VCAD833", "VCAD");
}

void TMXTFinishPropStreamUpgrader_9023::Run(zeb::IZEBModel& model) {
  FinishDefaults(model, "V753", "VRBX");
}

void TMXTFinishPropStreamUpgrader_9032::Run(zeb::IZEBModel& model) {
  FinishDefaults(model, "VCAD", "V1254");
}

// Gives each element of type 32 a Room_GEO row whose bottom elevation is filled from the default
// in the model's own schema.
void TMXTRoomEntRecordUpgrader_9023::Run(zeb::IZEBModel& model) {
  AddElementRows(
      model, {32}, "Room_GEO",
      [](zeb::IZEBRecord& row, zeb::IZEBTable& table) {
        SetIfPresent(row, "BottomElev", base::Variant(TableDefault(table, "BottomElev")));
      },
      false);
}

// The PropData part does not read the stored blobs but replaces them with the layout's record,
// BottomElev being set to its default. The second part appends a FloorArea_GEO row for each
// element of the type.
void TMXTFloorAreaPropStreamUpgrader_9025::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(
      model, 58, "", "VRBX", "VRBX",
      [](zeb::IZEBRecord&, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
        SetIfPresent(n, "BottomElev", base::Variant(Up::DefaultOf(n, "BottomElev")));
      },
      Up::TRows::Both, false);
  AddElementRows(
      model, {58}, "FloorArea_GEO",
      [](zeb::IZEBRecord& row, zeb::IZEBTable& table) {
        SetIfPresent(row, "BottomElev", base::Variant(TableDefault(table, "BottomElev")));
      },
      false);
}

void TMXTFloorAreaCalcPropStreamUpgrader_9027::Run(zeb::IZEBModel& model) {
  // The conversion sets FloorAreaCalcStyle without a check of its own, so the layout is probed for
  // that field first. The FloorArea_MXT rows are added whether or not the probe succeeds.
  auto probe = Up::LayoutRecord("VRBX", CodeOfType(model, 58));
  if (probe && probe->HasField("FloorAreaCalcStyle")) {
    Up::UpgradeType(model, 58, "", "V799", "VRBX",
                    [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                      Up::CopySameFields(o, n);
                      n.SetAsInteger("FloorAreaCalcStyle", 0);
                    });
  }
  FloorAreaMxtRows(model);
}

void TMXTFloorAreaPropStreamUpgrader_9031::Run(zeb::IZEBModel& model) {
  // The same probe as in the 9027 step, against V1254. This conversion also puts BottomElev back
  // to the new layout's default after the copy.
  auto probe = Up::LayoutRecord("V1254", CodeOfType(model, 58));
  if (probe && probe->HasField("FloorAreaCalcStyle")) {
    Up::UpgradeType(model, 58, "", "VCAD", "V1254",
                    [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                      Up::CopySameFields(o, n);
                      SetIfPresent(n, "BottomElev", base::Variant(Up::DefaultOf(n, "BottomElev")));
                      n.SetAsInteger("FloorAreaCalcStyle", 0);
                    });
  }
  FloorAreaMxtRows(model);
}

namespace {
void SummaryTypeZero(zeb::IZEBModel& model, const char* oldL) {
  // Naming SummaryType as the required field drops types whose VCAD layout lacks it, which is why
  // the conversion can set it unchecked. The rows are those of all types outside SummaryExcluded.
  ConvertByTypeCode(model, EdoRows(model, SummaryExcluded(), true), oldL, "VCAD", "SummaryType",
                    [&model](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord& row) {
                      Up::CopySameFields(o, n);
                      n.SetAsInteger("SummaryType", 0);
                      const int type = TypeOfRow(model, row);
                      // These two types also get GlassLayer set to 0, after the copy so that a
                      // copied value does not override it.
                      if ((type == 5 || type == 8) && n.HasField("GlassLayer"))
                        n.SetAsInteger("GlassLayer", 0);
                    });
}
}  // namespace

void TMXTSummaryTypeFieldUpgrader_9024::Run(zeb::IZEBModel& model) {
  SummaryTypeZero(model, "V699");
}

void TMXTSummaryTypeFieldUpgrader_9032::Run(zeb::IZEBModel& model) {
  SummaryTypeZero(model, "VRBX");
}

// The stored blobs of these types are not read. Each row gets the V1254 record with SummaryType 0,
// and its other fields hold what the fresh layout record has.
void TMXTSummaryTypeFieldUpgrader_9025::Run(zeb::IZEBModel& model) {
  ConvertByTypeCode(
      model, EdoRows(model, {32, 58, 59}), "V1254", "V1254", "SummaryType",
      [](zeb::IZEBRecord&, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
        n.SetAsInteger("SummaryType", 0);
      },
      false);
}

// Here existing rows count: an element that already has its row is passed over, so running this
// again adds nothing.
void TMXTElementSummaryTypeFieldUpgrader_9025::Run(zeb::IZEBModel& model) {
  AddElementRows(model, {32}, "Room_GEO", {}, true);
  AddElementRows(model, {58}, "FloorArea_GEO", {}, true);
  AddElementRows(model, {59}, "Courtyard_GEO", {}, true);
}

void TMXTCompositeEdoUpgrader_9025::Run(zeb::IZEBModel& model) {
  for (const char* name : {"SwingWin_GEO", "Dormer_GEO", "Stair_GEO", "Balcony_GEO"}) {
    auto table = model.FindTable(kBusiness, name);
    if (!table || !table->HasField("InsertPt")) continue;
    for (const auto& row : AllRows(*table)) {
      if (row->IsNull("InsertPt")) continue;
      // Lengthens the stored point by eight zero bytes, so 16 bytes become 24. Null points are
      // left out above, as there is nothing to extend.
      row->SetValue("InsertPt",
                    BytesBlob(BlobBytes(row->GetValue("InsertPt")) + std::string(8, '\0')));
    }
  }
}

void TMXTRBXVersionEntRecordUpgrader_9031::Run(zeb::IZEBModel& model) {
  AddElementRows(model, {34}, "Ceiling_GEO", {}, true);
  AddElementRows(model, {59}, "Courtyard_GEO", {}, true);
}

// No conversion is given, so fields with the same name are copied and fields new in V1254 keep the
// layout record's values.
void TMXTLintelCenterAxisOffsetUpgrader_9039::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 12, "", "V938", "V1254");
}

void TMXTSumpPropStreamUpgrader_9063::Run(zeb::IZEBModel& model) {
  // Builds an expression as text and does not evaluate it, since the top may itself be a named
  // level. The depth goes from millimetres to metres with two decimals: a top of "X" and a depth
  // of 1500 give "X-1.50".
  auto slabTop = [](const std::string& top, double depth) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", depth * 0.001);
    return top + "-" + buffer;
  };
  // Used for both the Sump_GEO rows and the PropData records, so that the two places get their new
  // fields by the same rule.
  auto fill = [&](zeb::IZEBRecord& target, const std::string& top, double depth) {
    SetIfPresent(target, "SlopeInput", base::Variant(0));
    SetIfPresent(target, "Angle", base::Variant(90));
    SetIfPresent(target, "BottomSlabThick", base::Variant(0));
    SetIfPresent(target, "Outside", base::Variant(0));
    SetIfPresent(target, "SlabTopElev", base::Variant(slabTop(top, depth)));
  };
  if (auto table = model.FindTable(kBusiness, "Sump_GEO")) {
    for (const auto& row : AllRows(*table)) {
      const std::string top = row->HasField("TopElev") ? row->GetAsString("TopElev") : "";
      const double depth = row->HasField("Depth") ? row->GetAsFloat("Depth") : 0;
      fill(*row, top, depth);
    }
  }
  // Three fields are copied from the old layout. The rest comes from fill, which works on the old
  // blob's own top and depth and not on the table row.
  Up::UpgradeType(model, 56, "", "VBefore1144", "V1144",
                  [&](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopyFields(o, n, {"Depth", "TopElev", "SummaryType"});
                    fill(n, o.HasField("TopElev") ? o.GetAsString("TopElev") : "",
                         o.HasField("Depth") ? o.GetAsFloat("Depth") : 0);
                  });
}

// Only SummaryType is carried over; the other fields take the values of the fresh V1254 record.
// Composite detail rows are not touched.
void TMXTParamPropStreamUpgrader_9065::Run(zeb::IZEBModel& model) {
  ConvertByTypeCode(model, EdoRows(model, {10, 11, 29}, false, true), "V1144", "V1254", nullptr,
                    [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                      Up::CopyFields(o, n, {"SummaryType"});
                    });
}

void TMXTStripFDWaterproofFieldUpgrader_9067::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 51, "", "V1144", "V1254",
                  [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopySameFields(o, n);
                    SetIfPresent(n, "CalcWaterproof", base::Variant(0));
                  });
}

void TMXTDoorWinPropStreamUpgrader_9068::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 6, "", "VBefore1187", "V1144",
                  [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopyFields(o, n, {"DoorAboveFloorHeight", "SummaryType", "FrameOffset"});
                  });
}

// Moves foundation beams from bottom to top elevations, in the stored PropData and in FDBeam_GEO.
// The snapshot must have been taken while the table still held the bottom fields, because the
// second half reads the old values from it.
void TMXTFDBeamPropStreamUpgrader_9069::Run(zeb::IZEBModel& model,
                                            const TMXTTableSnapshot& snapshot) {
  // The blob step needs the beam's height, which is read from its "_GEO" row. A missing row or
  // field counts as 0, which leaves a numeric elevation at its old value.
  auto heightOf = [&model](zeb::IZEBRecord& row) {
    auto geo = GeoRowOfRow(model, row);
    return geo && geo->HasField("SectionHeight") ? geo->GetAsFloat("SectionHeight") : 0.0;
  };
  Up::UpgradeType(model, 47, "", "VBefore1187", "V1144",
                  [&](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord& row) {
                    const double h = heightOf(row);
                    auto adjust = [&](const char* from, const char* to) {
                      if (o.HasField(from) && n.HasField(to))
                        n.SetAsString(to, Up::AdjustElevText(o.GetAsString(from), h));
                    };
                    // The source is a bottom field and the target a top field, so a copy by name
                    // could not do this. With a height of 600, "-1.5" becomes "-0.9".
                    adjust("StartPtBottomElev", "StartPtTopElev");
                    adjust("EndPtBottomElev", "EndPtTopElev");
                    Up::CopyFields(o, n, {"AxisOffset", "SummaryType"});
                  });
  auto table = model.FindTable(kBusiness, "FDBeam_GEO");
  if (!table || !table->HasField("StartPtTopElev") || !table->HasField("EndPtTopElev")) return;
  for (const auto& row : AllRows(*table)) {
    const std::int32_t element = row->GetAsInteger("ElementID");
    // Rows are matched by ElementID, not by position, so the two tables need not be in the same
    // order. A table row without a match keeps its values.
    auto old = std::find_if(snapshot.begin(), snapshot.end(), [&](const TMXTRowValues& s) {
      auto it = s.find("ElementID");
      return it != s.end() && !it->second.IsNull() && it->second.AsInteger() == element;
    });
    if (old == snapshot.end()) continue;
    const double h = row->HasField("SectionHeight") ? row->GetAsFloat("SectionHeight") : 0.0;
    for (auto [from, to] : {std::pair{"StartPtBottomElev", "StartPtTopElev"},
                            std::pair{"EndPtBottomElev", "EndPtTopElev"}}) {
      // A null or absent old value leaves the new field as it is, instead of turning an empty text
      // into an elevation.
      auto value = old->find(from);
      if (value != old->end() && !value->second.IsNull())
        row->SetAsString(to, Up::AdjustElevText(value->second.AsString(), h));
    }
  }
}

// Type 37 keeps a height and its bottom levels, while type 36 is described by top and bottom
// levels at both ends, hence the two field lists.
void TMXTWallFaceDadoPropStreamUpgrader_9070::Run(zeb::IZEBModel& model) {
  for (int type : {36, 37}) {
    Up::UpgradeType(
        model, type, "", "VBefore1192", "V1144",
        [&model, type](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord& row) {
          if (type == 37) {
            Up::CopyFields(o, n, {"Height", "StartPtBottomElev", "EndPtBottomElev", "SummaryType"});
          } else {
            Up::CopyFields(o, n,
                           {"StartPtTopElev", "EndPtTopElev", "StartPtBottomElev",
                            "EndPtBottomElev", "SummaryType"});
          }
          auto geo = GeoRowOfRow(model, row);
          if (geo && geo->HasField("Material") && n.HasField("Material"))
            n.SetValue("Material", geo->GetValue("Material"));
        });
  }
}

// A plain copy by field name into V1254, limited to draw object rows; composite details stay as
// they are.
void TMXTDormerBtmElevUpgrader_9077::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 11, "", "VBefore1230", "V1254", {}, Up::TRows::DrawObjOnly);
}

// The target is the current layout set, which comes from its own file. If that file is missing, no
// layout record is made and the step changes nothing.
void TMXTFloorFinishWaterProofUpgrader_9082::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 33, "", "V1254", MXTEdoLayouts::kCurrentLayouts, {},
                  Up::TRows::DrawObjOnly);
}

namespace {
// The section fields of the element of a property row whose elevation texts changed, from the
// section schema of the system model. A section that cannot be built leaves the row as it
// is: the open builds every section again and reports the element there.
void RefreshSectionFieldsOf(zeb::IZEBModel& model, const zeb::IZEBRecord& geoRow) {
  auto elements = model.FindTable(kBusiness, "Element");
  if (!elements || !geoRow.HasField("ElementID") || geoRow.IsNull("ElementID")) return;
  auto element = elements->ByID(geoRow.GetAsInteger("ElementID"));
  if (!element) return;
  try {
    MXTElementSectionBuilder::RefreshElementSection(element);
  } catch (const std::exception&) {
  }
}
}  // namespace

void TMXTStreamUpgrader_9084::Run(zeb::IZEBModel& model) {
  // The result 顶板底标高 contains the searched text 板底标高, so a second pass over the same text would
  // put another 顶 in front. This may run only once per model.
  auto replace = [](const std::string& text) { return ReplaceAll(text, "板底标高", "顶板底标高"); };
  if (auto table = model.FindTable(kBusiness, "ColumnCap_GEO");
      table && table->HasField("TopElev") && table->HasField("SlabTopElev")) {
    for (const auto& row : AllRows(*table)) {
      // In the table, TopElev is built from SlabTopElev and its old value is overwritten. The
      // PropData step below instead rewrites TopElev from its own text.
      row->SetAsString("TopElev", replace(row->GetAsString("SlabTopElev")));
      // Called after the new text is stored, because the section fields are worked out from the
      // element's elevations.
      RefreshSectionFieldsOf(model, *row);
    }
  }
  Up::UpgradeType(model, 27, "", "V1254", "V1254",
                  [&](zeb::IZEBRecord&, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    if (n.HasField("TopElev"))
                      n.SetAsString("TopElev", replace(n.GetAsString("TopElev")));
                  });
}

// Puts a double of -1.0 after every edge entry. Types 40, 43 and 87 store face shapes with a
// 32-bit count and 8-byte entries, which grow to 16; the others store a 16-bit count and 6-byte
// entries, which grow to 14. Everything around the edge list is copied unchanged.
std::string TMXTAEarthWorkFaceWidthUpgrader_9085::Convert(const std::string& bytes, int typeID) {
  base::TMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  MXTShape::ReadClassName(in);
  const bool face = typeID == 40 || typeID == 43 || typeID == 87;
  base::TBinaryReader reader(in);
  if (face) {
    MXTShape::ReadFaceStreamVersion(in);
    geom::THVNMultiPolygon2d outline;
    outline.LoadFromStream(in);
    auto elev = TFaceElevInfoFactroy::ReadElevInfo(in);
    if (!elev) throw base::EReadError("earthwork shape names an unknown elevation model");
    elev->LoadFromStream(in);
  } else {
    // The other kind of shape starts with nine bytes that are only stepped over, then a point and
    // a 3D point. Reading them moves the position on to the edge count.
    char skip[9];
    in.ReadBuffer(skip, sizeof skip);
    geom::LoadPointFromStream(in);
    geom::LoadPoint3dFromStream(in);
  }
  const auto head = static_cast<std::size_t>(in.Position());
  std::int32_t count = 0;
  if (face) {
    count = MXTShape::ReadCheckedCount(reader, 8, "earthwork edge");
  } else {
    count = reader.ReadUInt16();
    // Each entry needs 6 bytes, so with 30 bytes left a count above 5 cannot be right. The check
    // comes before the loop so that a damaged count raises an error and no shape is written.
    if (count > in.Remaining() / 6) throw base::EReadError("invalid earthwork edge count");
  }
  base::TMemoryStream out;
  out.WriteBuffer(bytes.data(), head);
  base::TBinaryWriter writer(out);
  if (face) {
    // The count is written back in the width it was read in; otherwise all that follows would be
    // shifted.
    writer.WriteInt32(count);
  } else {
    writer.WriteUInt16(static_cast<std::uint16_t>(count));
  }
  const std::size_t entry = face ? 8 : 6;
  std::string buffer(entry, '\0');
  for (std::int32_t i = 0; i < count; ++i) {
    in.ReadBuffer(buffer.data(), entry);
    out.WriteBuffer(buffer.data(), entry);
    writer.WriteDouble(-1.0);
  }
  const std::string rest = ReadAll(in);
  out.WriteBuffer(rest.data(), rest.size());
  out.SetPosition(0);
  return ReadAll(out);
}

void TMXTAEarthWorkFaceWidthUpgrader_9085::Run(zeb::IZEBModel& model) {
  // The type has to be found for each row, because the bytes are parsed differently for face
  // shapes and for the rest.
  ConvertGeoData(EdoRows(model, {40, 43, 87, 42, 45, 89}, false, true),
                 [&model](const std::string& bytes, zeb::IZEBRecord& row) {
                   return Convert(bytes, TypeOfRow(model, row));
                 });
}

void TMXTBeddingWidthUpgrader_9088::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 55, "", "V1254", "V1339", {}, Up::TRows::DrawObjOnly);
}

void TMXTStripDitchUpgrader_9088::Run(zeb::IZEBModel& model) {
  const std::pair<int, const char*> kinds[] = {
      {51, "StripFD_GEO"}, {41, "DitchEarth_GEO"}, {44, "DitchEarthBackfill_GEO"}};
  // The one bottom elevation becomes a value for each end, in the typed table and in the stored
  // PropData alike. Both ends start out equal, so the bottom stays level.
  for (const auto& [type, name] : kinds) {
    if (auto table = model.FindTable(kBusiness, name); table && table->HasField("BottomElev")) {
      for (const auto& row : AllRows(*table)) {
        for (const char* field : {"StartPtBottomElev", "EndPtBottomElev"})
          SetIfPresent(*row, field, row->GetValue("BottomElev"));
      }
    }
    Up::UpgradeType(
        model, type, "", "V1254", MXTEdoLayouts::kCurrentLayouts,
        [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
          Up::CopySameFields(o, n);
          // Tested after the copy, so a layout without BottomElev still gets its common fields
          // moved.
          if (!o.HasField("BottomElev")) return;
          SetIfPresent(n, "StartPtBottomElev", o.GetValue("BottomElev"));
          SetIfPresent(n, "EndPtBottomElev", o.GetValue("BottomElev"));
        },
        Up::TRows::DrawObjOnly);
  }
}

// Takes V1339 as its source, which is the layout that the 9088 step for the same type writes, so
// that step has to come first.
void TMXTBeddingAreaUpgrader_9091::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 55, "", "V1339", MXTEdoLayouts::kCurrentLayouts, {},
                  Up::TRows::DrawObjOnly);
}

void TMXTAloneBeamFinishQtyUpgrader_9092::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 15, "", "V1254", "V1351",
                  [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopySameFields(o, n);
                    SetIfPresent(n, "CalcAloneBeamFinishQty", base::Variant(0));
                  });
}

void TMXTStreamUpgrader_9093::Run(zeb::IZEBModel& model) {
  // The try spans the whole pass: an exception ends it, rows already written stay converted, and
  // the exception does not reach the caller.
  try {
    Up::UpgradeType(model, 30, "", "V1339", "V1360");
  } catch (const std::exception&) {
    // Flights of older stairs that do not read keep their old values; the stair rebuilds
    // its flights from the stair's own values when it loads.
  }
}

void TMXTStreamUpgrader_9096::Run(zeb::IZEBModel& model) {
  for (const char* name : {"Beam_GEO", "FDBeam_GEO"}) {
    auto table = model.FindTable(kBusiness, name);
    if (!table || !table->HasField("SectionTypeID") || !table->HasField("EndPtGradChangeHeight") ||
        !table->HasField("SectionHeight"))
      continue;
    for (const auto& row : AllRows(*table)) {
      // Null is tested apart, so that a row without a section type is not taken for type 0. For
      // type 0 the height at the end point is set to the section height.
      if (!row->IsNull("SectionTypeID") && row->GetAsInteger("SectionTypeID") == 0)
        row->SetValue("EndPtGradChangeHeight", row->GetValue("SectionHeight"));
    }
  }
}

// Adds the missing parameters to sections 187 and 188 and returns any other text as it came. A
// parameter already there stops the change, so a second run does nothing. With Part3 "A=1;" and
// Part4 "B", section 187 becomes "+187+A=1;CBH=0;+B".
std::string TMXTStreamUpgrader_9101::ConvertSection(const std::string& text) {
  const TMXTSectionInfo info = MXTCommonUtils::ParseSectionInfo(text);
  std::string added;
  if (info.Id == 187 && info.Part3.find("CBH=") == std::string::npos) {
    added = "CBH=0;";
  } else if (info.Id == 188 && info.Part3.find("YCBH=") == std::string::npos) {
    added = "YCBH=0;ZCBH=0;";
  } else {
    return text;
  }
  return "+" + std::to_string(info.Id) + "+" + info.Part3 + added + "+" + info.Part4;
}

void TMXTStreamUpgrader_9101::Run(zeb::IZEBModel& model) {
  auto table = model.FindTable(kBusiness, "SwingWin_GEO");
  auto elements = model.FindTable(kBusiness, "Element");
  if (!table || !elements || !table->HasField("SectionInfo")) return;
  for (const auto& row : AllRows(*table)) {
    auto element = elements->ByID(row->GetAsInteger("ElementID"));
    // The table's rows are narrowed to elements of type 10, and a null section is skipped because
    // there is no text to parse.
    if (!element || element->GetAsInteger("ElementTypeID") != 10 || row->IsNull("SectionInfo"))
      continue;
    const std::string text = MXTCommonUtils::BlobToText(row->GetValue("SectionInfo"));
    const std::string converted = ConvertSection(text);
    // An unchanged text is not written back, so its blob stays exactly as it was.
    if (converted != text)
      row->SetValue("SectionInfo", MXTCommonUtils::TextToBlobDefault(converted));
  }
}

void TMXTStreamUpgrader_9098::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 64, "", "V1339", "V1562");
}

void TMXTLintelTopElevUpgrader_9107::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 12, "", "V1339", "V1562",
                  [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopySameFields(o, n);
                    if (!o.HasField("Position") || !n.HasField("TopElev")) return;
                    // Position 0 places the lintel's top at the opening's top plus the lintel
                    // height; any other value places it at the opening's bottom. The old record is
                    // asked, so the new layout need not have Position.
                    n.SetAsString("TopElev", o.GetAsInteger("Position") != 0
                                                 ? "洞口底标高"
                                                 : "洞口顶标高加过梁高度");
                  });
}

// Copies the common fields and sets the new flag to 0, so existing walls of type 0 are not marked
// as short-arm walls.
void TMXTShortArmShearWallUpgrader_9018::Run(zeb::IZEBModel& model) {
  Up::UpgradeType(model, 0, "", "V1360", "V1562",
                  [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    Up::CopySameFields(o, n);
                    SetIfPresent(n, "ShortArmShearWall", base::Variant(0));
                  });
}

// Renames the foundation levels (基础…) in the slab top text to raft slab levels (筏板…), in Sump_GEO
// and in PropData. The new texts do not contain the old ones, so a repeated run changes nothing
// more.
void TMXTStreamUpgrader_9109::Run(zeb::IZEBModel& model) {
  auto replace = [](const std::string& text) {
    return ReplaceAll(ReplaceAll(text, "基础底标高", "筏板底标高"), "基础顶标高", "筏板顶标高");
  };
  if (auto table = model.FindTable(kBusiness, "Sump_GEO");
      table && table->HasField("SlabTopElev")) {
    for (const auto& row : AllRows(*table)) {
      row->SetAsString("SlabTopElev", replace(row->GetAsString("SlabTopElev")));
      RefreshSectionFieldsOf(model, *row);
    }
  }
  Up::UpgradeType(model, 56, "", "V1254", "V1254",
                  [&](zeb::IZEBRecord&, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                    if (n.HasField("SlabTopElev"))
                      n.SetAsString("SlabTopElev", replace(n.GetAsString("SlabTopElev")));
                  });
}

void TMXTUpdateWindowAboveFloorHeight_9113::Run(zeb::IZEBModel& model) {
  for (int type : {5, 10}) {
    Up::UpgradeType(model, type, "", "V1339", "V1339",
                    [](zeb::IZEBRecord&, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                      // Caps the height at 25000: 30000 becomes 25000, while 25000 itself and null
                      // stay. The layout is the same on both sides, so the other fields go back as
                      // they were read.
                      if (n.HasField("AboveFloorHeight") && !n.IsNull("AboveFloorHeight") &&
                          n.GetAsFloat("AboveFloorHeight") > 25000)
                        n.SetAsFloat("AboveFloorHeight", 25000);
                    });
  }
}

void TMXTNewCustomMaterialUpgrader_9127::Run(zeb::IZEBModel& model) {
  // Each type is upgraded separately, so one whose code or layouts are missing is skipped without
  // holding up the others.
  for (int type : {0, 1, 15, 17, 18, 19, 20, 25, 26}) {
    Up::UpgradeType(model, type, "", "V1562", "V1829",
                    [](zeb::IZEBRecord& o, zeb::IZEBRecord& n, zeb::IZEBRecord&) {
                      Up::CopySameFields(o, n);
                      SetIfPresent(n, "NewCustomMaterial", base::Variant(std::string()));
                    });
  }
}

}  // namespace mxt
