/*
 * Turns the selected lines and texts of a table drawn in CAD into a grid of strings and creates
 * elements from its rows. The ruling lines are cleaned and sorted first, then each text gets a key
 * from the lines around it, and equal keys gather texts into rows and columns. The cell grid
 * points into cells owned by FCells; the text grid is built from it once the columns are aligned,
 * and is what the editing operations mostly change. A dialog then maps columns to fields, and
 * creation runs only when it is confirmed. Per-row types and floors live in separate lists that
 * must be kept in step with the text rows.
 */
#include "cad/cad_table_identifier.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/math_parser.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_table_replace.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/edo_container.h"
#include "model/core/project_model_state.h"
#include "model/core/selection_set.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;

constexpr double kTableTol = 0.0010123456789;
// Keys closer than this are one grid position.
constexpr double kTableKeyTol = 0.1;
constexpr std::int32_t kTableRegionType = 78;

using TTableRecord = std::shared_ptr<zeb::IZEBRecord>;

// A function-local static is built on first use, so a maker can be registered during static
// initialisation of another source file.
TMXTTableMappingDialogMaker& TableDialogMaker() {
  static TMXTTableMappingDialogMaker maker;
  return maker;
}

// The project's regions (Element rows of type 78), in table order.
std::vector<TTableRecord> TableRegions(const std::shared_ptr<zeb::IZEBModel>& model) {
  // A missing model or table gives an empty list, which callers treat like a project without a
  // choice of regions.
  std::vector<TTableRecord> regions;
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  if (!elements) return regions;
  for (int i = 0; i < elements->Count(); ++i) {
    auto row = elements->Item(i);
    if (row && row->HasField("ElementTypeID") &&
        row->GetAsInteger("ElementTypeID") == kTableRegionType)
      regions.push_back(std::move(row));
  }
  return regions;
}

// A missing record, a missing field and a null value all read as empty text, so callers need no
// checks of their own.
std::string TableField(const TTableRecord& record, std::string_view field) {
  return record && record->HasField(field) && !record->IsNull(field) ? record->GetAsString(field)
                                                                     : std::string();
}

// The range test of a cell key: value within the line's span along its direction, widened by
// the key tolerance at both ends, whichever way the line was drawn.
bool TableSpanHolds(double a, double b, double value) {
  // A line drawn from 3000 down to 1000 holds 3000.05 but not 3000.2.
  return std::min(a, b) - kTableKeyTol <= value && value <= std::max(a, b) + kTableKeyTol;
}

template <class T>
void TableEraseAt(std::vector<T>& items, int index) {
  // An index out of range is ignored, which lets callers pass a row number to side lists that may
  // be shorter than the text grid.
  if (index >= 0 && index < static_cast<int>(items.size())) items.erase(items.begin() + index);
}

}  // namespace

// Trimming happens on each set, so blanks at the outer ends are also lost when merged texts are
// written back.
void TIdentifiedCADText::SetText(const std::string& text) {
  FText = base::Trim(text);
}

