/*
 * Matches outlines, labels and beam names taken from a CAD drawing with the element types stored
 * in the project's Element table, and adds new type rows on request. Complex elements and piles
 * share one walk over the types of a floor: a candidate must pass section, label and outline
 * tests, and the first to do so fills the caller's info with insertion point, angle and mirroring.
 * Beams need no outline: a configured code at the start of the name picks type and index, then a
 * type is found or created and its section shapes the drawn object. The helpers at the end handle
 * same-size lookups, name variants, snapping, placing and validation.
 */
#include "cad/cad_element_builders.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "cad/cad_container.h"
#include "cad/cad_element_types.h"
#include "cad/cad_label_parsing.h"
#include "cad/cad_options.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "engine/xir_literal.h"
#include "framework/sys_model_manager.h"
#include "geom/position.h"
#include "model/core/axis_grid_service.h"
#include "model/core/axis_intersections.h"
#include "model/core/edo_container.h"
#include "model/core/edo_validation.h"
#include "model/core/element_draw_obj.h"
#include "model/core/multi_select_data.h"
#include "model/core/project_model_state.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/edo_transform.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/element_section_builder.h"
#include "projects/transfer_data.h"

namespace mxt {

namespace {

// Slack for comparing stored sizes with rounded ones and for the edges of the snap square. It
// absorbs floating-point noise, not real differences in size.
constexpr double kBuilderTolerance = 0.0010123456789;
// Half the side of the square searched around a matched insertion point, in the same units as that
// point.
constexpr double kSnapDistance = 3;

// Copies the selected rows into a vector, so callers can loop or test for emptiness without a null
// check: a null list gives an empty vector.
std::vector<TRecordPtr> BuilderSelect(zeb::IZEBTable& table, const std::string& filter) {
  std::vector<TRecordPtr> rows;
  auto list = table.Select(filter);
  for (int i = 0; list && i < list->Count(); ++i) rows.push_back(list->Item(i));
  return rows;
}

// Types of the floor and element type that are no parametric definitions, in table order.
std::vector<TRecordPtr> BuilderPlainTypes(zeb::IZEBTable& table, std::int32_t floorID,
                                          std::int32_t typeID) {
  std::vector<TRecordPtr> rows;
  auto list = table.Select(base::Format("(FloorID=%d) and (ElementTypeID=%d)", {floorID, typeID}));
  for (int i = 0; list && i < list->Count(); ++i) {
    auto row = list->Item(i);
    // A row is dropped only when its parameter record exists and has IsParam set. A missing field,
    // a null reference or a record without IsParam all count as plain.
    if (row->HasField("ElementParamPID") && !row->IsNull("ElementParamPID")) {
      auto param = row->Ref("~ElementParamPID");
      if (param && param->HasField("IsParam") && param->GetAsBoolean("IsParam")) continue;
    }
    rows.push_back(row);
  }
  return rows;
}

// Returns -1 when the geometry row, the field or its value is missing. No shape kind maps to -1,
// so such an element is turned down by BuilderKindFits.
int BuilderSectionTypeOf(const TRecordPtr& elementRow) {
  auto geo = MXTModelDBUtils::GetElementGeoRecord(elementRow);
  if (!geo || !geo->HasField("SectionTypeID") || geo->IsNull("SectionTypeID")) return -1;
  return geo->GetAsInteger("SectionTypeID");
}

// Shape kinds of the drawing and section types of the database are numbered differently: kind 0
// needs section type 0, kind 1 needs 2, and any other kind needs 3.
bool BuilderKindFits(int shapeKind, int sectionType) {
  if (shapeKind == 0) return sectionType == 0;
  if (shapeKind == 1) return sectionType == 2;
  return sectionType == 3;
}

// The result points into the list held by the axis service and is not owned by the caller. Null
// means there is no service, and placement then goes ahead without snapping.
const TMXTAxisInts* BuilderAxisInts(const TMXTCADEdoContainer& cadContainer) {
  const auto& service = cadContainer.GetAxisService();
  return service ? &service->GetAxisInts() : nullptr;
}

// The stored section of an Element row, built from its fields when it has none yet.
const TMXTMultiPolygon2dEx* BuilderSection(zeb::IZEBModel& model, const TRecordPtr& row) {
  // Must come before SectionOf, which otherwise may find no section on a row that has not been
  // used yet.
  MXTIdentifyCADCommon::ApplySectionSchema(model, row);
  const auto* section = MXTElementSectionBuilder::SectionOf(*row);
  // An empty polygon is reported as no section, because callers read item 0 without checking the
  // count.
  return section && section->GetPolygon() && section->GetPolygon()->GetCount() > 0 ? section
                                                                                   : nullptr;
}

// A template because the complex and pile infos share these field names. Callers reach it only
// after the outline has matched, so a rejected candidate leaves the info as it was.
template <class TInfo>
void BuilderPlace(TInfo& info, const geom::THVNVector2d& insert, double angle, bool mirrored,
                  const TMXTAxisInts* axes) {
  info.IsParametric = 1;
  info.Mirrored = mirrored ? 1 : 0;
  info.Angle = angle;
  // The exact matched point is stored first and stays in place when no axis intersection is near
  // enough to replace it.
  info.InsertPoint = insert;
  geom::THVNVector2d snapped;
  if (MXTIdentifyCADCommon::SnapToAxisIntersection(insert, axes, snapped, kSnapDistance))
    info.InsertPoint = snapped;
}

// The walk of both builders: by name first, then the numbered variants of the name.
template <class TTry>
TRecordPtr BuilderWalk(zeb::IZEBModel& model, std::int32_t floorID, std::int32_t typeID,
                       std::string_view name, TTry tryType) {
  auto table = model.FindTable("Business", "Element");
  if (!table) return nullptr;
  // Without a name every plain type of the floor is a candidate, in table order.
  if (name.empty()) {
    for (const auto& row : BuilderPlainTypes(*table, floorID, typeID))
      if (tryType(row)) return row;
    return nullptr;
  }
  auto named =
      table->Locate("FloorID;ElementTypeID;Description",
                    std::vector<base::Variant>{base::Variant(floorID), base::Variant(typeID),
                                               base::Variant(std::string(name))});
  // Numbered variants are tried only if the base name itself exists. With no row called "A1", a
  // row called "A1-2" is not considered.
  if (!named) return nullptr;
  // The row found by name is tried as it is, without the filter on parametric definitions that the
  // other candidates go through.
  if (tryType(named)) return named;
  for (const auto& row : BuilderPlainTypes(*table, floorID, typeID)) {
    const std::string description = row->GetAsString("Description");
    // Rows carrying the base name are skipped, since that name has already had its try above.
    if (base::SameText(description, name)) continue;
    if (!MXTIdentifyCADCommon::IsNumberedVariant(name, description)) continue;
    if (tryType(row)) return row;
  }
  return nullptr;
}

// Gives the name to store on a new type: unchanged if free, otherwise one made unique within the
// floor and type. An empty name stays empty, which tells the callers to keep the description the
// new row already has.
std::string BuilderUniqueIfTaken(zeb::IZEBTable& table, std::string_view name, std::int32_t floorID,
                                 std::int32_t typeID) {
  if (name.empty()) return std::string();
  // Both sides are lowered so that names differing only in case collide. The query covers
  // parametric definitions too, unlike BuilderPlainTypes, because they also occupy a name.
  const auto taken = BuilderSelect(table, base::Format("(FloorID=%d) and (ElementTypeID=%d) and "
                                                       "(LowerCase(Description)=LowerCase(%s))",
                                                       {floorID, typeID, zeb::QuoteText(name)}));
  return taken.empty() ? std::string(name)
                       : MXTIdentifyCADCommon::MakeUniqueName(name, typeID, floorID, table);
}

// A label line is compared with the type's stored value of the field. The Element row holds
// no sizes, so the field is read from the type's geometry row where that row has it; the
// Element row alone would let every label pass.
bool BuilderLabelFieldEquals(std::string_view field, std::string_view text,
                             const zeb::IZEBRecord& typeRecord) {
  if (!typeRecord.HasField(field)) {
    auto table = typeRecord.Table();
    // The geometry lookup takes a record pointer while only a reference is at hand, so the row is
    // fetched again from its table by ID.
    auto geo = table ? MXTModelDBUtils::GetElementGeoRecord(table->ByID(typeRecord.ID())) : nullptr;
    if (geo && geo->HasField(field))
      return MXTIdentifyCADCommon::FieldTextEquals(field, text, *geo);
  }
  return MXTIdentifyCADCommon::FieldTextEquals(field, text, typeRecord);
}

}  // namespace

// ---- complex elements ----

bool TMXTCADComplexElemBuilder::LabelMatches(const zeb::IZEBRecord&, std::string_view, bool) const {
  return true;
}

// With useOptionHeight set the height comes from the options, so the label has no say and every
// type passes. Otherwise the height split from the label must equal the type's stored one.
bool TMXTCADPileCapBuilder::LabelMatches(const zeb::IZEBRecord& typeRecord,
                                         std::string_view labelText, bool useOptionHeight) const {
  if (useOptionHeight) return true;
  TMXTPileCapIdentifyInfo label;
  MXTIdentifyCommon::SplitPileCapLabel(label, labelText);
  return BuilderLabelFieldEquals("Height", label.Height, typeRecord);
}

// Same rule as for pile caps, but the label is split by the isolated foundation's own format.
bool TMXTCADIsolatedFDBuilder::LabelMatches(const zeb::IZEBRecord& typeRecord,
                                            std::string_view labelText,
                                            bool useOptionHeight) const {
  if (useOptionHeight) return true;
  TMXTIsolatedFDIdentifyInfo label;
  MXTIdentifyCommon::SplitIsolatedFDLabel(label, labelText);
  return BuilderLabelFieldEquals("Height", label.Height, typeRecord);
}

// Returns the type row, while unitRecord receives the unit whose section matched. The builder
// argument supplies the label test, so one walk serves all kinds of complex element. On a null
// result unitRecord and info keep their earlier values.
TRecordPtr TMXTCADComplexElemBuilder::Build(
    const TMXTCADComplexElemBuilder& builder, zeb::IZEBModel& projectModel,
    const geom::THVNPolygon2d& border, bool useOptionHeight, std::string_view labelText,
    TMXTCADEdoContainer& cadContainer, TRecordPtr& unitRecord, TMXTComplexElemInfo& info,
    std::int32_t elementTypeID, std::int32_t floorID, std::string_view name) {
  return BuilderWalk(projectModel, floorID, elementTypeID, name, [&](const TRecordPtr& row) {
    return TryType(builder, row, border, useOptionHeight, labelText, cadContainer, unitRecord,
                   info);
  });
}

bool TMXTCADComplexElemBuilder::TryType(const TMXTCADComplexElemBuilder& builder,
                                        const TRecordPtr& typeRecord,
                                        const geom::THVNPolygon2d& border, bool useOptionHeight,
                                        std::string_view labelText,
                                        TMXTCADEdoContainer& cadContainer, TRecordPtr& unitRecord,
                                        TMXTComplexElemInfo& info) {
  // The comparisons of kind and label come before the section is built and the polygons are
  // matched, so unsuitable types drop out early.
  if (!typeRecord) return false;
  auto units = MXTModelDBUtils::GetUnitElements(typeRecord);
  if (!units || units->Count() == 0) return false;
  // A type may have several units; the last in the list stands for it. A type without units has no
  // section to compare and is rejected above.
  auto unit = units->Item(units->Count() - 1);
  if (!SectionTypeFits(info.ShapeKind, unit)) return false;
  // The label is checked against the type row, whereas section kind and outline are checked
  // against the unit.
  if (!builder.LabelMatches(*typeRecord, labelText, useOptionHeight)) return false;
  auto model = unit->Table()->Model();
  const auto* section = model ? BuilderSection(*model, unit) : nullptr;
  if (!section) return false;
  geom::THVNVector2d insert;
  double angle = 0;
  bool mirrored = false;
  // Only the first polygon of the section is compared with the border. The section's own base
  // point is passed along so that the resulting insertion point refers to it.
  if (!TMXTElementSectionInfoParser::MatchPolygons(section->GetPolygon()->GetItems(0), border,
                                                   section->GetPoint(), insert, angle, mirrored))
    return false;
  // Outputs are written only here, after the last test, so a failed candidate cannot leave half a
  // result for the next one.
  unitRecord = unit;
  BuilderPlace(info, insert, angle, mirrored, BuilderAxisInts(cadContainer));
  return true;
}

// Takes the unit row, since that is where a complex element keeps its section.
bool TMXTCADComplexElemBuilder::SectionTypeFits(int shapeKind, const TRecordPtr& unitRecord) {
  return BuilderKindFits(shapeKind, BuilderSectionTypeOf(unitRecord));
}

// Adds a type row and one unit beneath it. The type comes first because the unit is created with
// the type's ID as its parent; the type itself is added with -1 in that place.
bool TMXTCADComplexElemBuilder::CreateType(zeb::IZEBModel& projectModel, std::int32_t floorID,
                                           TElementRecords& unitRecords,
                                           TElementRecords& typeRecords, std::string_view name,
                                           std::int32_t unitTypeID, std::int32_t elementTypeID) {
  unitRecords = {};
  typeRecords = {};
  auto table = projectModel.FindTable("Business", "Element");
  if (!table) return false;
  // The name is settled before the new row is added, so that row cannot count as a holder of the
  // name.
  const std::string typeName = BuilderUniqueIfTaken(*table, name, floorID, elementTypeID);
  if (!MXTModelDBUtils::AddElement(floorID, elementTypeID, projectModel, true, false, -1,
                                   typeRecords) ||
      !typeRecords[0])
    return false;
  MXTTransferData::AddDefaultWorkQtyItems(typeRecords[0]);
  if (!typeName.empty()) typeRecords[0]->SetAsString("Description", typeName);
  if (!MXTModelDBUtils::AddElement(floorID, unitTypeID, projectModel, false, true,
                                   typeRecords[0]->ID(), unitRecords) ||
      !unitRecords[0])
    return false;
  MXTTransferData::AddDefaultWorkQtyItems(unitRecords[0]);
  // Reads the description back from the type instead of using the name argument, so it also works
  // when no name was given. A type stored as "A1" gets the unit "A1-1".
  unitRecords[0]->SetAsString("Description", typeRecords[0]->GetAsString("Description") + "-1");
  return true;
}

// ---- piles ----

bool TMXTCADPileElemBuilder::LabelMatches(const zeb::IZEBRecord& typeRecord,
                                          std::string_view labelText, bool useOptionHeight) {
  if (useOptionHeight) return true;
  TMXTPileIdentifyInfo label;
  MXTIdentifyCommon::SplitPileLabel(label, labelText);
  return BuilderLabelFieldEquals("Type", label.PileType, typeRecord) &&
         BuilderLabelFieldEquals("Height", label.Height, typeRecord);
}

// Piles have no unit rows here, so the type row is asked for its own section.
bool TMXTCADPileElemBuilder::SectionTypeFits(int shapeKind, const TRecordPtr& typeRecord) {
  return BuilderKindFits(shapeKind, BuilderSectionTypeOf(typeRecord));
}

// Runs the same walk as the complex elements, but takes the axis intersections directly from the
// caller. A null pointer is allowed and leaves the insertion point where the outline match put it.
TRecordPtr TMXTCADPileElemBuilder::Build(zeb::IZEBModel& projectModel,
                                         const geom::THVNPolygon2d& border, bool useOptionHeight,
                                         std::string_view labelText, TMXTPileInfo& info,
                                         const TMXTAxisInts* axisIntersections,
                                         std::int32_t elementTypeID, std::int32_t floorID,
                                         std::string_view name) {
  return BuilderWalk(projectModel, floorID, elementTypeID, name, [&](const TRecordPtr& row) {
    return TryType(row, border, useOptionHeight, labelText, info, axisIntersections);
  });
}

bool TMXTCADPileElemBuilder::TryType(const TRecordPtr& typeRecord,
                                     const geom::THVNPolygon2d& border, bool useOptionHeight,
                                     std::string_view labelText, TMXTPileInfo& info,
                                     const TMXTAxisInts* axisIntersections) {
  // The table is needed to reach the model, and the model to build the section, so a record
  // detached from a table cannot be matched.
  if (!typeRecord || !typeRecord->Table()) return false;
  auto model = typeRecord->Table()->Model();
  const auto* section = model ? BuilderSection(*model, typeRecord) : nullptr;
  if (!section) return false;
  if (!SectionTypeFits(info.ShapeKind, typeRecord)) return false;
  if (!LabelMatches(*typeRecord, labelText, useOptionHeight)) return false;
  geom::THVNPolygon2d stored(section->GetPolygon()->GetItems(0));
  // A round pile's drawn outline includes its shell.
  if (info.ShapeKind == 2 && BuilderSectionTypeOf(typeRecord) == 1 &&
      !TMXTElementSectionInfoParser::GrowCircle(stored, info.ParamE))
    return false;
  geom::THVNVector2d insert;
  double angle = 0;
  bool mirrored = false;
  if (!TMXTElementSectionInfoParser::MatchPolygons(stored, border, section->GetPoint(), insert,
                                                   angle, mirrored))
    return false;
  BuilderPlace(info, insert, angle, mirrored, axisIntersections);
  return true;
}

// Creates a single type row with no unit below it. An empty name leaves the description that
// AddElement gave the row.
bool TMXTCADPileElemBuilder::CreateType(zeb::IZEBModel& projectModel, std::int32_t floorID,
                                        TElementRecords& records, std::string_view name,
                                        std::int32_t elementTypeID) {
  records = {};
  auto table = projectModel.FindTable("Business", "Element");
  if (!table) return false;
  const std::string typeName = BuilderUniqueIfTaken(*table, name, floorID, elementTypeID);
  if (!MXTModelDBUtils::AddElement(floorID, elementTypeID, projectModel, false, false, -1,
                                   records) ||
      !records[0])
    return false;
  if (!typeName.empty()) records[0]->SetAsString("Description", typeName);
  MXTTransferData::AddDefaultWorkQtyItems(records[0]);
  return true;
}

// ---- beams ----

namespace {

// One configured prefix of a beam name. Value packs the element type and the index within it, and
// MatchBeamCode takes it apart.
struct TBeamCode {
  std::string Code;
  int Value = 0;
};

// Prefers the system model already held by the container. A failure to open the shared one becomes
// null, so that missing schema defaults do not stop beam creation.
std::shared_ptr<zeb::IZEBModel> BeamSysModel(const TMXTCADEdoContainer& cadContainer) {
  if (auto sys = cadContainer.GetSysModel()) return sys;
  try {
    return orva::TORVASysModelManager::Instance().GetSysModel("SysInfo.ZEB");
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The schema's defaults of the type's section fields, written where the type's rows have them.
void BeamApplySectionFieldDefaults(const TElementRecords& records, std::int32_t typeID,
                                   const TMXTCADEdoContainer& cadContainer) {
  auto sys = BeamSysModel(cadContainer);
  auto schema = sys ? sys->FindTable("DB", "ElementSectionFieldSchema") : nullptr;
  auto row = schema ? schema->Locate("ElementTypeID", base::Variant(typeID)) : nullptr;
  if (!row) return;
  // Fields that the schema lacks or holds as null are passed over, so existing values are not
  // blanked. Each remaining field goes to the first record that has it.
  for (const char* name : {"AddinInfo", "Postfix", "VisibleFlag", "Remark", "SectionTypeID"}) {
    if (!row->HasField(name) || row->IsNull(name)) continue;
    for (const auto& record : records)
      if (record && record->HasField(name)) {
        record->SetValue(name, row->GetValue(name));
        break;
      }
  }
}

}  // namespace

// Finds the first configured code that starts the name and turns its value into type and index. On
// false both outputs are untouched.
bool TMXTBeamBuilder::MatchBeamCode(std::string_view name, std::int32_t& elementTypeID,
                                    TMXTCADEdoContainer& cadContainer, std::int32_t& typeIndex) {
  static constexpr struct {
    const char* Option;
    int Value;
  } kOptions[] = {{"CADKLCode", 0}, {"CADKZLCode", 1},  {"CADLCode", 2},   {"CADJZLCode", 3},
                  {"CADLLCode", 5}, {"CADFZLCode", 10}, {"CADFCLCode", 11}};
  std::vector<TBeamCode> codes;
  if (auto* options = cadContainer.GetOptions())
    for (const auto& option : kOptions)
      for (const std::string& part : base::SplitString(options->GetStrOption(option.Option), ',')) {
        std::string code = base::Trim(part);
        // Blank parts, as in "A,,B", must be dropped: an empty code is a prefix of every name and
        // would match anything left over.
        if (!code.empty()) codes.push_back({std::move(code), option.Value});
      }
  const bool foundation =
      MXTIdentifyCADCommon::IsFoundationFloor(cadContainer.GetFloorID(), cadContainer);
  std::stable_sort(codes.begin(), codes.end(), [&](const TBeamCode& a, const TBeamCode& b) {
    // Descending by text puts a longer code before its own prefix (KLL before KL).
    const int byText = base::CompareText(a.Code, b.Code);
    if (byText != 0) return byText > 0;
    // The same code may be configured for several values, and the floor decides which wins. If one
    // code stands for 0 and 10, a foundation floor takes 10 (type 47) and other floors take 0
    // (type 15).
    return foundation ? a.Value > b.Value : a.Value < b.Value;
  });
  const std::string lower = base::LowerCase(name);
  for (const auto& code : codes) {
    // A result of 0 from rfind with start 0 means the name begins with the code; case is ignored
    // by lowering both.
    if (lower.rfind(base::LowerCase(code.Code), 0) != 0) continue;
    // Integer division splits the value: 0 to 3 give type 15, 5 gives 17, and 10 or 11 give 47
    // through the next line. The remainder by 10 is the index, so 3 becomes type 15 index 3 and 11
    // becomes type 47 index 1.
    elementTypeID = code.Value / 5 == 0 ? 15 : 17;
    if (code.Value / 10 != 0) elementTypeID = 47;
    // Type 17 has no index, so the caller's value stays. BeamTypeFromName relies on this to report
    // -1 for it.
    if (elementTypeID != 17) typeIndex = code.Value % 10;
    return true;
  }
  return false;
}

// Always yields a usable type: an empty or unrecognised name falls back to type 15 with index 0.
void TMXTBeamBuilder::BeamTypeFromName(std::string_view name, std::int32_t& elementTypeID,
                                       TMXTCADEdoContainer& cadContainer, std::int32_t& typeIndex) {
  typeIndex = -1;
  if (!name.empty() && MatchBeamCode(base::Trim(name), elementTypeID, cadContainer, typeIndex))
    return;
  elementTypeID = 15;
  typeIndex = 0;
}

TRecordPtr TMXTBeamBuilder::FindOrCreateBeamType(std::int32_t floorID, std::int32_t elementTypeID,
                                                 zeb::IZEBModel& projectModel,
                                                 TMXTCADEdoContainer& cadContainer,
                                                 std::int32_t height, std::int32_t width,
                                                 std::string_view name, std::int32_t typeIndex) {
  // An index of -1 is normal for type 17 but incomplete for the others. In that case the name
  // decides the type as well as the index, so a type passed in without its index can be replaced.
  if (elementTypeID == -1 || (elementTypeID != 17 && typeIndex == -1))
    BeamTypeFromName(name, elementTypeID, cadContainer, typeIndex);
  MXTIdentifyCADCommon::TFindTypeRequest request;
  request.FloorID = floorID;
  request.ElementTypeID = elementTypeID;
  request.Name = std::string(name);
  request.Fields = MXTIdentifyCADCommon::BeamFieldList(elementTypeID, width, height, typeIndex);
  request.MatchFields = true;
  request.SearchUnnamedColumns = true;
  TElementRecords records;
  bool reused = false;
  if (!MXTIdentifyCADCommon::FindOrCreateElementType(projectModel, request, records, reused) ||
      !records[0])
    return nullptr;
  // Builds the list of size fields that at least one record has, joined by semicolons:
  // "SectionWidth;SectionHeight" when both exist. The inner break keeps a field from being listed
  // twice when several records have it.
  std::string addin;
  for (const char* field : {"SectionWidth", "SectionHeight"})
    for (const auto& record : records)
      if (record && record->HasField(field)) {
        addin += (addin.empty() ? "" : ";") + std::string(field);
        break;
      }
  for (const auto& record : records)
    if (record && record->HasField("AddinInfo")) {
      record->SetAsString("AddinInfo", addin);
      break;
    }
  // Runs after AddinInfo has been written, so a value for that field in the schema replaces the
  // list built above.
  if (width == 300 && height == 500)
    BeamApplySectionFieldDefaults(records, elementTypeID, cadContainer);
  // A reused type already matched the requested fields, so its geometry is left alone. Only a
  // newly created one gets sizes and index below.
  if (reused) return records[0];
  if (auto geo = records[1]) {
    // The index is stored under a different field name for type 47 than for type 15. Type 17 has
    // none to store.
    const char* indexField = elementTypeID == 47 ? "Type" : "Type1";
    if ((elementTypeID == 15 || elementTypeID == 47) && geo->HasField(indexField))
      geo->SetAsInteger(indexField, typeIndex);
    if (geo->HasField("SectionWidth")) geo->SetAsInteger("SectionWidth", width);
    if (geo->HasField("SectionHeight")) geo->SetAsInteger("SectionHeight", height);
    if ((elementTypeID == 15 || elementTypeID == 47) && geo->HasField("EndPtGradChangeHeight"))
      geo->SetAsInteger("EndPtGradChangeHeight", height);
  }
  // Comes last because the section is built from the sizes just written to the geometry row.
  MXTIdentifyCADCommon::ApplySectionSchema(projectModel, records[0]);
  return records[0];
}

// Draws a beam along the line with the type's stored section. The section is only read here, so it
// must have been built beforehand, as FindOrCreateBeamType does for new types. Returns null if the
// container has no object container or refuses the object.
TMXTElementDrawObj* TMXTBeamBuilder::CreateBeamEdo(const IMXTProjectModelState* displayStates,
                                                   const zeb::IZEBRecord& typeElement,
                                                   TMXTCADEdoContainer& cadContainer,
                                                   const geom::THVNCustomLine2d& line) {
  auto* container = cadContainer.GetEDOContainer();
  if (!container) return nullptr;
  const auto* section = MXTElementSectionBuilder::SectionOf(typeElement);
  auto shape = std::make_unique<TMXTLineShape>(section ? section->GetPolygon() : nullptr);
  // The shape gets its own copy, so the caller's line may change or go away afterwards.
  shape->SetLine(line.Clone());
  TMXTElementDrawObj* edo =
      container->AddNewEDO(typeElement.ID(), cadContainer.GetFloorID(), std::move(shape), nullptr);
  // The sublayer depends on the element type, which is asked of the finished object. Without
  // display states the show state is 0.
  if (edo)
    edo->SetShowState(displayStates ? displayStates->GetSubLayer(edo->GetElementTypeID()) : 0);
  return edo;
}

// ---- shared ----

namespace MXTIdentifyCADCommon {

// Second chance for an outline of shape kind 0: looks for a type whose unit has section type 3 and
// the same overall size, then repeats the search as shape kind 2. Only types 52 and 53 qualify,
// and their size fields have different names.
bool FindSameSizeType(zeb::IZEBModel& projectModel, const geom::THVNPolygon2d& border,
                      std::string_view name, bool useOptionHeight, std::string_view labelText,
                      TMXTCADEdoContainer& cadContainer, TRecordPtr& unitRecord,
                      TMXTComplexElemInfo& info, std::int32_t elementTypeID, std::int32_t floorID) {
  if (info.ShapeKind != 0 || (elementTypeID != 52 && elementTypeID != 53)) return false;
  auto table = projectModel.FindTable("Business", "Element");
  if (!table) return false;
  const char* heightField = elementTypeID == 52 ? "SectionHeight" : "Len";
  const char* widthField = elementTypeID == 52 ? "SectionWidth" : "Width";
  auto sameValue = [](const TRecordPtr& geo, const char* field, double value) {
    // The measured size is rounded to a whole number before comparing. A measured 799.6 becomes
    // 800 and equals a stored 800, while 799.4 becomes 799 and does not.
    return geo->HasField(field) && !geo->IsNull(field) &&
           std::abs(geo->GetAsFloat(field) - std::round(value)) <= kBuilderTolerance;
  };
  const TMXTCADIsolatedFDBuilder builder;
  for (const auto& type : BuilderPlainTypes(*table, floorID, elementTypeID)) {
    auto units = MXTModelDBUtils::GetUnitElements(type);
    if (!units || units->Count() == 0) continue;
    auto unit = units->Item(units->Count() - 1);
    auto geo = MXTModelDBUtils::GetElementGeoRecord(unit);
    if (!geo || BuilderSectionTypeOf(unit) != 3) continue;
    if (!sameValue(geo, heightField, info.Height) || !sameValue(geo, widthField, info.Width))
      continue;
    // Works on a copy so that a failed attempt leaves the caller's shape kind and section text
    // unchanged. Kind 2 is what BuilderKindFits pairs with section type 3.
    TMXTComplexElemInfo trial = info;
    trial.ShapeKind = 2;
    trial.SectionInfo =
        geo->HasField("SectionInfo") ? geo->GetAsString("SectionInfo") : std::string();
    TRecordPtr found;
    if (TMXTCADComplexElemBuilder::Build(builder, projectModel, border, useOptionHeight, labelText,
                                         cadContainer, found, trial, elementTypeID, floorID,
                                         name)) {
      unitRecord = found;
      info = trial;
      return true;
    }
  }
  return false;
}

// True for the name followed by a hyphen and a number without leading zeros: for "A1", "A1-2"
// fits, but "A1", "A10", "A1-0", "A1-02" and "A1-2b" do not. The base name is compared with case.
bool IsNumberedVariant(std::string_view name, std::string_view description) {
  static const std::regex kSuffix("^-[1-9][0-9]*$");
  if (description.size() <= name.size() || description.substr(0, name.size()) != name) return false;
  return std::regex_match(std::string(description.substr(name.size())), kSuffix);
}

// The search area is a square, not a circle: with distance 3 around (100, 200), an intersection at
// (102.9, 197.1) counts although it is about 4.1 away. On false the result is left untouched.
bool SnapToAxisIntersection(const geom::THVNVector2d& point, const TMXTAxisInts* intersections,
                            geom::THVNVector2d& result, double distance) {
  if (!intersections) return false;
  geom::THVNBox2d square;
  square.Add(geom::THVNVector2d{point.X - distance, point.Y - distance});
  square.Add(geom::THVNVector2d{point.X + distance, point.Y + distance});
  bool found = false;
  for (int i = 0; i < intersections->Count(); ++i) {
    const auto& candidate = intersections->GetItem(i).Point;
    if (!geom::THVNPositionFunc2d::IsPointInBox(candidate, square, kBuilderTolerance)) continue;
    // The last one in the list wins.
    result = candidate;
    found = true;
  }
  return found;
}

// Moves a drawn object to a matched position and returns the angle actually set, which differs
// from the given one when mirrored: a quarter turn becomes three quarters.
double LayOnMatch(TMXTElementDrawObj& edo, TMXTPointShape& shape, bool mirrored, double angle,
                  const geom::THVNPoint3d& at) {
  if (mirrored) {
    // Mirroring is done first, about the shape's current insertion point. The second point merely
    // gives the axis its vertical direction; its distance of 1000 has no other effect.
    const geom::THVNVector2d on = shape.GetInsertPoint2d();
    MXTEDOTransform::Mirror(edo, on, on + geom::THVNVector2d(0, 1000));
  }
  // The match mirrors the stored section about the vertical through its base point, a
  // mirrored point shape flips about its horizontal: the two differ by a half turn.
  const double turn = geom::Hvncommon2d::NormalAngle2PI_max2PI(
      mirrored ? angle + std::numbers::pi : angle, geom::kTolerance);
  // Point and angle are set inside one update bracket, so they are applied together.
  shape.BeginUpdate();
  shape.SetInsertPoint3d(at);
  shape.SetAngle(turn);
  shape.EndUpdate(&shape, nullptr);
  return turn;
}

// Returns true if the object passes validation. Otherwise the object is deleted, and the caller
// must not go on using it after false.
bool KeepIfValid(TMXTElementDrawObj& edo, TMXTEDOContainer& container) {
  auto row = edo.GetEDORecord();
  // The table comes from the object's own record and is null when it has none.
  const TMXTEDOCheckContext context{container.GetBoxTreeService().get(),
                                    row ? row->Table().get() : nullptr};
  if (MXTEDOValidation::Validate(edo, false, true, true, nullptr, context)) return true;
  edo.Delete(0);
  return false;
}

}  // namespace MXTIdentifyCADCommon

}  // namespace mxt
