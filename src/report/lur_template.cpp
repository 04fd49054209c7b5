/*
 * Reads report templates from XML into the design matrix and writes them back. Both load methods
 * end in LoadFromString, which fills a separate object, checks it and moves it into place only
 * when everything is valid, so a failed load leaves the current template untouched. The small
 * readers at the top throw an internal error that LoadFromString turns into ELUREngine with the
 * file name. SaveToXml writes the elements and attributes the loader understands.
 */
#include "report/lur_template.h"

#include <pugixml.hpp>
#include <sstream>

#include "base/str_utils.h"

namespace lur {

namespace {

constexpr int kFitPageEntry = 18;
// Bounds rows and columns, and with them the duplicate check in LoadFromString, to at most 10000 x
// 10000 flags; rowsPerPage shares the limit.
constexpr int kMaxMatrix = 10000;
// Highest index for Property and Format entries. Their lists grow to the index read, so this keeps
// them to 1001 entries at most.
constexpr int kMaxProperty = 1000;
constexpr double kDefaultWidth = 20;

// The position in each list is cast to and from the enum value, so the order here must follow the
// enums. The first name is also what a missing attribute means.
const char* const kExpandNames[] = {"none", "group", "list", "right"};
const char* const kAlignNames[] = {"left", "center", "right"};

// Carries only the reason; LoadFromString catches it and adds the file name.
struct TBadTemplate {
  std::string Why;
};

// The fallback is returned without a range check. Callers use this by passing -1 with a lower
// bound of 0: a result of -1 can then only mean that the attribute is missing, since a written -1
// throws.
int ReadInt(const pugi::xml_node& node, const char* name, int fallback, int lo, int hi) {
  auto attr = node.attribute(name);
  if (!attr) return fallback;
  std::int64_t value = 0;
  if (!base::TryStrToInt64(attr.value(), value) || value < lo || value > hi)
    throw TBadTemplate{std::string(node.name()) + " 的 " + name + " 无效: " + attr.value()};
  return static_cast<int>(value);
}

double ReadFloat(const pugi::xml_node& node, const char* name, double fallback) {
  auto attr = node.attribute(name);
  if (!attr) return fallback;
  double value = 0;
  // Written as !(value >= 0) so that NaN, for which every comparison is false, is refused together
  // with negative numbers.
  if (!base::TryStrToFloat(attr.value(), value) || !(value >= 0) || value > 1e6)
    throw TBadTemplate{std::string(node.name()) + " 的 " + name + " 无效: " + attr.value()};
  return value;
}

template <std::size_t N>
int ReadName(const pugi::xml_node& node, const char* name, const char* const (&names)[N]) {
  auto attr = node.attribute(name);
  if (!attr) return 0;
  for (std::size_t i = 0; i < N; ++i)
    if (base::SameText(attr.value(), names[i])) return static_cast<int>(i);
  throw TBadTemplate{std::string(node.name()) + " 的 " + name + " 无效: " + attr.value()};
}

// Parses "row,col", with blanks allowed around either number: "3, 2" gives row 3, column 2. A
// missing or empty attribute leaves row and col as the caller had them.
void ReadCellRef(const pugi::xml_node& node, const char* name, int& row, int& col) {
  std::string text = node.attribute(name).value();
  if (text.empty()) return;
  auto comma = text.find(',');
  std::int64_t r = 0, c = 0;
  if (comma == std::string::npos || !base::TryStrToInt64(base::Trim(text.substr(0, comma)), r) ||
      !base::TryStrToInt64(base::Trim(text.substr(comma + 1)), c) || r < 0 || c < 0)
    throw TBadTemplate{std::string("单元格的 ") + name + " 无效: " + text};
  row = static_cast<int>(r);
  col = static_cast<int>(c);
}

}  // namespace

TLURMetaData::TLURMetaData() = default;

// Resets every column to the default width and no condition, so it has to run before the widths
// and conditions are filled in.
void TLURMetaData::SetSize(int rows, int cols) {
  FRows = rows;
  FColWidths.assign(cols, kDefaultWidth);
  FColConditions.assign(cols, {});
}

void TLURMetaData::LoadFromFile(const std::string& fileName) {
  pugi::xml_document doc;
  auto result = doc.load_file(fileName.c_str());
  if (!result) throw ELUREngine("报表模板 " + fileName + " 无效: " + result.description());
  // The parsed document is written out again as UTF-8, whatever encoding the file had, so
  // LoadFromString is the only place that interprets a template.
  std::ostringstream text;
  doc.save(text);
  LoadFromString(text.str(), fileName);
}

void TLURMetaData::LoadFromString(const std::string& text, const std::string& fileName) {
  pugi::xml_document doc;
  auto result = doc.load_buffer(text.data(), text.size());
  if (!result) throw ELUREngine("报表模板 " + fileName + " 无效: " + result.description());
  TLURMetaData loaded;
  try {
    auto root = doc.child("LURReport");
    if (!root) throw TBadTemplate{"缺少 LURReport"};
    loaded.FDataSource = root.attribute("dataSource").value();
    auto page = root.child("Page");
    loaded.FPage.MaxRowsPerPage = ReadInt(page, "rowsPerPage", FPage.MaxRowsPerPage, 1, kMaxMatrix);
    loaded.FPage.MaxPageWidth = ReadFloat(page, "width", FPage.MaxPageWidth);
    // ReadFloat accepts 0, which is no usable page width, so it is refused separately.
    if (loaded.FPage.MaxPageWidth <= 0) throw TBadTemplate{"页面宽度无效"};
    for (auto prop : root.child("Properties").children("Property")) {
      int index = ReadInt(prop, "index", -1, 0, kMaxProperty);
      if (index < 0) throw TBadTemplate{"Property 缺少 index"};
      // Indexes may come in any order and with gaps: index 18 on an empty list makes 19 entries,
      // the other 18 empty. When an index repeats, the last value wins.
      if (static_cast<int>(loaded.FProperties.size()) <= index)
        loaded.FProperties.resize(index + 1);
      loaded.FProperties[index] = prop.attribute("value").value();
    }
    auto matrix = root.child("Matrix");
    if (!matrix) throw TBadTemplate{"缺少 Matrix"};
    // Must come before the columns and cells, whose allowed indexes are taken from this size. With
    // 0 rows or columns the upper bound becomes -1 and any index is refused.
    loaded.SetSize(ReadInt(matrix, "rows", 0, 0, kMaxMatrix),
                   ReadInt(matrix, "cols", 0, 0, kMaxMatrix));
    for (auto column : matrix.children("Column")) {
      int index = ReadInt(column, "index", -1, 0, loaded.ColCount() - 1);
      if (index < 0) throw TBadTemplate{"Column 缺少 index"};
      loaded.FColWidths[index] = ReadFloat(column, "width", kDefaultWidth);
      loaded.FColConditions[index] = column.attribute("condition").value();
    }
    // One flag per matrix position, row by row: with 5 columns, row 2, column 3 is slot 2 * 5 + 3
    // = 13. Only a cell's own position is marked, not the area it spans.
    std::vector<bool> taken(static_cast<std::size_t>(loaded.FRows) * loaded.ColCount());
    for (auto node : matrix.children("Cell")) {
      TLURDesignCell cell;
      cell.Row = ReadInt(node, "row", -1, 0, loaded.FRows - 1);
      cell.Col = ReadInt(node, "col", -1, 0, loaded.ColCount() - 1);
      if (cell.Row < 0 || cell.Col < 0) throw TBadTemplate{"Cell 缺少 row 或 col"};
      // The upper bound keeps the span inside the matrix: a cell in row 3 of 5 rows may span at
      // most 2.
      cell.RowSpan = ReadInt(node, "rowSpan", 1, 1, loaded.FRows - cell.Row);
      cell.ColSpan = ReadInt(node, "colSpan", 1, 1, loaded.ColCount() - cell.Col);
      std::size_t slot = static_cast<std::size_t>(cell.Row) * loaded.ColCount() + cell.Col;
      if (taken[slot])
        throw TBadTemplate{"单元格重复: " + std::to_string(cell.Row) + "," +
                           std::to_string(cell.Col)};
      taken[slot] = true;
      cell.Text = node.attribute("text").value();
      cell.Expand = static_cast<TLURExpandMode>(ReadName(node, "expand", kExpandNames));
      ReadCellRef(node, "rowParent", cell.RowParentRow, cell.RowParentCol);
      ReadCellRef(node, "colParent", cell.ColParentRow, cell.ColParentCol);
      cell.DisplayExpr = node.attribute("display").value();
      cell.Condition = node.attribute("condition").value();
      cell.Filter = node.attribute("filter").value();
      cell.PageBreakAfter = node.attribute("pageBreakAfter").as_bool();
      cell.Style.Align = static_cast<TLURAlign>(ReadName(node, "align", kAlignNames));
      // Without the attribute the style keeps its default font name; the size below falls back the
      // same way.
      if (auto font = node.attribute("font")) cell.Style.FontName = font.value();
      cell.Style.FontSize = ReadFloat(node, "size", cell.Style.FontSize);
      cell.Style.Bold = node.attribute("bold").as_bool();
      cell.Style.Color = static_cast<std::uint32_t>(ReadInt(node, "color", 0, 0, 0xFFFFFF));
      cell.Style.BackColor =
          static_cast<std::uint32_t>(ReadInt(node, "back", 0xFFFFFF, 0, 0xFFFFFF));
      cell.Style.Borders = static_cast<std::uint8_t>(ReadInt(node, "borders", 0, 0, 15));
      for (auto format : node.children("Format")) {
        int index = ReadInt(format, "index", -1, 0, kMaxProperty);
        if (index < 0) throw TBadTemplate{"Format 缺少 index"};
        if (static_cast<int>(cell.Formats.size()) <= index) cell.Formats.resize(index + 1);
        cell.Formats[index] = format.attribute("value").value();
      }
      loaded.FCells.push_back(std::move(cell));
    }
    // Runs after all cells are read, because a cell may name a parent that comes later in the
    // file. A negative row means no parent. Positions are unique by now, so at most one cell
    // matches, and it must expand for the reference to be valid.
    for (auto& cell : loaded.FCells) {
      if (cell.RowParentRow < 0) continue;
      bool found = false;
      for (auto& other : loaded.FCells)
        if (other.Row == cell.RowParentRow && other.Col == cell.RowParentCol)
          found = other.Expand != TLURExpandMode::None;
      if (!found)
        throw TBadTemplate{"rowParent 不是扩展单元格: " + std::to_string(cell.RowParentRow) + "," +
                           std::to_string(cell.RowParentCol)};
    }
  } catch (const TBadTemplate& bad) {
    throw ELUREngine("报表模板 " + fileName + " 无效: " + bad.Why);
  }
  *this = std::move(loaded);
}

// Optional cell attributes are left out when unset, and the loader's fallbacks restore them as
// unset. The version attribute is written but not read by LoadFromString.
std::string TLURMetaData::SaveToXml() const {
  pugi::xml_document doc;
  auto root = doc.append_child("LURReport");
  root.append_attribute("version") = 1;
  root.append_attribute("dataSource") = FDataSource.c_str();
  auto page = root.append_child("Page");
  page.append_attribute("rowsPerPage") = FPage.MaxRowsPerPage;
  page.append_attribute("width") = FPage.MaxPageWidth;
  auto props = root.append_child("Properties");
  for (std::size_t i = 0; i < FProperties.size(); ++i) {
    // Empty entries can be skipped because each Property carries its index; on loading, the gaps
    // before a later entry come back as empty strings.
    if (FProperties[i].empty()) continue;
    auto prop = props.append_child("Property");
    prop.append_attribute("index") = static_cast<int>(i);
    prop.append_attribute("value") = FProperties[i].c_str();
  }
  auto matrix = root.append_child("Matrix");
  matrix.append_attribute("rows") = FRows;
  matrix.append_attribute("cols") = ColCount();
  for (int i = 0; i < ColCount(); ++i) {
    auto column = matrix.append_child("Column");
    column.append_attribute("index") = i;
    column.append_attribute("width") = FColWidths[i];
    if (i < static_cast<int>(FColConditions.size()) && !FColConditions[i].empty())
      column.append_attribute("condition") = FColConditions[i].c_str();
  }
  for (auto& cell : FCells) {
    auto node = matrix.append_child("Cell");
    node.append_attribute("row") = cell.Row;
    node.append_attribute("col") = cell.Col;
    node.append_attribute("text") = cell.Text.c_str();
    node.append_attribute("rowSpan") = cell.RowSpan;
    node.append_attribute("colSpan") = cell.ColSpan;
    node.append_attribute("expand") = kExpandNames[static_cast<int>(cell.Expand)];
    // A negative row stands for no parent and must not be written, since ReadCellRef refuses
    // negative numbers.
    if (cell.RowParentRow >= 0)
      node.append_attribute("rowParent") =
          (std::to_string(cell.RowParentRow) + "," + std::to_string(cell.RowParentCol)).c_str();
    if (cell.ColParentRow >= 0)
      node.append_attribute("colParent") =
          (std::to_string(cell.ColParentRow) + "," + std::to_string(cell.ColParentCol)).c_str();
    if (!cell.DisplayExpr.empty()) node.append_attribute("display") = cell.DisplayExpr.c_str();
    if (!cell.Condition.empty()) node.append_attribute("condition") = cell.Condition.c_str();
    if (!cell.Filter.empty()) node.append_attribute("filter") = cell.Filter.c_str();
    if (cell.PageBreakAfter) node.append_attribute("pageBreakAfter") = 1;
    node.append_attribute("align") = kAlignNames[static_cast<int>(cell.Style.Align)];
    node.append_attribute("font") = cell.Style.FontName.c_str();
    node.append_attribute("size") = cell.Style.FontSize;
    node.append_attribute("bold") = cell.Style.Bold ? 1 : 0;
    node.append_attribute("color") = cell.Style.Color;
    node.append_attribute("back") = cell.Style.BackColor;
    node.append_attribute("borders") = cell.Style.Borders;
    // Unlike the properties, empty formats are written too, so the list has the same length after
    // loading.
    for (std::size_t i = 0; i < cell.Formats.size(); ++i) {
      auto format = node.append_child("Format");
      format.append_attribute("index") = static_cast<int>(i);
      format.append_attribute("value") = cell.Formats[i].c_str();
    }
  }
  std::ostringstream out;
  doc.save(out);
  return out.str();
}

// Loading keeps the property as plain text, so it is checked here. A missing, non-numeric or
// out-of-range entry counts as 1 page and is not clamped: " 3 " gives 3, while "0" and "250" both
// give 1.
int LURFitPageQty(ILURMetaData& meta) {
  auto& props = meta.Properties();
  if (static_cast<int>(props.size()) <= kFitPageEntry) return 1;
  std::int64_t count = 0;
  if (!base::TryStrToInt64(base::Trim(props[kFitPageEntry]), count) || count < 1 || count > 100)
    return 1;
  return static_cast<int>(count);
}

}  // namespace lur