namespace MXTIdentifyCADTable {

void SetMappingDialogMaker(TMXTTableMappingDialogMaker maker) {
  TableDialogMaker() = std::move(maker);
}

const TMXTTableMappingDialogMaker& GetMappingDialogMaker() {
  return TableDialogMaker();
}

// Splits at the first separator and evaluates both sides: "400x600" with separator "x" gives 400
// and 600. An empty or absent separator fails with both results 0.
bool ParseSizePair(const std::string& text, const std::string& separator, int& first, int& second) {
  first = 0;
  second = 0;
  const auto at = separator.empty() ? std::string::npos : text.find(separator);
  if (at == std::string::npos) return false;
  // Cells are outside text: they go through the arithmetic parser, which knows no names and
  // runs nothing.
  auto evaluate = [](const std::string& side, int& value) {
    base::TMathParser parser;
    if (!parser.Parse(side) || parser.HasError() || !std::isfinite(parser.Value())) return false;
    // A size beyond the integer range is no size: refused rather than cut to a wrong number.
    const double number = parser.Value();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
      return false;
    // Rounding before the cast turns 299.9999 into 300, where the cast alone would give 299.
    value = static_cast<int>(Hvncommon2d::Round(number));
    return true;
  };
  // The left side is stored before the right one is tried: "400xabc" returns false with first
  // already 400, so callers must go by the return value.
  if (!evaluate(text.substr(0, at), first)) return false;
  return evaluate(text.substr(at + separator.size()), second);
}

// A text such as "C1、C2/C3" gives C1, C2 and C3. The dot separates as well, so "1.5" becomes two
// names.
void SplitNames(const std::string& text, std::vector<std::string>& names) {
  names.clear();
  // Every other separator becomes a comma (copied into a new text: no replace in place).
  static const char* const kSeparators[] = {";", "、", ".", "/", "|"};
  std::string unified;
  unified.reserve(text.size());
  // The text is walked by bytes and the wide separator is matched as a whole byte sequence. Other
  // multi-byte characters pass through unharmed, because UTF-8 does not use ASCII bytes inside
  // them.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t matched = 0;
    for (const char* sep : kSeparators) {
      const std::string_view s(sep);
      if (text.compare(i, s.size(), s) == 0) {
        matched = s.size();
        break;
      }
    }
    if (matched > 0) {
      unified += ',';
      i += matched;
    } else {
      unified += text[i++];
    }
  }
  std::size_t start = 0;
  for (;;) {
    const auto comma = unified.find(',', start);
    // For the last part comma is npos, and the resulting huge length makes substr take the rest of
    // the text.
    std::string part = base::Trim(unified.substr(start, comma - start));
    // Empty parts are dropped, so "a,,b" gives two names.
    if (!part.empty()) names.push_back(std::move(part));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// Counts display columns in UTF-8 text: ASCII counts 1, another character 2 by its lead byte, and
// continuation bytes nothing. "梁B1" has length 4. AlignColumns estimates text widths from this.
int WideTextLength(const std::string& text) {
  int length = 0;
  for (unsigned char c : text) {
    if (c < 0x80)
      length += 1;
    else if ((c & 0xC0) != 0x80)  // a lead byte: one wide character
      length += 2;
  }
  return length;
}

}  // namespace MXTIdentifyCADTable

// ---- construction ----

TMXTCADTableIdentifier::TMXTCADTableIdentifier(view::scene::IMXTEdoEditorService* editor,
                                               TMXT2008Project* project,
                                               TMXTCADEdoContainer* drawing,
                                               std::shared_ptr<IMXTProjectModelState> modelState)
    : TMXTCadIdentifier(editor, project, drawing), TableModelState(std::move(modelState)) {
  // Without a state from the caller the one of the container is used; it can still be null, so
  // users of the field test it.
  if (!TableModelState) {
    if (TMXTEDOContainer* container = GetEdoContainer())
      TableModelState = container->GetModelState();
  }
  // The target keeps the address of TextRows, so that member may change its contents but must stay
  // the same object. The raw pointer is taken before the move empties target; it serves to detach
  // the target later.
  auto target = std::make_shared<TMXTCADTableReplaceOprt>(&TextRows);
  FTableReplaceOprt = target.get();
  ReplaceOprt = std::move(target);
}

TMXTCADTableIdentifier::~TMXTCADTableIdentifier() {
  // The search dialog may still hold the target: it must not reach the grid that goes now.
  if (FTableReplaceOprt) FTableReplaceOprt->Detach();
}

// ---- range identification ----

bool TMXTCADTableIdentifier::RangeIdentify(const geom::THVNVector2d& /*minCorner*/,
                                           const geom::THVNVector2d& /*maxCorner*/,
                                           const std::string& /*text*/, std::int32_t /*param*/) {
  FRangeMode = true;
  // The lists are members, so the results of an earlier run have to go before new objects are
  // collected.
  HorzLines.clear();
  VertLines.clear();
  TextRows.clear();
  RowTypes.clear();
  RowFloors.clear();
  std::vector<TMXTCADTextEDO*> texts;
  CollectObjects(texts);
  // Duplicates go and the rest is sorted before any cell is made, since MakeCell takes the first
  // fitting line in list order.
  RemoveContainedLines(VertLines, true);
  RemoveContainedLines(HorzLines, false);
  SortLines();

  std::vector<std::unique_ptr<TCADTableCell>> cells;
  cells.reserve(texts.size());
  for (TMXTCADTextEDO* text : texts)
    cells.push_back(MakeCell(text->GetText(), text->GetHeight(), text->GetBoxCenter()));
  // Reading order: higher keys first, then left to right. Texts inside one grid cell share a key
  // and are told apart by their own centres, the upper one first.
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    for (int c : {Hvncommon2d::CompareValue(b->Key.Y, a->Key.Y, kTableKeyTol),
                  Hvncommon2d::CompareValue(a->Key.X, b->Key.X, kTableKeyTol),
                  Hvncommon2d::CompareValue(b->Center.Y, a->Center.Y, kTableKeyTol),
                  Hvncommon2d::CompareValue(a->Center.X, b->Center.X, kTableKeyTol)})
      if (c != 0) return c < 0;
    return false;
  });
  // CellRows holds raw pointers into the cells of the previous run, so it is emptied before FCells
  // is replaced.
  CellRows.clear();
  for (const auto& cell : cells) AddCellToRow(cell.get());
  SortCells();
  // Moving the vector moves the owning pointers and not the cells, so the pointers already in
  // CellRows stay valid.
  FCells = std::move(cells);
  Tabulate();
  // The result is also true when no table was found or the dialog was cancelled.
  return true;
}

