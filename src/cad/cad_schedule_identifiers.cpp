/*
 * Turns door, window and column schedules found in a CAD drawing into element types of the project
 * model. FillFieldList guesses which table column holds which field, BeginCreate opens update
 * brackets on the model and makes the section builder, the creation methods read the rows and
 * write one type per floor, and EndCreate closes the brackets and reports the counts. The
 * destructors close whatever brackets an interrupted creation left open. Both schedules share the
 * helpers for keyword mapping, size parsing and writing to a type's records.
 */
#include "cad/cad_schedule_identifiers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_element_types.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_label_parsing.h"
#include "cad/cad_options.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "geom/plane_common.h"
#include "model/param/element_section_builder.h"

namespace mxt {

namespace {

// In metres, slightly more than the millimetre to which elevations are rounded, and used for every
// elevation comparison made through ScheduleCompare.
constexpr double kScheduleTolerance = 0.0010123456789;

// Field captions and the keywords that map a column to them, tried pass by pass.
constexpr const char* kHoleFieldCaptions[] = {"名称", "宽度*高度", "宽度",
                                              "高度", "离地高度",  "备注"};
constexpr int kHoleKeywordPasses = 4;
// One row per field, in the order of the captions, and one column per pass. An empty string means
// the field has no keyword in that pass, so width, height and remark are never found this way.
// Keywords are in capitals because cell texts are raised to capitals before the search.
constexpr const char* kHoleKeywords[6][kHoleKeywordPasses] = {
    {"M", "C", "D", ""}, {"*", "X", "×", ""}, {"", "", "", ""},
    {"", "", "", ""},    {"地", "", "", ""},  {"", "", "", ""}};
constexpr const char* kHoleKindCaptions[] = {"门", "窗", "门联窗", "墙洞"};
// Indexed by the row kind, in step with the captions above: a door is 4, a window 5, a door-window
// 6 and a wall opening 7. The counters and the property names chosen by kind depend on these
// numbers.
constexpr std::int32_t kHoleKindTypes[] = {4, 5, 6, 7};

// The order is that of the field constants, which index this array for the messages about a column
// that was not chosen.
constexpr const char* kColumnFieldCaptions[] = {"柱号",  "标高(m)", "b*h(圆柱直径D)(mm)",
                                                "b(mm)", "h(mm)",   "备注"};
// Full captions come in the first pass and looser signs later, so a column headed with the caption
// is preferred to one that merely holds a dash or a star. The two side columns have no keywords;
// FillFieldList looks for them by position.
constexpr int kColumnKeywordPasses = 5;
// The remark (field 5) is never mapped automatically.
constexpr const char* kColumnKeywords[5][kColumnKeywordPasses] = {{"柱号", "Z", "柱", "", ""},
                                                                  {"标高", "~", "-", "", ""},
                                                                  {"直径", "*", "X", "×", ""},
                                                                  {"", "", "", "", ""},
                                                                  {"", "", "", "", ""}};
constexpr std::int32_t kColumnTypeID = 25;
constexpr char kFoundationText[] = "基础";

int ScheduleCompare(double a, double b) {
  return geom::Hvncommon2d::CompareValue(a, b, kScheduleTolerance);
}

// Only the plain space is dropped; tabs and full-width spaces stay in the text.
std::string ScheduleNoSpaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// A column is numeric when one of its cells, spaces removed, is an integer.
std::vector<bool> ScheduleNumericColumns(TMXTCADTableIdentifier& table, int columns) {
  // The count is held at zero or above because a negative one converted to an unsigned size would
  // ask for an enormous vector.
  std::vector<bool> numeric(static_cast<std::size_t>(std::max(columns, 0)), false);
  for (int j = 0; j < columns; ++j)
    for (int m = 0; m < table.GetRowCount() && !numeric[j]; ++m)
      numeric[j] = base::IsInteger(base::Trim(ScheduleNoSpaces(table.GetCellText(m, j))));
  return numeric;
}

// The keyword passes of the automatic mapping: per column, pass after pass, every field whose
// keyword of that pass occurs in a cell and that no column holds yet is given to the column;
// the column keeps the last one, and a pass that gave it a field ends its passes.
template <std::size_t Fields, std::size_t Passes>
void ScheduleMapByKeywords(TMXTCADTableIdentifier& table,
                           const char* const (&keywords)[Fields][Passes],
                           std::vector<int>& fieldColumns, std::vector<int>& mapping) {
  const int columns = table.GetColumnCount();
  for (int j = 0; j < columns && j < static_cast<int>(mapping.size()); ++j) {
    for (std::size_t k = 0; k < Passes; ++k) {
      bool given = false;
      // One pass can hit several fields in the same column. If its cells hold both "M" and "*",
      // the name and the size are both recorded for column j in fieldColumns, while mapping keeps
      // the size, which comes later.
      for (std::size_t l = 0; l < Fields; ++l) {
        const std::string keyword = keywords[l][k];
        if (keyword.empty()) continue;
        for (int m = 0; m < table.GetRowCount(); ++m) {
          // A field that already has a column is not searched again, so the leftmost column wins
          // within the passes it reaches. The same test ends the row loop right after a hit.
          if (fieldColumns[l] != -1) break;
          // Spaces go and letters are raised, so "900 x 2100" is searched as "900X2100" and meets
          // the keyword "X".
          const std::string text = base::UpperCase(ScheduleNoSpaces(table.GetCellText(m, j)));
          if (text.find(keyword) == std::string::npos) continue;
          mapping[static_cast<std::size_t>(j)] = static_cast<int>(l);
          fieldColumns[l] = j;
          given = true;
        }
      }
      if (given) break;
    }
  }
}

// Answers -1 when no column has the field; if several have it, the rightmost one counts.
int ScheduleLastColumnOf(const std::vector<int>& mapping, int columns, int field) {
  int found = -1;
  for (int j = 0; j < columns && j < static_cast<int>(mapping.size()); ++j)
    if (mapping[static_cast<std::size_t>(j)] == field) found = j;
  return found;
}

// The two numbers of a size, tried with each separator in turn; without a pair, the numbers
// the last attempt left.
bool ScheduleSizePair(const std::string& text, int& first, int& second) {
  for (const char* separator : {"x", "X", "*", "×"})
    if (MXTIdentifyCADTable::ParseSizePair(text, separator, first, second)) return true;
  return false;
}

// A field of a new type goes to the first of its property rows that has it; a field no row
// of this kind stores is left out.
void ScheduleSetInteger(const TElementRecords& records, const std::string& field,
                        std::int32_t value) {
  // Index 0 is passed over: it is the element's own row, which holds the remark and is the one
  // deleted when a creation fails. The property rows follow it.
  for (std::size_t i = 1; i < records.size(); ++i)
    if (records[i] && records[i]->HasField(field)) {
      records[i]->SetAsInteger(field, value);
      return;
    }
}

void ScheduleSetText(const TElementRecords& records, const std::string& field,
                     const std::string& value) {
  for (std::size_t i = 1; i < records.size(); ++i)
    if (records[i] && records[i]->HasField(field)) {
      records[i]->SetAsString(field, value);
      return;
    }
}

std::int32_t ScheduleGetInteger(const TElementRecords& records, const std::string& field) {
  // A field that no property row has reads as 0, the same as a stored zero.
  for (std::size_t i = 1; i < records.size(); ++i)
    if (records[i] && records[i]->HasField(field)) return records[i]->GetAsInteger(field);
  return 0;
}

void ScheduleSetRemark(const TElementRecords& records, const std::string& remark) {
  if (!records.empty() && records[0] && records[0]->HasField("Remark"))
    records[0]->SetAsString("Remark", remark);
}

std::shared_ptr<zeb::IZEBTable> ScheduleSectionSchema(const std::shared_ptr<zeb::IZEBModel>& sys) {
  return sys ? sys->FindTable("ElementSectionFieldSchema") : nullptr;
}

std::string ScheduleField(const TRecordPtr& record, const char* field) {
  return record && record->HasField(field) ? record->GetAsString(field) : std::string();
}

// A null record, an absent field and a null value all read as 0, so a floor without an elevation
// counts as lying at 0.
double ScheduleFloat(const TRecordPtr& record, const char* field) {
  return record && record->HasField(field) && !record->IsNull(field) ? record->GetAsFloat(field)
                                                                     : 0.0;
}

// Whether the record is a type of the element type on the floor with that name (letter case
// ignored, as the type look-up compares names).
bool ScheduleIsNamedType(zeb::IZEBRecord& row, std::int32_t typeID, std::int32_t floorID,
                         const std::string& name) {
  return row.GetAsInteger("ElementTypeID") == typeID && row.GetAsInteger("FloorID") == floorID &&
         base::SameText(row.GetAsString("Description"), name);
}

// A model bracket of the creation that is closed, never cancelled, also when an exception
// ends the loop it brackets.
class TScheduleRowLoop {
 public:
  // The bracket is opened on construction and closed on destruction, so every way out of the
  // creation loop ends the update.
  explicit TScheduleRowLoop(std::shared_ptr<zeb::IZEBModel> model) : FModel(std::move(model)) {
    if (FModel) FModel->BeginUpdate();
  }
  ~TScheduleRowLoop() {
    if (!FModel) return;
    // An exception leaving a destructor would end the program, so a failing EndUpdate is swallowed
    // here.
    try {
      FModel->EndUpdate();
    } catch (...) {
    }
  }
  // A copy would close the same bracket a second time.
  TScheduleRowLoop(const TScheduleRowLoop&) = delete;
  TScheduleRowLoop& operator=(const TScheduleRowLoop&) = delete;

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
};

// The counter rises after each successful BeginUpdate, so if the second one throws, only the first
// is closed later.
void ScheduleOpenBrackets(const std::shared_ptr<zeb::IZEBModel>& model, int& open) {
  if (!model) return;
  // The outer change bracket, then the inner one.
  model->BeginUpdate();
  ++open;
  model->BeginUpdate();
  ++open;
}

// Runs the counter down to zero, so a second call, such as the destructor's after EndCreate, does
// nothing. Without a model only the counter is reset.
void ScheduleCloseBrackets(const std::shared_ptr<zeb::IZEBModel>& model, int& open) {
  for (; open > 0; --open)
    if (model) model->EndUpdate();
}

}  // namespace

// ==== the door and window schedule ====

TMXTCADHoleTableIdentifier::~TMXTCADHoleTableIdentifier() {
  // A creation ended by an exception keeps what it made; its brackets still close.
  try {
    CloseBrackets();
  } catch (...) {
  }
}

void TMXTCADHoleTableIdentifier::CloseBrackets() {
  ScheduleCloseBrackets(GetProjectModel(), FOpenBrackets);
}

std::int32_t TMXTCADHoleTableIdentifier::ElementTypeOfKind(int rowKind) {
  // The answer 0 for a kind outside the table makes CreateRow skip the row.
  return rowKind >= 0 && rowKind < rkKindCount ? kHoleKindTypes[rowKind] : 0;
}

std::int32_t TMXTCADHoleTableIdentifier::IntOption(const std::string& name) const {
  TMXTCADOptions* options = FEdoContainer ? FEdoContainer->GetOptions() : nullptr;
  return options ? options->GetIntOption(name) : 0;
}

// True when the text contains one of the option's codes anywhere, letter case ignored. Without a
// container or options no code matches, and FillTypeList then leaves every row an opening.
bool TMXTCADHoleTableIdentifier::MatchesCodeOption(const std::string& text,
                                                   const std::string& optionName) const {
  TMXTCADOptions* options = FEdoContainer ? FEdoContainer->GetOptions() : nullptr;
  if (!options) return false;
  const std::string lower = base::LowerCase(text);
  // Empty codes must be passed over, since an empty string is found in every text.
  for (const std::string& code : options->GetCodeList(optionName))
    if (!code.empty() && lower.find(base::LowerCase(code)) != std::string::npos) return true;
  return false;
}

std::string TMXTCADHoleTableIdentifier::FieldText(int row, int field) {
  // A field beyond the list or without a column gives an empty text, which the callers treat like
  // an empty cell.
  const int col = field < static_cast<int>(FieldColumns.size()) ? FieldColumns[field] : -1;
  return col < 0 ? std::string() : base::Trim(GetCellText(row, col));
}

void TMXTCADHoleTableIdentifier::GetMappingCaption(std::string& caption) {
  caption = base::Format(kMappingCaptionFormat, {"门窗"});
}

void TMXTCADHoleTableIdentifier::FillFieldList(std::vector<std::string>& fields,
                                               std::vector<int>& mapping) {
  fields.assign(std::begin(kHoleFieldCaptions), std::end(kHoleFieldCaptions));
  // All fields start without a column, so nothing from an earlier table remains when the keywords
  // are tried.
  FieldColumns.assign(fFieldCount, -1);
  const int columns = GetColumnCount();
  const std::vector<bool> numeric = ScheduleNumericColumns(*this, columns);
  ScheduleMapByKeywords(*this, kHoleKeywords, FieldColumns, mapping);
  if (ScheduleLastColumnOf(mapping, columns, fSize) != -1) return;
  // Without a size column two neighbouring numeric columns are the width and the height.
  for (int j = 1; j < columns && j < static_cast<int>(mapping.size()); ++j) {
    // Both columns must still be free, so a numeric column already taken by a keyword is not
    // reused. The first such pair from the left is used: in a table of name, 900 and 2100, the
    // second column becomes the width and the third the height.
    if (numeric[j - 1] && numeric[j] && mapping[j - 1] == -1 && mapping[j] == -1) {
      mapping[j - 1] = fWidth;
      mapping[j] = fHeight;
      return;
    }
  }
}

void TMXTCADHoleTableIdentifier::FillTypeList(std::vector<std::string>& types) {
  types.assign(std::begin(kHoleKindCaptions), std::end(kHoleKindCaptions));
  const int rows = GetCellRowCount();
  // Rows in which no code is found remain openings. The list is sized by the cell rows while
  // creation walks GetRowCount, which is why the later methods check a row against its size.
  RowTypes.assign(static_cast<std::size_t>(std::max(rows, 0)), rkOpening);
  const int columns = GetColumnCount();
  for (int i = 0; i < rows; ++i)
    // A code further left wins; in one cell a door-window code wins over a window's, and a
    // window's over a door's.
    for (int col = columns - 1; col >= 0; --col) {
      // The wider code has to be tested first. If the door-window code were "MC" and the door code
      // "M", the text "MC1" would contain both.
      const std::string text = GetCellText(i, col);
      if (MatchesCodeOption(text, "CADDoorWinCode"))
        RowTypes[i] = rkDoorWin;
      else if (MatchesCodeOption(text, "CADWindowCode"))
        RowTypes[i] = rkWindow;
      else if (MatchesCodeOption(text, "CADDoorCode"))
        RowTypes[i] = rkDoor;
    }
}

void TMXTCADHoleTableIdentifier::BeginCreate() {
  // The counts start again for each creation, as EndCreate reports them as the result of this one.
  DoorCount = WindowCount = DoorWinCount = OpeningCount = 0;
  SectionBuilder =
      std::make_unique<TMXTElementSectionBuilder>(ScheduleSectionSchema(GetSysModel()));
  // The brackets stay open across all rows and are closed by EndCreate or, failing that, by the
  // destructor.
  ScheduleOpenBrackets(GetProjectModel(), FOpenBrackets);
}

void TMXTCADHoleTableIdentifier::CreateAllElements() {
  bool sameName = false;
  // The question is put once for the whole table, and only if some row clashes. Any answer but yes
  // leaves sameName false, which CreateRow passes on as MatchFields.
  if (HasSameNameElement()) sameName = base::ConfirmDlg(kMsgSameNameOpenings) == base::kMrYes;
  for (int r = 0; r < GetRowCount(); ++r) CreateRow(r, sameName);
}

bool TMXTCADHoleTableIdentifier::HasSameNameElement() {
  auto model = GetProjectModel();
  auto floors = model ? model->FindTable("Business", "Floor") : nullptr;
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  if (!floors || !elements) return false;
  for (int i = 0; i < GetRowCount(); ++i) {
    if (GetTextRow(i).size() < 3) continue;
    const std::string name = FieldText(i, fName);
    // A row without a name creates nothing, so it cannot clash.
    if (name.empty() || i >= static_cast<int>(RowTypes.size())) continue;
    const std::int32_t kind = ElementTypeOfKind(RowTypes[i]);
    std::vector<std::int32_t> ids;
    // A row without an entry in RowFloors gets no floor IDs and so cannot clash; CreateRow creates
    // nothing for it either.
    if (i < static_cast<int>(RowFloors.size()))
      MXTIdentifyCADCommon::ParseCodeGroups(RowFloors[i], *floors, elements.get(), ids);
    for (std::int32_t floorID : ids) {
      auto found = elements->Select(
          [&](zeb::IZEBRecord& row) { return ScheduleIsNamedType(row, kind, floorID, name); });
      // One clash is enough to ask the question, so the search ends here.
      if (found && found->Count() > 0) return true;
    }
  }
  return false;
}

// Fills two parallel lists, so each name needs its value at the same index. For a door-window with
// height and remark columns the names are width, height, door height, window height and remark,
// and the values are the two sizes, the height text twice and the remark.
void TMXTCADHoleTableIdentifier::BuildOpeningProperties(std::int32_t kind, int width, int height,
                                                        int row, std::vector<std::string>& names,
                                                        std::vector<std::string>& values) {
  const bool remarkMapped = FieldColumns.size() > fRemark && FieldColumns[fRemark] != -1;
  const bool aboveMapped = FieldColumns.size() > fAboveFloor && FieldColumns[fAboveFloor] != -1;
  names = {"OpeningWidth", "OpeningHeight"};
  values = {std::to_string(width), std::to_string(height)};
  if (kind == 6) {
    names.push_back("DoorAboveFloorHeight");
    names.push_back("WinAboveFloorHeight");
  } else {
    names.push_back("AboveFloorHeight");
  }
  if (remarkMapped) names.push_back("Remark");
  // A mapped height column is used as it stands, even when the cell is empty. Only without such a
  // column do the drawing's options supply the heights, by kind.
  if (aboveMapped) {
    const std::string above = FieldText(row, fAboveFloor);
    values.push_back(above);
    if (kind == 6) values.push_back(above);
  } else if (kind == 4) {
    values.push_back(std::to_string(IntOption("CADDoorAboveFloorHeight")));
  } else if (kind == 5) {
    values.push_back(std::to_string(IntOption("CADWinAboveFloorHeight")));
  } else if (kind == 6) {
    values.push_back(std::to_string(IntOption("CADDoorAboveFloorHeight")));
    values.push_back(std::to_string(IntOption("CADWinAboveFloorHeight")));
  } else {
    values.push_back(std::to_string(IntOption("CADOpeningAboveFloorHeight")));
  }
  if (remarkMapped) values.push_back(ScheduleNoSpaces(FieldText(row, fRemark)));
}

void TMXTCADHoleTableIdentifier::WriteOpeningProperties(const TElementRecords& records,
                                                        std::int32_t kind, int width, int height,
                                                        int row) {
  const bool aboveMapped = FieldColumns.size() > fAboveFloor && FieldColumns[fAboveFloor] != -1;
  // A cell that is no integer counts as 0. The options are asked only when no height column is
  // mapped, not when the cell cannot be read.
  const std::int32_t above = aboveMapped ? base::StrToIntDef(FieldText(row, fAboveFloor), 0) : 0;
  auto aboveOr = [&](const char* option) { return aboveMapped ? above : IntOption(option); };
  if (kind == 6) {
    ScheduleSetInteger(records, "DoorAboveFloorHeight", aboveOr("CADDoorAboveFloorHeight"));
    ScheduleSetInteger(records, "WinAboveFloorHeight", aboveOr("CADWinAboveFloorHeight"));
    // The window part is never wider than the opening: widen the opening first when needed.
    const int half = width / 2;
    // For a width of 1800 the window part is 900. A type whose opening is still 1500 wide takes it
    // at once; one that is 800 wide is first widened to 1800.
    if (half < ScheduleGetInteger(records, "OpeningWidth")) {
      ScheduleSetInteger(records, "WinWidth", half);
    } else {
      ScheduleSetInteger(records, "OpeningWidth", width);
      ScheduleSetInteger(records, "WinWidth", half);
    }
  } else {
    const char* option = kind == 4   ? "CADDoorAboveFloorHeight"
                         : kind == 5 ? "CADWinAboveFloorHeight"
                                     : "CADOpeningAboveFloorHeight";
    ScheduleSetInteger(records, "AboveFloorHeight", aboveOr(option));
  }
  if (FieldColumns.size() > fRemark && FieldColumns[fRemark] != -1)
    ScheduleSetRemark(records, ScheduleNoSpaces(FieldText(row, fRemark)));
  // Written for every kind, so a door-window that skipped the widening above also ends with the
  // schedule's width.
  ScheduleSetInteger(records, "OpeningWidth", width);
  ScheduleSetInteger(records, "OpeningHeight", height);
  // Comes last so that the sizes are already in the records when the section is built.
  if (SectionBuilder) SectionBuilder->BuildSection(records[0]);
}

void TMXTCADHoleTableIdentifier::CreateRow(int row, bool sameName) {
  // Rows with fewer than two texts are passed over, as they cannot hold both a name and a size.
  if (row < 0 || row >= GetRowCount() || GetTextRow(row).size() < 2) return;
  const std::string name = FieldText(row, fName);
  if (name.empty() || row >= static_cast<int>(RowTypes.size())) return;
  const std::int32_t kind = ElementTypeOfKind(RowTypes[row]);
  if (kind == 0) return;
  auto model = GetProjectModel();
  auto floors = model ? model->FindTable("Business", "Floor") : nullptr;
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  if (!floors || !elements) return;

  int width = 0, height = 0;
  if (FieldColumns.size() > fSize && FieldColumns[fSize] != -1) {
    const std::string cell = GetCellText(row, FieldColumns[fSize]);
    // A cell that is a pair of sums ("900+100*2100") is read whole: picking the first size
    // out of it would take 100 for the width.
    if (!ScheduleSizePair(cell, width, height) || width <= 0 || height <= 0) {
      // If the cell is no plain pair, the normalised text is tried, or the cell itself when
      // normalising gives nothing. The outcome is not tested here: the checks on width and height
      // below decide whether the row is used.
      std::string size = MXTIdentifyCADCommon::NormalizeSizeText(cell);
      if (size.empty()) size = cell;
      ScheduleSizePair(size, width, height);
    }
  }
  // Reached without a size column, or when that column gave no width. The separate width and
  // height columns are then read, and a cell that is no integer counts as 0.
  if (width == 0) {
    width = base::StrToIntDef(FieldText(row, fWidth), 0);
    height = base::StrToIntDef(FieldText(row, fHeight), 0);
  }
  // Header rows hold captions, not sizes, and end here.
  if (width <= 0 || height <= 0) return;

  std::vector<std::int32_t> floorIDs;
  if (row < static_cast<int>(RowFloors.size()))
    MXTIdentifyCADCommon::ParseCodeGroups(RowFloors[row], *floors, elements.get(), floorIDs);
  // One type is made per floor, so a row that applies to three floors can create three types with
  // the same name.
  for (std::int32_t floorID : floorIDs) {
    MXTIdentifyCADCommon::TFindTypeRequest request;
    request.FloorID = floorID;
    request.ElementTypeID = kind;
    request.Name = name;
    // The request carries the values of the schedule for the comparison with types already there;
    // WriteOpeningProperties puts them into a new type afterwards.
    BuildOpeningProperties(kind, width, height, row, request.Fields.Names, request.Fields.Values);
    request.MatchFields = sameName;
    request.SearchUnnamedColumns = true;
    TElementRecords records;
    bool reused = false;
    // A reused type is neither written nor counted, so the types already in the project keep their
    // values and the report covers new ones only.
    if (!MXTIdentifyCADCommon::FindOrCreateElementType(*model, request, records, reused) ||
        reused || records.empty() || !records[0])
      continue;
    try {
      WriteOpeningProperties(records, kind, width, height, row);
    } catch (const std::exception&) {
      // Half a type is no type: it goes, and so do the row's remaining floors.
      records[0]->Delete();
      return;
    }
    // Counted only after the properties were written, so a type that was deleted again is not in
    // the report.
    switch (kind) {
      case 4:
        ++DoorCount;
        break;
      case 5:
        ++WindowCount;
        break;
      case 6:
        ++DoorWinCount;
        break;
      default:
        ++OpeningCount;
        break;
    }
  }
}

void TMXTCADHoleTableIdentifier::EndCreate() {
  // The brackets close before the prompt opens, so the model is not held in an update while the
  // user reads it.
  CloseBrackets();
  SectionBuilder.reset();
  std::string message;
  if (DoorCount > 0 || WindowCount > 0 || DoorWinCount > 0 || OpeningCount > 0) {
    message = kMsgTableIdentified;
    const std::pair<int, const char*> lines[] = {{DoorCount, "门构件 —— %d"},
                                                 {WindowCount, "窗构件 —— %d"},
                                                 {DoorWinCount, "门联窗构件 —— %d"},
                                                 {OpeningCount, "墙洞构件 —— %d"}};
    // A kind without new types gets no line: with 3 doors and 2 wall openings the message has two
    // lines after its heading.
    for (const auto& [count, format] : lines)
      if (count > 0) message += "\n\r" + base::Format(format, {count});
  } else {
    message = kMsgTableNothingFound;
  }
  SetResultMessage(message);
  base::ShowPrompt(GetResultMessage());
}

// ==== the column schedule ====

TMXTCADColumnTableIdentifier::~TMXTCADColumnTableIdentifier() {
  try {
    // Exceptions are held back here for the same reason as in the other schedule: none may leave a
    // destructor.
    CloseBrackets();
  } catch (...) {
  }
}

void TMXTCADColumnTableIdentifier::CloseBrackets() {
  ScheduleCloseBrackets(GetProjectModel(), FOpenBrackets);
}

void TMXTCADColumnTableIdentifier::GetMappingCaption(std::string& caption) {
  caption = base::Format(kMappingCaptionFormat, {"柱"});
}

void TMXTCADColumnTableIdentifier::FillFieldList(std::vector<std::string>& fields,
                                                 std::vector<int>& mapping) {
  fields.assign(std::begin(kColumnFieldCaptions), std::end(kColumnFieldCaptions));
  FieldColumns.assign(fFieldCount, -1);
  const int columns = GetColumnCount();
  const std::vector<bool> numeric = ScheduleNumericColumns(*this, columns);
  ScheduleMapByKeywords(*this, kColumnKeywords, FieldColumns, mapping);
  const int elevation = ScheduleLastColumnOf(mapping, columns, fElevation);
  const int section = ScheduleLastColumnOf(mapping, columns, fSection);
  // The guess by position needs an elevation column to start from, and it is not made when a
  // keyword already found the section.
  if (elevation == -1 || section != -1) return;
  // Numbers right of the elevation are the section: b and h, or a diameter.
  const auto size = static_cast<int>(mapping.size());
  // With the elevation in the second of four columns and numbers in both that follow, these become
  // b and h. If only the third is numeric it becomes the section, whose cells CreateColumnTypes
  // reads as diameters when they hold no star.
  if (elevation + 2 < columns && elevation + 2 < size && numeric[elevation + 1] &&
      numeric[elevation + 2]) {
    mapping[elevation + 1] = fB;
    mapping[elevation + 2] = fH;
  } else if (elevation + 1 < columns && elevation + 1 < size && numeric[elevation + 1]) {
    mapping[elevation + 1] = fSection;
  }
}

void TMXTCADColumnTableIdentifier::BeginCreate() {
  // Stays -1 until CreateColumnTypes sets it to 0, so EndCreate can tell a creation that never
  // started, for which it shows no prompt, from one that found nothing.
  ColumnCount = -1;
  FSameNameAsked = false;
  FSameNameAnswer = false;
  SectionBuilder =
      std::make_unique<TMXTElementSectionBuilder>(ScheduleSectionSchema(GetSysModel()));
  // IsCreated looks here to tell this run's types from those that were there before. Without
  // clearing, types of an earlier run would not raise the question about equal names.
  CreatedTypes.clear();
  ScheduleOpenBrackets(GetProjectModel(), FOpenBrackets);
}

void TMXTCADColumnTableIdentifier::EndCreate() {
  SectionBuilder.reset();
  CloseBrackets();
  const std::string message = ColumnCount > 0 ? base::Format(kMsgColumnsIdentified, {ColumnCount})
                                              : std::string(kMsgTableNothingFound);
  SetResultMessage(message);
  if (ColumnCount >= 0) base::ShowPrompt(GetResultMessage());
}

bool TMXTCADColumnTableIdentifier::AskSameName() {
  // DlgConfirm answers true when the user declined.
  return !base::DlgConfirm(kMsgSameNameColumns);
}

// Answers true only for a range with bottom below top. If a part is no number, bottom and top are
// left untouched; if the range is empty or reversed, they are set although the answer is false.
bool TMXTCADColumnTableIdentifier::ParseElevationRange(const std::string& text, double& bottom,
                                                       double& top) {
  std::string t = base::Trim(text);
  t = base::StringReplace(t, "～", "-", true, false);
  t = base::StringReplace(t, "~", "-", true, false);
  // The number of dashes tells which one separates. "3.6-7.2" has one; "-0.05-3.87" has two and
  // "-3.6--0.05" three, and in both the second dash splits. None, or more than three, is no range.
  const std::size_t dashes = base::Occurs('-', t);
  std::size_t at = std::string::npos;
  if (dashes == 1)
    at = t.find('-');
  else if (dashes == 2 || dashes == 3)
    at = t.find('-', t.find('-') + 1);
  if (at == std::string::npos) return false;
  double low = 0, high = 0;
  if (!base::TryStrToFloat(base::Trim(t.substr(0, at)), low) ||
      !base::TryStrToFloat(base::Trim(t.substr(at + 1)), high))
    return false;
  // Elevations are metres to the millimetre.
  bottom = std::round(low * 1000.0) / 1000.0;
  top = std::round(high * 1000.0) / 1000.0;
  return bottom < top;
}

void TMXTCADColumnTableIdentifier::GetFoundationElevationText(std::string& text) {
  text.clear();
  auto model = GetProjectModel();
  auto floors = model ? model->FindTable("Business", "Floor") : nullptr;
  if (!floors) return;
  const int region = GetRegionElementID();
  for (int i = 0; i < floors->Count(); ++i) {
    TRecordPtr floor = floors->Item(i);
    // The floor with the code "0" stands for the foundation. The text stays empty when no such
    // floor is found.
    if (ScheduleField(floor, "Code") != "0") continue;
    // Region -1 means no restriction. With a region set, a floor that has no RegionID field is
    // left out.
    if (region != -1 && (!floor->HasField("RegionID") || floor->GetAsInteger("RegionID") != region))
      continue;
    text = base::FloatToStr(ScheduleFloat(floor, "StructuralElevation"));
    return;
  }
}

bool TMXTCADColumnTableIdentifier::ParseRowElevation(int row, int col, double& bottom,
                                                     double& top) {
  std::string foundation;
  GetFoundationElevationText(foundation);
  // The word for the foundation is replaced by its elevation before parsing: with a foundation at
  // -1.2, "基础~3.6" becomes "-1.2~3.6" and then the range from -1.2 to 3.6. Without a foundation
  // floor nothing stands before the dash and the range is refused.
  const std::string text =
      base::StringReplace(GetCellText(row, col), kFoundationText, foundation, true, false);
  return ParseElevationRange(text, bottom, top);
}

void TMXTCADColumnTableIdentifier::GetNameCell(int row, int col, std::string& name, bool lookUp) {
  // With lookUp an empty cell takes the nearest name above it, as in schedules that write a name
  // only in the first row of its group.
  name = base::Trim(GetCellText(row, col));
  for (int r = row - 1; name.empty() && lookUp && r >= 0; --r)
    name = base::Trim(GetCellText(r, col));
}

// Tells whether the walk leaves the group of the current name after this row. For names KZ1,
// empty, KZ2 going down, the second row ends the group of KZ1. Going up, the third row ends KZ2,
// the empty row ends nothing and the first row ends KZ1.
bool TMXTCADColumnTableIdentifier::IsNameGroupEnd(int row, int col, bool descending) {
  const std::string text = base::Trim(GetCellText(row, col));
  if (descending) {
    if (row == 0) return true;
    return !text.empty() && !base::SameText(text, base::Trim(GetCellText(row - 1, col)));
  }
  if (row == GetRowCount() - 1) return true;
  const std::string next = base::Trim(GetCellText(row + 1, col));
  return !next.empty() && !base::SameText(next, text);
}

// Judges the order of the table from its first group of rows that share a name. Later groups are
// not looked at, so one order is taken for the whole table.
bool TMXTCADColumnTableIdentifier::DetectDescending() {
  const int nameCol = FindColumnOfField(fName);
  const int elevationCol = FindColumnOfField(fElevation);
  std::vector<int> run;
  for (int i = 0; i + 1 < GetRowCount(); ++i) {
    const std::string a1 = base::Trim(GetCellText(i, elevationCol));
    const std::string a2 = base::Trim(GetCellText(i + 1, elevationCol));
    const std::string n1 = base::Trim(GetCellText(i, nameCol));
    const std::string n2 = base::Trim(GetCellText(i + 1, nameCol));
    if (run.empty()) {
      // A group starts where two neighbouring rows both have an elevation, the upper one has a
      // name and the lower one repeats it or leaves it empty.
      if (!a1.empty() && !a2.empty() && !n1.empty() && (n2.empty() || base::SameText(n2, n1)))
        run = {i, i + 1};
      continue;
    }
    // A row without elevation or with a new name ends the group, since elevations of different
    // columns say nothing about the order.
    if (a1.empty() || a2.empty() || (!n2.empty() && !base::SameText(n2, n1))) break;
    run.push_back(i + 1);
  }
  // The first neighbouring pair that can be read decides. "3.6-7.2" above "0-3.6" compares 3.6
  // with 0, so the table descends and is walked from its last row. Without a readable pair it
  // counts as ascending.
  for (std::size_t k = 0; k + 1 < run.size(); ++k) {
    double bottomA = 0, topA = 0, bottomB = 0, topB = 0;
    if (ParseRowElevation(run[k], elevationCol, bottomA, topA) &&
        ParseRowElevation(run[k + 1], elevationCol, bottomB, topB))
      return ScheduleCompare(bottomA, bottomB) > 0;
  }
  return false;
}

TRecordPtr TMXTCADColumnTableIdentifier::FindColumnType(const std::string& name,
                                                        std::int32_t floorID) {
  auto model = GetProjectModel();
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  if (!elements) return nullptr;
  auto found = elements->Select(
      [&](zeb::IZEBRecord& row) { return ScheduleIsNamedType(row, kColumnTypeID, floorID, name); });
  return found && found->Count() > 0 ? found->Item(0) : nullptr;
}

std::string TMXTCADColumnTableIdentifier::GetTopCode(double top) {
  auto model = GetProjectModel();
  auto floors = model ? model->FindTable("Business", "Floor") : nullptr;
  if (!floors) return {};
  const int region = GetRegionElementID();
  TRecordPtr holding, highest;
  for (int i = 0; i < floors->Count(); ++i) {
    TRecordPtr floor = floors->Item(i);
    if (region != -1 && (!floor->HasField("RegionID") || floor->GetAsInteger("RegionID") != region))
      continue;
    const double fb = ScheduleFloat(floor, "StructuralElevation");
    const double ft = fb + ScheduleFloat(floor, "Height");
    if (!highest || fb > ScheduleFloat(highest, "StructuralElevation")) highest = floor;
    // Both ends count, so a top on a storey line belongs to the storey above it.
    if (ScheduleCompare(top, fb) >= 0 && ScheduleCompare(top, ft) <= 0 &&
        (!holding || fb > ScheduleFloat(holding, "StructuralElevation")))
      holding = floor;
  }
  return ScheduleField(holding ? holding : highest, "Code");
}

bool TMXTCADColumnTableIdentifier::IsCreated(const TRecordPtr& record) const {
  // Compares IDs and not pointers, so it does not matter whether two look-ups give the same record
  // object.
  return std::any_of(CreatedTypes.begin(), CreatedTypes.end(),
                     [&](const TRecordPtr& r) { return r && record && r->ID() == record->ID(); });
}

void TMXTCADColumnTableIdentifier::CreateForName(const std::string& name,
                                                 const std::string& elevationText,
                                                 const std::string& remark,
                                                 const std::vector<std::string>& names,
                                                 const std::vector<std::string>& values) {
  double bottom = 0, top = 0;
  if (!ParseElevationRange(elevationText, bottom, top) || ScheduleCompare(top, bottom) < 0) return;
  auto model = GetProjectModel();
  auto floors = model ? model->FindTable("Business", "Floor") : nullptr;
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  if (!floors || !elements) return;
  const int region = GetRegionElementID();
  const std::string topCode = GetTopCode(top);
  for (int i = 0; i < floors->Count(); ++i) {
    TRecordPtr floor = floors->Item(i);
    if (region != -1 && (!floor->HasField("RegionID") || floor->GetAsInteger("RegionID") != region))
      continue;
    const double fb = ScheduleFloat(floor, "StructuralElevation");
    const double ft = fb + ScheduleFloat(floor, "Height");
    // The column must really reach into the storey; touching its limit is not enough. A column
    // from 0 to 7.2 gets types on the storeys 0 to 3.6 and 3.6 to 7.2, but none on the one that
    // begins at 7.2.
    if (!(ScheduleCompare(top, fb) > 0 && ScheduleCompare(bottom, ft) < 0)) continue;
    const std::string code = ScheduleField(floor, "Code");
    // A number is written only where the column starts inside the storey or on the foundation
    // floor; otherwise the text for the floor's own bottom is used. For a column from 1.2 to 7.2
    // the storey 0 to 3.6 gets 1.2, and the next one the floor text.
    const std::string bottomText = ScheduleCompare(bottom, fb) > 0 || code == "0"
                                       ? base::FloatToStr(bottom)
                                       : std::string(kFloorBottomElevation);
    // The top works alike, but the storey named by topCode gets the number too. A column ending at
    // 7.2 gets "7.2" on the storey 3.6 to 7.2 if that is the highest, and the text for the floor's
    // top if another storey begins at 7.2.
    const std::string topText = ScheduleCompare(top, ft) < 0 || code == topCode
                                    ? base::FloatToStr(top)
                                    : std::string(kFloorTopElevation);
    const std::int32_t floorID = floor->ID();
    TRecordPtr existing = FindColumnType(name, floorID);
    // The user is asked at most once per creation, and not about types this run made itself; the
    // answer then holds for all later rows.
    if (existing && !IsCreated(existing) && !FSameNameAsked) {
      FSameNameAsked = true;
      FSameNameAnswer = AskSameName();
    }

    MXTIdentifyCADCommon::TFindTypeRequest request;
    request.FloorID = floorID;
    request.ElementTypeID = kColumnTypeID;
    request.Name = name;
    // The two elevations are added to the properties read from the row, in the same order in both
    // lists, so they take part in the comparison as well.
    request.Fields.Names = names;
    request.Fields.Names.push_back("BottomElev");
    request.Fields.Names.push_back("TopElev");
    request.Fields.Values = values;
    request.Fields.Values.push_back(bottomText);
    request.Fields.Values.push_back(topText);
    request.MatchFields = FSameNameAnswer && existing;
    request.SearchUnnamedColumns = true;
    // Taken before the call, because only a grown table shows that a row was really added.
    const int before = elements->Count();
    TElementRecords records;
    bool reused = false;
    if (!MXTIdentifyCADCommon::FindOrCreateElementType(*model, request, records, reused) ||
        reused || records.empty() || !records[0])
      continue;
    // A numbered variant that already agreed is taken as well; only a new row is ours to drop.
    const bool created = elements->Count() > before;
    // Counted and listed before the properties are written; the handler below takes both back if
    // the writing fails.
    ++ColumnCount;
    CreatedTypes.push_back(records[0]);
    try {
      for (std::size_t k = 0; k < names.size() && k < values.size(); ++k)
        ScheduleSetInteger(records, names[k], base::StrToIntDef(values[k], 0));
      ScheduleSetText(records, "TopElev", topText);
      ScheduleSetText(records, "BottomElev", bottomText);
      ScheduleSetRemark(records, remark);
      if (SectionBuilder) SectionBuilder->BuildSection(records[0]);
    } catch (const std::exception&) {
      // Unlike in the door and window schedule, a failure ends only this floor; the loop goes on
      // with the next.
      --ColumnCount;
      CreatedTypes.pop_back();
      if (created) records[0]->Delete();
    }
  }
}

bool TMXTCADColumnTableIdentifier::CreateColumnTypes() {
  int c[fFieldCount];
  for (int k = 0; k < fFieldCount; ++k) c[k] = FindColumnOfField(k);
  ColumnCount = 0;
  if (c[fName] == -1) {
    base::ShowPrompt(base::Format(kMsgFieldNotChosen, {kColumnFieldCaptions[fName]}));
    return false;
  }
  if (c[fElevation] == -1) {
    base::ShowPrompt(base::Format(kMsgFieldNotChosen, {kColumnFieldCaptions[fElevation]}));
    return false;
  }
  // These outlive a single row: lastName lets a row with an empty name cell belong to the name
  // read before it.
  std::string lastName, remark, elevationText, firstName;
  std::vector<std::string> nameList;
  bool descending = false;
  try {
    // A failure while reading the order is shown and ends the creation before the loop's own
    // bracket is opened.
    descending = DetectDescending();
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
  TScheduleRowLoop loop(GetProjectModel());
  const int rows = GetRowCount();
  for (int count = 0; count < rows; ++count) {
    // A descending table is walked from the bottom, so that columns are created from the lowest
    // storey up: with 5 rows the first one read is row 4.
    const int row = descending ? rows - count - 1 : count;
    RoundSection = false;
    std::vector<std::string> names, values;
    // Collects what the row supplied: 1 for the name, 16 for a readable elevation, 256 for the
    // first side and 4096 for the second. Only the full sum of 4369 creates anything, which also
    // drops header rows.
    int mask = 0;
    bool rowOK = true;
    bool rowEnds = false;
    for (int j = 0; j < fFieldCount && !rowEnds; ++j) {
      if (c[j] == -1) continue;
      try {
        const std::string cell = GetCellText(row, c[j]);
        switch (j) {
          case fName: {
            std::string name;
            // Going up, the name may stand in a row not visited yet and is looked up above. Going
            // down, lastName already holds it.
            GetNameCell(row, c[fName], name, descending);
            if (name.empty() && lastName.empty()) {
              rowEnds = true;
              break;
            }
            if (name.empty()) name = lastName;
            // Splits the cell on every row, so nameList belongs to the current row; its first
            // entry is the name created for each row.
            MXTIdentifyCADTable::SplitNames(name, nameList);
            // A cell of separators alone names nothing.
            if (nameList.empty()) throw std::runtime_error("no name");
            firstName = nameList[0];
            lastName = name;
            mask += 1;
            break;
          }
          case fElevation: {
            std::string foundation;
            GetFoundationElevationText(foundation);
            elevationText = base::StringReplace(cell, kFoundationText, foundation, true, false);
            double bottom = 0, top = 0;
            if (ParseElevationRange(elevationText, bottom, top)) mask += 16;
            break;
          }
          case fSection: {
            if (cell.empty()) break;
            const std::string trimmed = base::Trim(cell);
            std::string s = MXTIdentifyCADCommon::NormalizeSizeText(trimmed);
            if (s.empty()) s = trimmed;
            s = base::UpperCase(s);
            // Text after a "D" is a diameter, and so is a size without a star: "D600" and "600"
            // both give a round section of 600, while "400*600" gives the sides 400 and 600.
            const auto d = s.find('D');
            if (d != std::string::npos) {
              s = s.substr(d + 1);
              RoundSection = true;
            } else if (s.find('*') == std::string::npos) {
              RoundSection = true;
            }
            if (RoundSection) {
              // A text that is no number throws here; the handler then marks the whole row as
              // unusable.
              const int diameter = base::StrToInt(base::Trim(s));
              if (diameter < 1) break;
              names.insert(names.end(), {"SectionTypeID", "SectionWidth"});
              values.insert(values.end(), {"1", std::to_string(diameter)});
            } else {
              int b = 0, h = 0;
              if (!ScheduleSizePair(s, b, h) || b < 1 || h < 1) break;
              names.insert(names.end(), {"SectionTypeID", "SectionWidth", "SectionHeight"});
              values.insert(values.end(), {"0", std::to_string(b), std::to_string(h)});
            }
            // A diameter counts as both sides.
            mask += 4352;
            break;
          }
          case fB:
          case fH: {
            const std::string trimmed = base::Trim(cell);
            int side = 0;
            // The side columns count only when no section column is chosen. Otherwise their marks
            // would be added to those of the section and the sum could not come out at 4369.
            if (trimmed.empty() || c[fSection] != -1 || !base::IsInteger(trimmed) ||
                !base::TryStrToInt(trimmed, side) || side < 1)
              break;
            names.push_back(j == fB ? "SectionWidth" : "SectionHeight");
            values.push_back(trimmed);
            mask += j == fB ? 256 : 4096;
            break;
          }
          default:
            remark = cell;
            break;
        }
      } catch (const std::exception&) {
        // The remaining fields are still read after a failure, so lastName and the remark stay up
        // to date for the rows that follow.
        rowOK = false;
      }
    }
    if (rowEnds || !rowOK || mask != 4369) continue;
    CreateForName(firstName, elevationText, remark, names, values);
    if (!IsNameGroupEnd(row, c[fName], descending)) continue;
    for (std::size_t i = 1; i < nameList.size(); ++i) {
      // A name repeated in the cell, letter case ignored, is created once: of "KZ1", "KZ2" and
      // "kz1" the third is passed over.
      const bool earlier =
          std::any_of(nameList.begin(), nameList.begin() + i,
                      [&](const std::string& n) { return base::SameText(n, nameList[i]); });
      if (!earlier) CreateForName(nameList[i], elevationText, remark, names, values);
    }
  }
  return true;
}

// ==== registration ====

void RegisterScheduleIdentifiers() {
  // Each maker gets a function that builds its identifier from the editor and project given with
  // the call. The functions capture nothing, so no project is tied to the registration.
  TMXTCADHoleTableIdentifierMaker::SetMaker(
      [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADHoleTableIdentifier>(editor, project);
      });
  TMXTCADColumnTableIdentifierMaker::SetMaker(
      [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADColumnTableIdentifier>(editor, project);
      });
}

}  // namespace mxt