void TMXTCADTableIdentifier::CollectObjects(std::vector<TMXTCADTextEDO*>& texts) {
  IMXTEDOSelSetService* selection = GetSelection();
  // With no selection the lists stay empty, and Tabulate then reports that nothing was found.
  if (!selection) return;
  const double angleTol = Hvncommon2d::DegreeToRadian(kTableLineAngleTolDeg);
  for (int i = 0; i < selection->GetCount(); ++i) {
    TMXTElementDrawObj* edo = selection->GetItem(i);
    // The casts give null for a null entry or an object of another kind, and such entries are
    // skipped.
    if (auto* text = dynamic_cast<TMXTCADTextEDO*>(edo)) {
      texts.push_back(text);
      continue;
    }
    auto* lineEdo = dynamic_cast<TMXTCADLineEDO*>(edo);
    const geom::THVNCustomLine2d* line = lineEdo ? lineEdo->GetLine() : nullptr;
    if (!line || line->IsArc()) continue;
    // Slanted lines beyond the angle tolerance belong to neither direction and are left out of the
    // grid.
    const double angle = line->Angle();
    if (Hvncommon2d::IsSameAnglePI(angle, geom::kHalfPi, angleTol))
      VertLines.push_back(line->Clone());
    else if (Hvncommon2d::IsSameAnglePI(angle, 0.0, angleTol))
      HorzLines.push_back(line->Clone());
  }
}

// Averaging both ends gives a slightly tilted line one position: a vertical line from X 100.0 to X
// 100.4 stands at 100.2.
double TMXTCADTableIdentifier::LinePosition(const geom::THVNCustomLine2d& line, bool vertical) {
  return vertical ? (line.StartPt().X + line.EndPt().X) / 2
                  : (line.StartPt().Y + line.EndPt().Y) / 2;
}

void TMXTCADTableIdentifier::RemoveContainedLines(TTableLineList& lines, bool vertical) {
  // Running from the back, an erase at i shifts only entries that have been dealt with. Lines that
  // merely overlap in part are both kept, since neither contains the other.
  for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
    for (int j = i - 1; j >= 0; --j) {
      const geom::THVNCustomLine2d& lineI = *lines[i];
      const geom::THVNCustomLine2d& lineJ = *lines[j];
      if (Hvncommon2d::CompareValue(LinePosition(lineI, vertical), LinePosition(lineJ, vertical),
                                    kTableDuplicateLineTol) != 0)
        continue;
      // Line j projected onto the carrier of line i: a projection inside line i means j is
      // the shorter one; line i inside the projection means i is.
      const geom::THVNVector2d p1 =
          geom::THVNPositionFunc2d::ClosestPointTo(lineJ.EndPt(), lineI, true);
      const geom::THVNVector2d p2 =
          geom::THVNPositionFunc2d::ClosestPointTo(lineJ.StartPt(), lineI, true);
      const geom::THVNLine2d projected(p2, p1);
      if (geom::THVNPositionFunc2d::IsSubSeg(projected, lineI, kTableTol)) {
        // The longer line moves into slot j and is compared again when the outer loop gets there.
        // Slot i is gone in both cases, so the inner loop has to stop.
        lines[j] = std::move(lines[i]);
        lines.erase(lines.begin() + i);
        break;
      }
      if (geom::THVNPositionFunc2d::IsSubSeg(lineI, projected, kTableTol)) {
        lines.erase(lines.begin() + i);
        break;
      }
    }
  }
}

// Horizontal lines end up bottom to top and vertical ones left to right, which makes the first
// match in MakeCell the nearest border.
void TMXTCADTableIdentifier::SortLines() {
  auto sortBy = [](TTableLineList& lines, bool vertical) {
    std::stable_sort(lines.begin(), lines.end(), [vertical](const auto& a, const auto& b) {
      return Hvncommon2d::CompareValue(LinePosition(*a, vertical), LinePosition(*b, vertical),
                                       kTableTol) < 0;
    });
  };
  sortBy(HorzLines, false);
  sortBy(VertLines, true);
}

// Places a text in the grid by the border to its right and the border above it, so texts in one
// cell get equal keys. Without lines in both directions the key stays the text's own centre, and
// the kept height later serves as a tolerance.
std::unique_ptr<TCADTableCell> TMXTCADTableIdentifier::MakeCell(
    const std::string& text, double height, const geom::THVNVector2d& center) const {
  auto cell = std::make_unique<TCADTableCell>();
  cell->Text = text;
  cell->Height = height;
  cell->Center = center;
  cell->Key = center;
  if (HorzLines.empty() || VertLines.empty()) return cell;
  const geom::THVNCustomLine2d* column = nullptr;
  // With vertical lines at 0, 1000 and 3000, a centre at X 1500 gets key 3000. A line that does
  // not reach the text's Y is passed over, so a text in a merged cell takes the next line that
  // does.
  for (const auto& v : VertLines) {
    if (center.X - kTableKeyTol <= LinePosition(*v, true) &&
        TableSpanHolds(v->StartPt().Y, v->EndPt().Y, center.Y)) {
      column = v.get();
      break;
    }
  }
  // Texts to the right of the fitting lines share one key beyond the last line and so form a
  // column of their own.
  cell->Key.X = column ? LinePosition(*column, true)
                       : LinePosition(*VertLines.back(), true) + kTableOuterColumnOffset;
  const geom::THVNCustomLine2d* row = nullptr;
  // The same upwards: with horizontal lines at 0, 500 and 1000, a centre at Y 700 gets key 1000.
  for (const auto& h : HorzLines) {
    if (center.Y - kTableKeyTol <= LinePosition(*h, false) &&
        TableSpanHolds(h->StartPt().X, h->EndPt().X, center.X)) {
      row = h.get();
      break;
    }
  }
  cell->Key.Y = row ? LinePosition(*row, false)
                    : LinePosition(*HorzLines.back(), false) + kTableOuterRowOffset;
  // Height 0 marks a key taken from lines; the later steps then compare keys with the small key
  // tolerance instead of the text size.
  cell->Height = 0;
  return cell;
}

// Keeps the rows in ascending Y while filling them. For a free text row at Y 1000 with height 250,
// a cell at 1100 joins it, one at 700 opens a row before it, and one at 1250 goes on to the next
// row.
void TMXTCADTableIdentifier::AddCellToRow(TCADTableCell* cell) {
  const double e = cell->Key.Y;
  for (std::size_t i = 0; i < CellRows.size(); ++i) {
    const TCADTableCell* first = CellRows[i].empty() ? nullptr : CellRows[i].front();
    if (!first) continue;
    const double tol = Hvncommon2d::SameValue(first->Height, 0.0) ? kTableKeyTol : first->Height;
    if (e < first->Key.Y - tol) {
      CellRows.insert(CellRows.begin() + static_cast<std::ptrdiff_t>(i), TCADTableCellRow{cell});
      return;
    }
    if (e < first->Key.Y + tol) {
      CellRows[i].push_back(cell);
      return;
    }
  }
  CellRows.push_back(TCADTableCellRow{cell});
}

void TMXTCADTableIdentifier::SortCells() {
  std::stable_sort(CellRows.begin(), CellRows.end(), [](const auto& a, const auto& b) {
    if (a.empty() || b.empty()) return false;
    // Rows were gathered from the bottom up; the table is read from the top, so the order is
    // turned here.
    return Hvncommon2d::CompareValue(b.front()->Key.Y, a.front()->Key.Y, kTableTol) < 0;
  });
  // The tolerance is fetched once, before sorting, and decides when two texts in one cell stand on
  // the same text line. Within it they are ordered by X, beyond it the upper one comes first.
  const double rowTol = GetRowTolerance();
  for (auto& row : CellRows) {
    std::stable_sort(row.begin(), row.end(), [rowTol](const auto* a, const auto* b) {
      for (int c : {Hvncommon2d::CompareValue(a->Key.X, b->Key.X, kTableTol),
                    Hvncommon2d::CompareValue(b->Center.Y, a->Center.Y, rowTol),
                    Hvncommon2d::CompareValue(a->Center.X, b->Center.X, kTableTol)})
        if (c != 0) return c < 0;
      return false;
    });
  }
}

// Expects the order of SortCells, where texts of one cell are neighbours. "KL1" and "300x600" with
// equal keys become "KL1 300x600" in the first cell, and the others leave the row.
void TMXTCADTableIdentifier::JoinCellTexts() {
  for (auto& row : CellRows) {
    // Going from right to left, an erase does not disturb the positions still to be examined.
    for (int last = static_cast<int>(row.size()) - 1; last >= 0;) {
      int first = last;
      while (first > 0 && row[first - 1] && row[last] &&
             row[first - 1]->Key.IsEqualTo(row[last]->Key, kTableKeyTol))
        --first;
      if (first < last) {
        std::string joined = row[first]->Text;
        for (int k = first + 1; k <= last; ++k) joined += " " + row[k]->Text;
        row[first]->Text = joined;
        row.erase(row.begin() + first + 1, row.begin() + last + 1);
      }
      last = first - 1;
    }
  }
}

// Makes all rows equally long, with null standing for an empty cell. One position is settled per
// pass, and the leftmost cell there is never pushed on, so the loop ends after the last cell.
void TMXTCADTableIdentifier::AlignColumns() {
  JoinCellTexts();
  for (std::size_t index = 0;; ++index) {
    // The leftmost cell at this position decides the column; the first row wins ties.
    const TCADTableCell* leftmost = nullptr;
    for (const auto& row : CellRows) {
      const TCADTableCell* cell = index < row.size() ? row[index] : nullptr;
      if (cell && (!leftmost || cell->Key.X < leftmost->Key.X)) leftmost = cell;
    }
    if (!leftmost) break;
    // An estimate of the text's width: a wide character counts as the full height, an ASCII one as
    // half. "KL12" at height 300 is 600 wide, so a cell starting more than 600 to the right
    // belongs to a later column. Cells placed by lines have height 0 and fall back to the key
    // tolerance.
    const double width = MXTIdentifyCADTable::WideTextLength(leftmost->Text) * leftmost->Height / 2;
    const double tol = Hvncommon2d::SameValue(width, 0.0) ? kTableKeyTol : width;
    for (auto& row : CellRows) {
      // A row that has run out of cells is padded, so after the pass every row reaches beyond
      // index.
      if (row.size() == index) {
        row.push_back(nullptr);
      } else if (row.size() > index && row[index] && leftmost->Key.X + tol < row[index]->Key.X) {
        // The null moves this cell and the ones after it one column to the right, where the next
        // pass looks at them again.
        row.insert(row.begin() + static_cast<std::ptrdiff_t>(index), nullptr);
      }
    }
  }
}

void TMXTCADTableIdentifier::BuildTextGrid() {
  for (const auto& row : CellRows) {
    TIdentifiedCADTextRow texts;
    texts.reserve(row.size());
    // Null placeholders become empty texts, so row and column numbers agree between both grids at
    // this point.
    for (const TCADTableCell* cell : row) texts.emplace_back(cell ? cell->Text : std::string());
    TextRows.push_back(std::move(texts));
  }
}

void TMXTCADTableIdentifier::Tabulate() {
  AlignColumns();
  BuildTextGrid();
  if (GetRowCount() < 1 || GetColumnCount() < 1) {
    SetResultMessage(kMsgTableNothingFound);
    base::ShowPrompt(ResultMessage);
    return;
  }
  // On cancel ColumnFields may already hold the new mapping, but FieldColumns is left as it was
  // and no element is created.
  if (!RunMappingDialog()) return;
  std::fill(FieldColumns.begin(), FieldColumns.end(), -1);
  // FieldColumns is the inverse of ColumnFields: a mapping of 2, -1, 0 puts field 2 in column 0
  // and field 0 in column 2, and field 1 keeps -1. If two columns carried the same field, the
  // later one would win.
  for (std::size_t j = 0; j < ColumnFields.size(); ++j) {
    const int field = ColumnFields[j];
    if (field < 0) continue;
    // A field beyond what the subclass sized for is still recorded, never written past the end.
    if (static_cast<std::size_t>(field) >= FieldColumns.size())
      FieldColumns.resize(static_cast<std::size_t>(field) + 1, -1);
    FieldColumns[static_cast<std::size_t>(field)] = static_cast<int>(j);
  }
  BeginCreate();
  CreateAllElements();
  EndCreate();
}

// Prepares the dialog, runs it modally and takes over what the user chose. The dialog lives no
// longer than this call, which the filter below relies on, as it captures this.
bool TMXTCADTableIdentifier::RunMappingDialog() {
  const auto& maker = MXTIdentifyCADTable::GetMappingDialogMaker();
  std::unique_ptr<IMXTTableMappingDialog> dialog =
      maker ? maker(GetProjectModel(), GetSysModel()) : nullptr;
  if (!dialog) {
    // Without the dialog no column can be mapped: nothing is created, and the user hears why.
    base::ShowPrompt(kMsgNoMappingDialog);
    return false;
  }
  std::string caption;
  GetMappingCaption(caption);
  dialog->SetCaption(caption);
  FillTypeList(dialog->TypeNames());
  dialog->Bind(this);
  FillFieldList(dialog->FieldNames(), dialog->Mapping());
  InitRowFloors();
  dialog->SetFieldFilter([this](const std::vector<int>& mapping, int field, int col) {
    return IsFieldSelectable(mapping, field, col);
  });
  std::vector<std::string> regions;
  // Regions appear only when the table type wants them and the project has more than one;
  // FillRegionList also preselects the current region through RegionText.
  if (HasRegionChoice() && FillRegionList(regions))
    dialog->ShowRegions(regions, RegionText);
  else
    dialog->HideRegions();
  const bool ok = dialog->ExecuteModal();
  // The mapping is read back on cancel as well, so callers must go by the returned flag.
  ColumnFields = dialog->Mapping();
  if (dialog->RegionsShown()) RegionText = dialog->RegionText();
  return ok;
}

// Gives all rows the floor of the current drawing as their starting value. If the floor cannot be
// found the text is empty.
void TMXTCADTableIdentifier::InitRowFloors() {
  auto model = GetProjectModel();
  auto floors = model ? model->FindTable("Business", "Floor") : nullptr;
  const std::int32_t floorID = FEdoContainer ? FEdoContainer->GetFloorID() : -1;
  TTableRecord floor = floors && floorID >= 0 ? floors->ByID(floorID) : nullptr;
  std::string text = TableField(floor, "Code");
  // A project without a second region names its floors by code alone.
  if (floor && TableRegions(model).size() > 1) {
    auto elements = model->FindTable("Business", "Element");
    TTableRecord region = elements && floor->HasField("RegionID")
                              ? elements->ByID(floor->GetAsInteger("RegionID"))
                              : nullptr;
    // With several regions the same floor code can occur more than once, so the region goes in
    // front, as in "Tower A[F3]".
    text = base::Format("%s[%s]", {TableField(region, "Description"), text});
  }
  // The list gets one entry per cell row, matching the text grid just built from those rows.
  RowFloors.assign(CellRows.size(), text);
}

bool TMXTCADTableIdentifier::FillRegionList(std::vector<std::string>& regions) {
  const std::vector<TTableRecord> rows = TableRegions(GetProjectModel());
  // A single region leaves nothing to choose, so the list stays empty and the caller hides the
  // choice.
  if (rows.size() <= 1) return false;
  std::int32_t current = -1;
  if (TableModelState) {
    TTableRecord floor = TableModelState->GetCurFloorRecord();
    if (floor && floor->HasField("RegionID")) current = floor->GetAsInteger("RegionID");
  }
  for (const auto& row : rows) {
    // If no region matches the current floor, RegionText keeps its earlier value.
    if (row->ID() == current) RegionText = TableField(row, "Description");
    regions.push_back(TableField(row, "Description"));
  }
  return true;
}

// The choice is held as text, so the region is found again by its description; with equal
// descriptions the first in table order is taken. The result is -1 without a choice of regions or
// without a match.
int TMXTCADTableIdentifier::GetRegionElementID() {
  const std::vector<TTableRecord> rows = TableRegions(GetProjectModel());
  if (rows.size() <= 1) return -1;
  for (const auto& row : rows)
    if (TableField(row, "Description") == RegionText) return row->ID();
  return -1;
}

// The container's model has precedence over the shared system model. A standard exception while
// getting the latter becomes null, which GetRowTolerance answers with its default.
std::shared_ptr<zeb::IZEBModel> TMXTCADTableIdentifier::GetSysModel() const {
  if (FEdoContainer)
    if (auto sys = FEdoContainer->GetSysModel()) return sys;
  try {
    return orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// An explicitly set tolerance wins, even when it is 0. Otherwise the first row of the options
// table supplies it, and a missing table, row, field or value gives 0.
int TMXTCADTableIdentifier::GetRowTolerance() const {
  if (FRowToleranceSet) return FRowTolerance;
  auto sys = GetSysModel();
  auto table = sys ? sys->FindTable("Options") : nullptr;
  if (!table || table->Count() == 0) return 0;
  TTableRecord row = table->Item(0);
  return row && row->HasField("Font3DSize") && !row->IsNull("Font3DSize")
             ? row->GetAsInteger("Font3DSize")
             : 0;
}

// ---- the grid operations ----

void TMXTCADTableIdentifier::CreateAllElements() {
  // The row count is read again on each pass, so rows added or removed while creating are taken
  // into account.
  for (int r = 0; r < GetRowCount(); ++r) CreateRowElements(r);
}

int TMXTCADTableIdentifier::GetColumnCount() {
  // The first row speaks for all, which holds because AlignColumns makes the rows equally long.
  return TextRows.empty() ? 0 : static_cast<int>(TextRows.front().size());
}

// The pointer leads into TextRows and is invalid once rows or columns are inserted or removed.
TIdentifiedCADText* TMXTCADTableIdentifier::GetText(int row, int col) {
  if (row < 0 || col < 0 || row >= GetRowCount()) return nullptr;
  auto& texts = TextRows[static_cast<std::size_t>(row)];
  return col < static_cast<int>(texts.size()) ? &texts[static_cast<std::size_t>(col)] : nullptr;
}

void TMXTCADTableIdentifier::GetCellText(int row, int col, std::string& text) {
  const TIdentifiedCADText* cell = GetText(row, col);
  text = cell ? cell->GetText() : std::string();
}

std::string TMXTCADTableIdentifier::GetCellText(int row, int col) {
  std::string text;
  GetCellText(row, col, text);
  return text;
}

void TMXTCADTableIdentifier::SetCellText(int row, int col, const std::string& text) {
  // A position outside the grid is ignored.
  if (TIdentifiedCADText* cell = GetText(row, col)) cell->SetText(text);
}

void TMXTCADTableIdentifier::AppendColumnCopy(int col) {
  for (auto& row : TextRows) {
    if (col < 0 || col >= static_cast<int>(row.size())) continue;
    // The copy is made first because its source lies in the vector that is about to grow.
    TIdentifiedCADText copy = row[static_cast<std::size_t>(col)];
    row.push_back(std::move(copy));
  }
}

void TMXTCADTableIdentifier::AppendRowCopy(int row) {
  if (row < 0 || row >= GetRowCount()) return;
  TIdentifiedCADTextRow copy = TextRows[static_cast<std::size_t>(row)];
  TextRows.push_back(std::move(copy));
}

void TMXTCADTableIdentifier::DeleteCellColumn(int col) {
  // Takes the entry out of the cell grid but does not free the cell, which FCells owns.
  for (auto& row : CellRows) TableEraseAt(row, col);
}

void TMXTCADTableIdentifier::DeleteTextColumn(int col) {
  for (auto& row : TextRows) TableEraseAt(row, col);
}

// Types and floors lose the same row, or the rows below would take over their neighbour's values.
// The types may be empty when the table does not use them.
void TMXTCADTableIdentifier::DeleteTextRow(int row) {
  if (row < 0 || row >= GetRowCount()) return;
  TableEraseAt(TextRows, row);
  if (!RowTypes.empty()) TableEraseAt(RowTypes, row);
  TableEraseAt(RowFloors, row);
}

void TMXTCADTableIdentifier::DeleteCellRow(int row) {
  TableEraseAt(CellRows, row);
}

void TMXTCADTableIdentifier::InsertEmptyColumn(int col) {
  for (auto& row : TextRows) {
    // A column number equal to the row's length is allowed and appends.
    if (col < 0 || col > static_cast<int>(row.size())) continue;
    row.insert(row.begin() + col, TIdentifiedCADText());
  }
}

void TMXTCADTableIdentifier::InsertEmptyRow(int row, int count) {
  if (row < 0 || row > GetRowCount()) return;
  // The given count matters only for an empty grid; otherwise the new row takes the present width
  // so the grid stays rectangular.
  const int columns = GetRowCount() > 0 ? GetColumnCount() : std::max(count, 0);
  TextRows.insert(TextRows.begin() + row, TIdentifiedCADTextRow(static_cast<std::size_t>(columns)));
}

// The copy goes directly to the right of its source and shifts the later columns by one.
void TMXTCADTableIdentifier::CopyColumn(int col) {
  for (auto& row : TextRows) {
    if (col < 0 || col >= static_cast<int>(row.size())) continue;
    TIdentifiedCADText copy = row[static_cast<std::size_t>(col)];
    row.insert(row.begin() + col + 1, std::move(copy));
  }
}

void TMXTCADTableIdentifier::CopyRow(int row, bool withTypes) {
  if (row < 0 || row >= GetRowCount()) return;
  // Works on either side list and leaves it alone if it has no entry for the row. The value is
  // copied out before the insert, which may move the list's storage.
  auto copyEntry = [row](auto& items) {
    if (row < static_cast<int>(items.size())) {
      auto value = items[static_cast<std::size_t>(row)];
      items.insert(items.begin() + row + 1, std::move(value));
    }
  };
  if (withTypes) copyEntry(RowTypes);
  copyEntry(RowFloors);
  const auto& source = TextRows[static_cast<std::size_t>(row)];
  const std::size_t columns =
      std::min(source.size(), static_cast<std::size_t>(std::max(GetColumnCount(), 0)));
  // The copy is complete before TextRows grows; source must not be used after the insert.
  TIdentifiedCADTextRow copy(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(columns));
  TextRows.insert(TextRows.begin() + row + 1, std::move(copy));
}

void TMXTCADTableIdentifier::MergeColumnIntoPrevious(int col) {
  if (col < 1) return;
  for (auto& row : TextRows) {
    if (col >= static_cast<int>(row.size())) continue;
    auto& previous = row[static_cast<std::size_t>(col) - 1];
    // Texts are joined without a blank, unlike in JoinCellTexts: "300" and "x600" become
    // "300x600", as for a value split by a line.
    previous.SetText(previous.GetText() + row[static_cast<std::size_t>(col)].GetText());
    row.erase(row.begin() + col);
  }
}

// The upper row keeps its own type and floor, and those of the merged row are dropped. Row 0 has
// no predecessor and is refused.
void TMXTCADTableIdentifier::MergeRowIntoPrevious(int row, bool withTypes) {
  if (row < 1 || row >= GetRowCount()) return;
  if (withTypes) TableEraseAt(RowTypes, row);
  TableEraseAt(RowFloors, row);
  auto& previous = TextRows[static_cast<std::size_t>(row) - 1];
  const auto& merged = TextRows[static_cast<std::size_t>(row)];
  // Runs over the columns both rows have; the references end with the erase that follows.
  for (std::size_t c = 0; c < previous.size() && c < merged.size(); ++c)
    previous[c].SetText(previous[c].GetText() + merged[c].GetText());
  TextRows.erase(TextRows.begin() + row);
}

// Searches the mapping as the dialog returned it and gives the first column with that field, or
// -1.
int TMXTCADTableIdentifier::FindColumnOfField(int field) const {
  for (std::size_t i = 0; i < ColumnFields.size(); ++i)
    if (ColumnFields[i] == field) return static_cast<int>(i);
  return -1;
}

void TMXTCADTableIdentifier::SetResultMessage(const std::string& text) {
  ResultMessage = base::Trim(text);
}

// Null means either a position outside the cell grid or an empty place inside it.
TCADTableCell* TMXTCADTableIdentifier::GetCell(int row, int index) {
  if (row < 0 || index < 0 || row >= static_cast<int>(CellRows.size())) return nullptr;
  const auto& cells = CellRows[static_cast<std::size_t>(row)];
  return index < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(index)] : nullptr;
}

bool TMXTCADTableIdentifier::IsFieldSelectable(const std::vector<int>& mapping, int field,
                                               int col) {
  // Field -1 stands for an unmapped column and is therefore always open to choose.
  if (field == -1 || mapping.empty()) return true;
  for (std::size_t k = 0; k < mapping.size(); ++k) {
    // The column being edited is left out, so its present field does not block a new choice for
    // it.
    if (static_cast<int>(k) == col || mapping[k] == -1) continue;
    if (FieldsConflict(field, mapping[k])) return false;
  }
  return true;
}

// Brings FieldColumns in line with a changed mapping and reports the columns whose field was
// recorded elsewhere. If field 2 was in column 0 and the mapping is now -1, 2, FieldColumns[2]
// becomes 1 and changed holds 1.
void TMXTCADTableIdentifier::RemapFields(const std::vector<int>& mapping,
                                         std::vector<int>& changed) {
  changed.clear();
  for (std::size_t i = 0; i < mapping.size(); ++i) {
    const int field = mapping[i];
    if (field < 0) continue;
    if (static_cast<std::size_t>(field) >= FieldColumns.size())
      FieldColumns.resize(static_cast<std::size_t>(field) + 1, -1);
    if (FieldColumns[static_cast<std::size_t>(field)] == static_cast<int>(i)) continue;
    FieldColumns[static_cast<std::size_t>(field)] = static_cast<int>(i);
    changed.push_back(static_cast<int>(i));
  }
}

const std::shared_ptr<IMXTSearchAndReplaceOprt>& TMXTCADTableIdentifier::GetReplaceOprt() const {
  return ReplaceOprt;
}

// The same object as GetReplaceOprt gives at construction, under its concrete type; the pointer
// does not own it.
TMXTCADTableReplaceOprt* TMXTCADTableIdentifier::GetTableReplaceOprt() const {
  return FTableReplaceOprt;
}

}  // namespace mxt
