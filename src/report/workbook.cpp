/*
 * Holds sheets of typed cells in memory, writes them to an .xlsx file through libxlsxwriter and
 * reads such a file back with pugixml. Saving runs from SaveToFile through a stream writer, whose
 * AddSheet hands each sheet to WriteSheet; Commit then closes the temporary file and renames it
 * over the target. One format cache per output file maps cell formats to the library's formats and
 * must not outlive the library's workbook. Reading goes the other way: styles and shared strings
 * are loaded first because cells refer to them by index, and the sheets replace the current ones
 * once all have been read.
 */
#include "report/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <pugixml.hpp>
#include <set>

#include <sys/stat.h>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/zip_file.h"

namespace report {

namespace {

// Some colours stand here twice, 0x000080 at 18 and at 32 for example, so turning an index into a
// colour and back may give a different, lower index of the same colour.
constexpr std::uint32_t kPalette[65] = {
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,  // 0-7
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 8-15
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  // 16-23
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  // 24-31
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  // 32-39
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  // 40-47
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  // 48-55
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,  // 56-63
    0x000000};                                                                       // 64

// Pixels and the file's units, as the writer converts them (rows in points, columns in
// characters of the default font).
std::int32_t RowPixelsOf(double points) {
  // A point is 1/72 inch and a pixel 1/96, so a height of 15 points gives 15 / 0.75 = 20 pixels.
  return static_cast<std::int32_t>(std::lround(points / 0.75));
}
// The stored width is a fraction cut to 1/256 of a character, so rounding is needed: 9.140625 * 7
// = 63.98 becomes 64 pixels, where truncation would lose one at every save and reload.
std::int32_t ColPixelsOf(double width) { return static_cast<std::int32_t>(std::lround(width * 7)); }

std::uint8_t LxwLine(TXlsLine line) {
  switch (line) {
    case TXlsLine::Thin:
      return LXW_BORDER_THIN;
    case TXlsLine::Medium:
      return LXW_BORDER_MEDIUM;
    case TXlsLine::Thick:
      return LXW_BORDER_THICK;
    default:
      return LXW_BORDER_NONE;
  }
}

// Styles without a counterpart here, such as "dashed", and a missing style attribute both come
// back as no line.
TXlsLine LineOf(std::string_view style) {
  if (style == "thin") return TXlsLine::Thin;
  if (style == "medium") return TXlsLine::Medium;
  if (style == "thick") return TXlsLine::Thick;
  return TXlsLine::None;
}

// Matches the exact colour only and answers the lowest index, so black gives 0 rather than 8. The
// -1 for an unknown colour means "no fill" to a format, while PaletteColor turns it into black for
// a line.
std::int32_t WorkbookPaletteIndexOf(std::uint32_t rgb) {
  for (std::int32_t i = 0; i < 65; ++i)
    if (kPalette[i] == rgb) return i;
  return -1;
}

// Gives cells with equal formats one shared library format, so the file holds a style once instead
// of once per cell. The pointers belong to the library's workbook and die when it is closed.
class TFormatCache {
 public:
  explicit TFormatCache(lxw_workbook* book) : FBook(book) {}
  // Tries the entry used last, then searches all entries, and makes a new format only when both
  // fail. Only properties that differ from the library's defaults are set, so an empty font name
  // or a size of 0 leaves the default font in place.
  lxw_format* Get(const TXlsFormat& f) {
    // Neighbouring cells mostly share their format.
    if (FLast >= 0 && FFormats[static_cast<std::size_t>(FLast)].first == f)
      return FFormats[static_cast<std::size_t>(FLast)].second;
    for (std::size_t i = 0; i < FFormats.size(); ++i)
      if (FFormats[i].first == f) {
        FLast = static_cast<std::int64_t>(i);
        return FFormats[i].second;
      }
    lxw_format* format = workbook_add_format(FBook);
    if (!f.FontName.empty()) format_set_font_name(format, f.FontName.c_str());
    if (f.FontSize > 0) format_set_font_size(format, f.FontSize);
    if (f.FontColor != 0) format_set_font_color(format, f.FontColor);
    if (f.Bold) format_set_bold(format);
    if (f.Italic) format_set_italic(format);
    if (f.Underline) format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (f.StrikeOut) format_set_font_strikeout(format);
    if (f.Wrap) format_set_text_wrap(format);
    if (!f.NumFormat.empty()) format_set_num_format(format, f.NumFormat.c_str());
    // Index -1 means no fill, so index 0 is a real colour and the test must include it.
    if (f.FillIndex >= 0) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, TXlsWorkbook::PaletteColor(f.FillIndex));
    }
    // A cell has one line style and one colour for both diagonals; only the direction tells them
    // apart.
    if (f.DiagDown || f.DiagUp) {
      format_set_diag_type(format, f.DiagDown && f.DiagUp ? LXW_DIAGONAL_BORDER_UP_DOWN
                                   : f.DiagUp             ? LXW_DIAGONAL_BORDER_UP
                                                          : LXW_DIAGONAL_BORDER_DOWN);
      format_set_diag_border(format, LxwLine(f.DiagLine));
      format_set_diag_color(format, TXlsWorkbook::PaletteColor(f.DiagColorIndex));
    }
    // Only right and bottom lines exist in the format, so a line on a cell's left or top edge has
    // to come from the neighbour on that side.
    if (f.Right != TXlsLine::None) {
      format_set_right(format, LxwLine(f.Right));
      format_set_right_color(format, TXlsWorkbook::PaletteColor(f.RightColorIndex));
    }
    if (f.Bottom != TXlsLine::None) {
      format_set_bottom(format, LxwLine(f.Bottom));
      format_set_bottom_color(format, TXlsWorkbook::PaletteColor(f.BottomColorIndex));
    }
    switch (f.HAlign) {
      case TXlsHAlign::Left:
        format_set_align(format, LXW_ALIGN_LEFT);
        break;
      case TXlsHAlign::Centre:
        format_set_align(format, LXW_ALIGN_CENTER);
        break;
      case TXlsHAlign::Right:
        format_set_align(format, LXW_ALIGN_RIGHT);
        break;
      default:
        break;
    }
    // Bottom needs no case because it is the alignment a workbook uses when none is stated.
    switch (f.VAlign) {
      case TXlsVAlign::Top:
        format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
        break;
      case TXlsVAlign::Centre:
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        break;
      default:
        break;
    }
    FFormats.emplace_back(f, format);
    // An index is kept rather than a pointer to the entry, since the vector may move its entries
    // as it grows.
    FLast = static_cast<std::int64_t>(FFormats.size()) - 1;
    return format;
  }
  // The format of one run of a rich text: only the font changes.
  lxw_format* Run(const TXlsRun& run) {
    // Made anew on each call and not entered in the cache, so the workbook gains one format for
    // every run written.
    lxw_format* format = workbook_add_format(FBook);
    if (run.Bold) format_set_bold(format);
    if (run.Italic) format_set_italic(format);
    if (run.Underline) format_set_underline(format, LXW_UNDERLINE_SINGLE);
    return format;
  }

 private:
  lxw_workbook* FBook;
  std::vector<std::pair<TXlsFormat, lxw_format*>> FFormats;
  std::int64_t FLast = -1;
};

// Turns a library error code into an exception; the label in front says which step failed.
void Check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw EWorkbookError(std::string(what) + ": " + lxw_strerror(error));
}

// Writes one sheet in a fixed order: columns, merged areas, rows with their cells, then the view
// settings. The sheet is only read, and the first library error ends the work with an exception.
void WriteSheet(const TXlsSheet& sheet, lxw_worksheet* ws, TFormatCache& formats) {
  for (const auto& [col, column] : sheet.Columns()) {
    lxw_row_col_options options{};
    options.hidden = column.Hidden ? 1 : 0;
    // Each column is set as a range of its own. A negative width stands for the default, which has
    // to be passed as a real pixel count because the library's parameter is unsigned.
    Check(
        worksheet_set_column_pixels_opt(
            ws, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
            column.Width < 0 ? LXW_DEF_COL_WIDTH_PIXELS : static_cast<std::uint32_t>(column.Width),
            nullptr, &options),
        "列宽");
  }
  // Merging comes before the cells because it writes an empty first cell and blanks over the whole
  // area; done afterwards it would wipe out the values.
  for (const TXlsRect& rect : sheet.Merges()) {
    // The library answers an error for a range of one cell, which Check would turn into a failed
    // save.
    if (rect.Left == rect.Right && rect.Top == rect.Bottom) continue;  // nothing to merge
    const TXlsCell* first = sheet.FindCell(rect.Left, rect.Top);
    Check(worksheet_merge_range(
              ws, static_cast<lxw_row_t>(rect.Top), static_cast<lxw_col_t>(rect.Left),
              static_cast<lxw_row_t>(rect.Bottom), static_cast<lxw_col_t>(rect.Right), "",
              first ? formats.Get(first->Format) : nullptr),
          "合并单元格");
  }
  // Row by row, each row's settings before its cells: a workbook written with little memory
  // takes its rows in order only.
  const auto& rows = sheet.Rows();
  auto setting = rows.begin();
  const std::int32_t cellRows = sheet.CellRowCount();
  // Walks two ascending sources at once, the row settings and the cell rows, and takes the lower
  // row each time. With settings for rows 1 and 5 and three cell rows, r runs 0, 1, 2, 5: row 1
  // gets its settings and then its cells, row 5 its settings only.
  for (std::int32_t next = 0; setting != rows.end() || next < cellRows;) {
    const std::int32_t r = setting != rows.end() && (next >= cellRows || setting->first < next)
                               ? setting->first
                               : next;
    if (setting != rows.end() && setting->first == r) {
      const TXlsRow& info = setting->second;
      lxw_row_col_options options{};
      options.level = static_cast<std::uint8_t>(info.Level);
      Check(worksheet_set_row_pixels_opt(ws, static_cast<lxw_row_t>(r),
                                         info.Height < 0 ? LXW_DEF_ROW_HEIGHT_PIXELS
                                                         : static_cast<std::uint32_t>(info.Height),
                                         nullptr, &options),
            "行高");
      ++setting;
    }
    next = r + 1;
    // Rows past the last cell row have settings but no cells, and RowCells would throw for them.
    if (r >= cellRows) continue;
    const auto row = static_cast<lxw_row_t>(r);
    for (const auto& [c, cell] : sheet.RowCells(r)) {
      const auto col = static_cast<lxw_col_t>(c);
      lxw_format* format = formats.Get(cell.Format);
      switch (cell.Kind) {
        // The file knows just one kind of number, so the difference between the two kinds is not
        // stored; reading decides it again from the value.
        case TXlsCellKind::Integer:
        case TXlsCellKind::Float:
          Check(worksheet_write_number(ws, row, col, cell.Number, format), "单元格");
          break;
        case TXlsCellKind::Rich: {
          std::vector<lxw_rich_string_tuple> tuples;
          // The tuples borrow the text of the runs, so the cell must stay unchanged until the
          // string is written. Empty runs are left out and do not count towards the two the
          // library wants.
          for (const TXlsRun& run : cell.Runs)
            if (!run.Text.empty())
              tuples.push_back({formats.Run(run), const_cast<char*>(run.Text.c_str())});
          if (tuples.size() < 2) {
            // The writer wants two runs or more; one run or none is a plain text.
            const std::string text = tuples.empty() ? std::string() : std::string(tuples[0].string);
            if (text.empty())
              Check(worksheet_write_blank(ws, row, col, format), "单元格");
            else
              Check(worksheet_write_string(ws, row, col, text.c_str(), format), "单元格");
            break;
          }
          // The pointers are taken only after the tuples are complete, since adding another could
          // move them all. The closing null marks the end of the list for the library.
          std::vector<lxw_rich_string_tuple*> list;
          for (auto& tuple : tuples) list.push_back(&tuple);
          list.push_back(nullptr);
          Check(worksheet_write_rich_string(ws, row, col, list.data(), format), "单元格");
          break;
        }
        default:
          // A blank cell is written instead of an empty string so that the cell's format still
          // reaches the file.
          if (cell.Text.empty())
            Check(worksheet_write_blank(ws, row, col, format), "单元格");
          else
            Check(worksheet_write_string(ws, row, col, cell.Text.c_str(), format), "单元格");
      }
    }
  }
  // The flags mean: outline symbols visible, summary rows below or above, summary columns to the
  // right, no automatic outline styles.
  worksheet_outline_settings(ws, LXW_TRUE, sheet.SummaryBelow ? LXW_TRUE : LXW_FALSE, LXW_TRUE,
                             LXW_FALSE);
  // Shown gridlines appear on screen but not in print; the other setting hides them in both.
  worksheet_gridlines(ws, sheet.GridLines ? LXW_SHOW_SCREEN_GRIDLINES : LXW_HIDE_ALL_GRIDLINES);
  if (sheet.FrozenCols > 0 || sheet.FrozenRows > 0)
    worksheet_freeze_panes(ws, static_cast<lxw_row_t>(sheet.FrozenRows),
                           static_cast<lxw_col_t>(sheet.FrozenCols));
  if (sheet.Selection.Left >= 0) {
    // The writer makes the selection's first cell the active one: start at the active cell
    // when it lies inside the selection.
    TXlsRect s = sheet.Selection;
    // With columns 1 to 3 and rows 2 to 5 selected and the active cell at column 3, row 2, the
    // range is given from (3, 2) to (1, 5). It starts at the active cell and ends at the opposite
    // corner, and the library puts the bounds in order itself.
    if (s.Contains(sheet.ActiveCol, sheet.ActiveRow)) {
      worksheet_set_selection(ws, static_cast<lxw_row_t>(sheet.ActiveRow),
                              static_cast<lxw_col_t>(sheet.ActiveCol),
                              static_cast<lxw_row_t>(s.Top == sheet.ActiveRow ? s.Bottom : s.Top),
                              static_cast<lxw_col_t>(s.Left == sheet.ActiveCol ? s.Right : s.Left));
    } else {
      worksheet_set_selection(ws, static_cast<lxw_row_t>(s.Top), static_cast<lxw_col_t>(s.Left),
                              static_cast<lxw_row_t>(s.Bottom), static_cast<lxw_col_t>(s.Right));
    }
  } else if (sheet.ActiveCol >= 0 && sheet.ActiveRow >= 0) {
    worksheet_set_selection(
        ws, static_cast<lxw_row_t>(sheet.ActiveRow), static_cast<lxw_col_t>(sheet.ActiveCol),
        static_cast<lxw_row_t>(sheet.ActiveRow), static_cast<lxw_col_t>(sheet.ActiveCol));
  }
}

// Column letters and row number of a reference such as "AB12".
// The largest sheet a workbook file can describe; references beyond it are damage.
constexpr std::int32_t kMaxSheetCols = 16384;
// Both limits are counts, so the highest zero-based row is 1048575 and the highest column 16383.
constexpr std::int32_t kMaxSheetRows = 1048576;

// Reads the letters as a number in base 26 with digits 1 to 26, then the decimal row, and makes
// both zero-based. "AB12" gives 1 * 26 + 2 = 28 and 12, so column 27 and row 11. Lower-case
// letters and "$" signs are refused. On false, col and row may hold half-read values.
bool ParseRef(std::string_view ref, std::int32_t& col, std::int32_t& row) {
  std::size_t i = 0;
  col = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    col = col * 26 + (ref[i++] - 'A' + 1);
    // Checked after each letter, not at the end, so a long run of letters cannot overflow the
    // number.
    if (col > kMaxSheetCols) return false;
  }
  // Refuses a reference without letters or without digits.
  if (i == 0 || i == ref.size()) return false;
  row = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    row = row * 10 + (ref[i] - '0');
    if (row > kMaxSheetRows) return false;
  }
  --col;
  --row;
  // Row numbers start at 1 in a file, so "A0" ends up at -1 and is refused here.
  return col >= 0 && row >= 0;
}

// Parts of a workbook that this program cannot carry over when it writes the workbook anew.
bool IsForeignPart(std::string_view name) {
  static constexpr std::string_view kParts[] = {
      "xl/drawings/",  "xl/charts/",        "xl/media/",    "xl/vbaProject",
      "xl/pivotTables/", "xl/pivotCache/",  "xl/externalLinks/", "xl/embeddings/",
      "xl/comments",   "xl/tables/",        "xl/activeX/",  "xl/ctrlProps/",
      "xl/chartsheets/", "xl/dialogsheets/", "xl/macrosheets/", "xl/threadedComments/"};
  // Compares only the beginning of the name, so "xl/comments1.xml" matches "xl/comments". A name
  // shorter than the part gives a shorter piece and no match.
  for (std::string_view part : kParts)
    if (base::SameText(name.substr(0, part.size()), part)) return true;
  return false;
}

// A missing entry gives an empty document rather than an error, because some parts, such as the
// shared strings, are optional. Callers that need the part must test for its root element. An
// entry that is there but cannot be parsed raises.
pugi::xml_document ParseWorkbookEntry(base::TZipFile& zip, const std::string& name) {
  pugi::xml_document doc;
  if (zip.IndexOf(name) < 0) return doc;
  const std::string text = zip.ReadEntry(name);
  if (!doc.load_buffer(text.data(), text.size())) throw EWorkbookError("工作簿文件已损坏: " + name);
  return doc;
}

// A plain string holds its text directly, a rich one in runs. The runs are joined and their fonts
// dropped, so a rich cell is read back as plain text.
std::string WorkbookTextOf(pugi::xml_node si) {
  if (auto t = si.child("t")) return t.text().get();
  std::string text;
  for (auto r : si.children("r")) text += r.child("t").text().get();
  return text;
}

// Takes the last six digits and so skips a leading alpha value: "FFFF9900" gives 0xFF9900. A
// colour without an rgb attribute, or with a shorter one, counts as black.
std::uint32_t WorkbookRgbOf(pugi::xml_node color) {
  const char* rgb = color.attribute("rgb").value();
  const std::size_t n = std::char_traits<char>::length(rgb);
  if (n < 6) return 0;
  return static_cast<std::uint32_t>(std::strtoul(rgb + n - 6, nullptr, 16));
}

// The number formats a workbook knows by number without stating them (those the writer
// uses for the formats this program asks for).
std::string BuiltInNumFormat(unsigned id) {
  // Number 0, the general format, needs no case: the empty string already means that numbers show
  // in the default way.
  switch (id) {
    case 1:
      return "0";
    case 2:
      return "0.00";
    case 3:
      return "#,##0";
    case 4:
      return "#,##0.00";
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 11:
      return "0.00E+00";
    case 49:
      return "@";
    default:
      return {};
  }
}

// Builds the list that the "s" attribute of a cell indexes. Fonts, fills and borders are first
// read into partly filled formats, then each cell style picks one of each by position. No entry
// may be skipped in any of these lists, or later indices would point at the wrong one.
std::vector<TXlsFormat> ReadStyles(const pugi::xml_document& styles) {
  const auto root = styles.child("styleSheet");
  std::vector<TXlsFormat> fonts, fills, borders, result;
  std::map<unsigned, std::string> numFormats;
  for (auto numFmt : root.child("numFmts").children("numFmt"))
    numFormats[numFmt.attribute("numFmtId").as_uint()] = numFmt.attribute("formatCode").value();
  for (auto font : root.child("fonts").children("font")) {
    TXlsFormat f;
    f.FontName = font.child("name").attribute("val").value();
    f.FontSize = font.child("sz").attribute("val").as_double();
    f.FontColor = WorkbookRgbOf(font.child("color"));
    // The presence of the element is what sets the flag, here and for the three below.
    f.Bold = font.child("b");
    f.Italic = font.child("i");
    f.Underline = font.child("u");
    f.StrikeOut = font.child("strike");
    fonts.push_back(f);
  }
  for (auto fill : root.child("fills").children("fill")) {
    TXlsFormat f;
    auto pattern = fill.child("patternFill");
    // In a solid fill the foreground colour is the one that shows. Other patterns keep index -1
    // and read as no fill.
    if (std::string_view(pattern.attribute("patternType").value()) == "solid")
      f.FillIndex = WorkbookPaletteIndexOf(WorkbookRgbOf(pattern.child("fgColor")));
    fills.push_back(f);
  }
  for (auto border : root.child("borders").children("border")) {
    TXlsFormat f;
    f.DiagUp = border.attribute("diagonalUp").as_bool();
    f.DiagDown = border.attribute("diagonalDown").as_bool();
    f.DiagLine = LineOf(border.child("diagonal").attribute("style").value());
    f.DiagColorIndex =
        WorkbookPaletteIndexOf(WorkbookRgbOf(border.child("diagonal").child("color")));
    f.Right = LineOf(border.child("right").attribute("style").value());
    f.RightColorIndex = WorkbookPaletteIndexOf(WorkbookRgbOf(border.child("right").child("color")));
    f.Bottom = LineOf(border.child("bottom").attribute("style").value());
    f.BottomColorIndex =
        WorkbookPaletteIndexOf(WorkbookRgbOf(border.child("bottom").child("color")));
    borders.push_back(f);
  }
  // An index past the end of its list gives a default format instead of an error.
  auto pick = [](const std::vector<TXlsFormat>& list, std::size_t i) {
    return i < list.size() ? list[i] : TXlsFormat{};
  };
  for (auto xf : root.child("cellXfs").children("xf")) {
    // The font's record is the starting point, and the fields of the fill and border records are
    // copied over it one by one.
    TXlsFormat f = pick(fonts, xf.attribute("fontId").as_uint());
    const TXlsFormat fill = pick(fills, xf.attribute("fillId").as_uint());
    const TXlsFormat border = pick(borders, xf.attribute("borderId").as_uint());
    f.FillIndex = fill.FillIndex;
    f.DiagUp = border.DiagUp;
    f.DiagDown = border.DiagDown;
    f.DiagLine = border.DiagLine;
    // Without a line the colour goes back to 8, the default of a fresh format. A missing colour
    // would otherwise read as black at index 0, and two formats that look alike would compare
    // unequal.
    f.DiagColorIndex = f.DiagUp || f.DiagDown ? border.DiagColorIndex : 8;
    f.Right = border.Right;
    f.RightColorIndex = f.Right != TXlsLine::None ? border.RightColorIndex : 8;
    f.Bottom = border.Bottom;
    f.BottomColorIndex = f.Bottom != TXlsLine::None ? border.BottomColorIndex : 8;
    auto alignment = xf.child("alignment");
    const std::string_view h = alignment.attribute("horizontal").value();
    f.HAlign = h == "left"     ? TXlsHAlign::Left
               : h == "center" ? TXlsHAlign::Centre
               : h == "right"  ? TXlsHAlign::Right
                               : TXlsHAlign::General;
    const std::string_view v = alignment.attribute("vertical").value();
    f.VAlign = v == "top"      ? TXlsVAlign::Top
               : v == "center" ? TXlsVAlign::Centre
                               : TXlsVAlign::Bottom;
    f.Wrap = alignment.attribute("wrapText").as_bool();
    const unsigned numFmtId = xf.attribute("numFmtId").as_uint();
    const auto stated = numFormats.find(numFmtId);
    // A format code stated in the file wins over the built-in one of the same number.
    f.NumFormat = stated != numFormats.end() ? stated->second : BuiltInNumFormat(numFmtId);
    result.push_back(f);
  }
  return result;
}

// The default font as the writer states it is "no font": keep formats comparable.
void Normalise(TXlsFormat& f, const TXlsFormat& defaults) {
  // Both fields are judged separately, so a cell in the default font but another size keeps only
  // its size.
  if (f.FontName == defaults.FontName) f.FontName.clear();
  if (f.FontSize == defaults.FontSize) f.FontSize = 0;
}

}  // namespace

std::string CutSheetName(const std::string& name) {
  return base::Utf8Prefix(name, LXW_SHEETNAME_MAX);
}


// The values restored here repeat the initial values in the class, so a setting added there needs
// a line here too.
void TXlsSheet::Clear() {
  FCells.clear();
  FCellCount = 0;
  FRows.clear();
  FColumns.clear();
  FMerges.clear();
  SummaryBelow = true;
  GridLines = true;
  Selection = {-1, -1, -1, -1};
  ActiveCol = ActiveRow = -1;
  FrozenCols = FrozenRows = 0;
}

// Finds or makes a cell. Making one in row r also makes empty entries for missing rows before it.
// The reference holds only until another cell is added to the same row, because that may move the
// row's cells.
TXlsCell& TXlsSheet::Cell(std::int32_t col, std::int32_t row) {
  if (row < 0 || col < 0) throw EWorkbookError("单元格位置无效");
  const auto r = static_cast<std::size_t>(row);
  if (r >= FCells.size()) FCells.resize(r + 1);
  auto& cells = FCells[r];
  // Filling from left to right ends here and needs no search.
  if (cells.empty() || cells.back().first < col) {
    ++FCellCount;
    return cells.emplace_back(col, TXlsCell{}).second;
  }
  // The row stays sorted by column, which FindCell and the row-wise writing depend on: with
  // columns 1 and 4 present, column 2 goes in between them.
  const auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                   [](const auto& cell, std::int32_t c) { return cell.first < c; });
  if (it != cells.end() && it->first == col) return it->second;
  ++FCellCount;
  return cells.emplace(it, col, TXlsCell{})->second;
}

// The row exists from then on even if no cell follows, and CellRowCount grows with it; the sheet
// still counts as empty. A negative row is ignored, where Cell would raise.
void TXlsSheet::ReserveRow(std::int32_t row, std::size_t cells) {
  if (row < 0) return;
  const auto r = static_cast<std::size_t>(row);
  if (r >= FCells.size()) FCells.resize(r + 1);
  FCells[r].reserve(cells);
}

// Answers nullptr for a missing cell or a position outside the sheet and, unlike Cell, makes
// nothing.
const TXlsCell* TXlsSheet::FindCell(std::int32_t col, std::int32_t row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= FCells.size()) return nullptr;
  const auto& cells = FCells[static_cast<std::size_t>(row)];
  const auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                   [](const auto& cell, std::int32_t c) { return cell.first < c; });
  return it != cells.end() && it->first == col ? &it->second : nullptr;
}

// Like the other setters it replaces the content but leaves the cell's format alone, so content
// and format can be set in either order.
void TXlsSheet::SetText(std::int32_t col, std::int32_t row, const std::string& text) {
  TXlsCell& cell = Cell(col, row);
  cell.Kind = TXlsCellKind::Text;
  cell.Text = text;
  cell.Runs.clear();
}

void TXlsSheet::SetInteger(std::int32_t col, std::int32_t row, std::int32_t value) {
  TXlsCell& cell = Cell(col, row);
  cell.Kind = TXlsCellKind::Integer;
  // A double holds every 32-bit integer exactly, so nothing is lost here.
  cell.Number = value;
  cell.Text.clear();
  cell.Runs.clear();
}

void TXlsSheet::SetFloat(std::int32_t col, std::int32_t row, double value) {
  TXlsCell& cell = Cell(col, row);
  cell.Kind = TXlsCellKind::Float;
  cell.Number = value;
  cell.Text.clear();
  cell.Runs.clear();
}

void TXlsSheet::SetRich(std::int32_t col, std::int32_t row, std::vector<TXlsRun> runs) {
  TXlsCell& cell = Cell(col, row);
  cell.Kind = TXlsCellKind::Rich;
  // The text of a rich cell lives in its runs alone; Text stays empty.
  cell.Text.clear();
  cell.Runs = std::move(runs);
}

// Bounds are inclusive, so columns 0 to 1 and 1 to 2 overlap in column 1, while 0 to 1 and 2 to 3
// do not. Every earlier area is compared, so the cost grows with their number.
bool TXlsSheet::AddMerge(const TXlsRect& rect) {
  for (const TXlsRect& other : FMerges) {
    if (rect.Left <= other.Right && other.Left <= rect.Right && rect.Top <= other.Bottom &&
        other.Top <= rect.Bottom)
      return false;
  }
  FMerges.push_back(rect);
  return true;
}

TXlsWorkbook::TXlsWorkbook() {
  AddSheet();
}

// Sheets are held by pointer, so the reference stays valid when more sheets are added.
TXlsSheet& TXlsWorkbook::Sheet(std::int32_t index) {
  if (index < 0 || index >= SheetCount()) throw EWorkbookError("工作表序号越界");
  return *FSheets[static_cast<std::size_t>(index)];
}

TXlsSheet& TXlsWorkbook::AddSheet() {
  // The search starts after the number of sheets, not at 1: with "Sheet1" and "Sheet3" present it
  // tries 3, finds it taken and settles on "Sheet4".
  for (int n = SheetCount() + 1;; ++n) {
    const std::string name = "Sheet" + std::to_string(n);
    const bool taken = std::any_of(FSheets.begin(), FSheets.end(), [&](const auto& sheet) {
      return base::SameText(sheet->Name(), name);
    });
    if (!taken) {
      FSheets.push_back(std::make_unique<TXlsSheet>(name));
      return *FSheets.back();
    }
  }
}

TXlsSheet* TXlsWorkbook::FindSheet(const std::string& name) {
  for (auto& sheet : FSheets)
    if (sheet->Name() == name) return sheet.get();
  return nullptr;
}

std::int32_t TXlsWorkbook::LastEmptySheet() const {
  for (std::int32_t i = SheetCount() - 1; i >= 0; --i)
    if (FSheets[static_cast<std::size_t>(i)]->Empty()) return i;
  return -1;
}

std::int32_t TXlsWorkbook::FirstEmptySheet() const {
  for (std::int32_t i = 0; i < SheetCount(); ++i)
    if (FSheets[static_cast<std::size_t>(i)]->Empty()) return i;
  return -1;
}

// An index outside the table gives black instead of an error.
std::uint32_t TXlsWorkbook::PaletteColor(std::int32_t index) {
  return index >= 0 && index < 65 ? kPalette[index] : 0;
}

void TXlsWorkbook::SaveToFile(const std::string& fileName) const {
  // Without merged areas (which the writer places cell by cell) the workbook is written row
  // by row through temporary files instead of being held whole in memory a second time.
  const bool byRows = std::all_of(FSheets.begin(), FSheets.end(),
                                  [](const auto& sheet) { return sheet->Merges().empty(); });
  // Should a sheet or the commit raise, the writer's destructor removes the temporary file on the
  // way out.
  TXlsStreamWriter writer(fileName, !byRows);
  for (const auto& sheet : FSheets) writer.AddSheet(*sheet);
  writer.Commit();
}

// The state of one output file. A null Book means that it is finished or given up, and a non-empty
// Temp names a file that still has to be removed.
struct TXlsStreamWriter::TImpl {
  std::string FileName, Temp;
  lxw_workbook* Book = nullptr;
  std::unique_ptr<TFormatCache> Formats;
  std::set<std::string> Names;
  bool Merges = true;

  // Gives up the output and can be called repeatedly. The cache goes first because it points into
  // the workbook. Closing frees the workbook but also writes the file, so the removal has to come
  // after it.
  void Discard() {
    Formats.reset();
    if (Book != nullptr) workbook_close(Book);
    Book = nullptr;
    if (!Temp.empty()) std::remove(Temp.c_str());
    Temp.clear();
  }
};

TXlsStreamWriter::TXlsStreamWriter(const std::string& fileName, bool mergedAreas)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->FileName = fileName;
  FImpl->Merges = mergedAreas;
  const std::string folder = base::ExtractFilePath(fileName);
  // The temporary file lies in the target's folder so that the final rename stays within one file
  // system and can replace the target in a single step.
  FImpl->Temp = base::GetTempFile(folder.empty() ? std::string("./") : folder, ".xlsx-");
  lxw_workbook_options options{};
  // In low-memory mode the library flushes each row when a later one begins. A merge writes cells
  // ahead over several rows, so the two do not go together.
  options.constant_memory = mergedAreas ? LXW_FALSE : LXW_TRUE;
  FImpl->Book = workbook_new_opt(FImpl->Temp.c_str(), &options);
  if (FImpl->Book == nullptr) {
    // The destructor does not run when a constructor throws, so the temporary file has to be
    // removed here.
    FImpl->Discard();
    throw EWorkbookError("无法创建文件: " + fileName);
  }
  FImpl->Formats = std::make_unique<TFormatCache>(FImpl->Book);
}

TXlsStreamWriter::~TXlsStreamWriter() {
  // After a successful Commit there is neither a workbook nor a temporary name left, and this does
  // nothing.
  FImpl->Discard();
}

void TXlsStreamWriter::AddSheet(const TXlsSheet& sheet) {
  if (FImpl->Book == nullptr) throw EWorkbookError("工作簿已写完: " + FImpl->FileName);
  // Names are compared as the file will hold them, cut and in upper case, so two long names that
  // differ only after the cut count as the same.
  if (!FImpl->Names.insert(base::UpperCase(CutSheetName(sheet.Name()))).second)
    throw EWorkbookError("工作表名称重复: " + sheet.Name());
  // Checked before the sheet is made, because a row-by-row workbook cannot take merged areas.
  if (!FImpl->Merges && !sheet.Merges().empty())
    throw EWorkbookError("工作表含有合并单元格: " + sheet.Name());
  lxw_worksheet* ws = workbook_add_worksheet(FImpl->Book, CutSheetName(sheet.Name()).c_str());
  if (ws == nullptr) throw EWorkbookError("工作表名称无效: " + sheet.Name());
  WriteSheet(sheet, ws, *FImpl->Formats);
}

// Finishes the file on its temporary name, permissions included, while the old file still stands
// under the target name; only the rename replaces it. A second call raises, as does AddSheet
// afterwards.
void TXlsStreamWriter::Commit() {
  if (FImpl->Book == nullptr) throw EWorkbookError("工作簿已写完: " + FImpl->FileName);
  const std::string& fileName = FImpl->FileName;
  const std::string& temp = FImpl->Temp;
  FImpl->Formats.reset();
  const lxw_error closed = workbook_close(FImpl->Book);
  // Closing frees the workbook even when it fails, so the pointer is cleared before Discard could
  // close it again.
  FImpl->Book = nullptr;
  if (closed != LXW_NO_ERROR) {
    const std::string reason = lxw_strerror(closed);
    FImpl->Discard();
    throw EWorkbookError("无法写入文件: " + reason);
  }
  // The temporary file was made private; the workbook is the user's like any file saved.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A umask of 022 gives the permissions 0644.
  if (::chmod(temp.c_str(), 0666 & ~mask) != 0) {
    FImpl->Discard();
    throw EWorkbookError("无法写入文件: " + fileName);
  }
  base::SyncPath(temp);
  if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
    FImpl->Discard();
    throw EWorkbookError("无法写入文件: " + fileName);
  }
  // The temporary name no longer exists after the rename; clearing it keeps the destructor from
  // trying to remove it.
  FImpl->Temp.clear();
}

// Reads everything into local lists and replaces the sheets in the last step, so a file that is
// refused or damaged leaves the current content as it was.
void TXlsWorkbook::ReadFromFile(const std::string& fileName) {
  base::TZipFile zip;
  try {
    zip.Open(fileName);
  } catch (const base::Exception& e) {
    throw EWorkbookError("不是工作簿文件: " + fileName + "\n" + e.what());
  }
  for (int i = 0; i < zip.Count(); ++i)
    if (IsForeignPart(zip.Entry(i).Name()))
      throw EWorkbookError("工作簿含有本程序无法保留的内容（图表、图片、宏、批注等）: " + fileName);
  const pugi::xml_document workbook = ParseWorkbookEntry(zip, "xl/workbook.xml");
  const pugi::xml_document rels = ParseWorkbookEntry(zip, "xl/_rels/workbook.xml.rels");
  const pugi::xml_document shared = ParseWorkbookEntry(zip, "xl/sharedStrings.xml");
  const pugi::xml_document styleDoc = ParseWorkbookEntry(zip, "xl/styles.xml");
  // A zip file without a workbook part gives an empty document, which is caught here.
  if (!workbook.child("workbook")) throw EWorkbookError("不是工作簿文件: " + fileName);
  std::vector<std::string> strings;
  // Cells refer to these strings by position, so empty ones are kept too.
  for (auto si : shared.child("sst").children("si")) strings.push_back(WorkbookTextOf(si));
  std::vector<TXlsFormat> styles = ReadStyles(styleDoc);
  // Has to be a copy: the loop below also clears the font of the first style, and the rest would
  // then be compared with an empty one.
  const TXlsFormat defaults = styles.empty() ? TXlsFormat{} : styles.front();
  for (TXlsFormat& f : styles) Normalise(f, defaults);

  std::vector<std::unique_ptr<TXlsSheet>> sheets;
  for (auto entry : workbook.child("workbook").child("sheets").children("sheet")) {
    auto sheet = std::make_unique<TXlsSheet>(entry.attribute("name").value());
    const std::string id = entry.attribute("r:id").value();
    std::string target;
    // A sheet entry names only a relationship id; the relationship tells which part holds the
    // cells.
    for (auto rel : rels.child("Relationships").children("Relationship"))
      if (id == rel.attribute("Id").value()) target = rel.attribute("Target").value();
    if (target.empty()) throw EWorkbookError("工作簿文件已损坏: " + fileName);
    // A target with a leading slash counts from the root of the package, others from "xl/":
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    if (target.front() == '/')
      target.erase(0, 1);
    else
      target = "xl/" + target;
    const pugi::xml_document doc = ParseWorkbookEntry(zip, target);
    const auto ws = doc.child("worksheet");
    if (!ws) throw EWorkbookError("工作簿文件已损坏: " + target);
    sheet->SummaryBelow =
        ws.child("sheetPr").child("outlinePr").attribute("summaryBelow").as_bool(true);
    for (auto col : ws.child("cols").children("col")) {
      // One entry covers a range counted from 1: min 2 and max 4 set columns 1 to 3. The cut at
      // the largest sheet keeps a damaged max from making endless columns, and a min of 0 or none
      // skips the entry.
      const unsigned last = std::min<unsigned>(col.attribute("max").as_uint(), kMaxSheetCols);
      for (unsigned c = col.attribute("min").as_uint(); c >= 1 && c <= last; ++c) {
        TXlsColumn& column = sheet->Column(static_cast<std::int32_t>(c) - 1);
        column.Width = ColPixelsOf(col.attribute("width").as_double());
        column.Hidden = col.attribute("hidden").as_bool();
      }
    }
    for (auto row : ws.child("sheetData").children("row")) {
      const std::int32_t r = row.attribute("r").as_int() - 1;
      // A row without a usable number is skipped together with its cells.
      if (r < 0 || r >= kMaxSheetRows) continue;
      TXlsRow& info = sheet->Row(r);
      // Only a height marked as custom is taken over; the others stay at -1, the default.
      if (row.attribute("customHeight").as_bool())
        info.Height = RowPixelsOf(row.attribute("ht").as_double());
      info.Level = std::clamp(row.attribute("outlineLevel").as_int(), 0, 7);
      for (auto c : row.children("c")) {
        std::int32_t col = 0, rr = 0;
        // The cell's own reference decides where it goes, not the row element around it.
        if (!ParseRef(c.attribute("r").value(), col, rr)) continue;
        if (c.child("f"))
          throw EWorkbookError("工作簿含有公式，本程序无法保留: " + fileName);
        const std::string_view type = c.attribute("t").value();
        if (type == "s") {
          const std::size_t i = c.child("v").text().as_uint();
          sheet->SetText(col, rr, i < strings.size() ? strings[i] : std::string());
        } else if (type == "inlineStr") {
          sheet->SetText(col, rr, WorkbookTextOf(c.child("is")));
        } else if (type == "str") {
          sheet->SetText(col, rr, c.child("v").text().get());
        } else if (c.child("v")) {
          const double value = c.child("v").text().as_double();
          // Whole numbers that fit become Integer and the rest Float: 3 is an Integer, 2.5 and
          // 3000000000 are Floats. The range test must come before the cast, which is undefined
          // for values that do not fit.
          if (value == std::floor(value) && std::fabs(value) <= 2147483647.0)
            sheet->SetInteger(col, rr, static_cast<std::int32_t>(value));
          else
            sheet->SetFloat(col, rr, value);
        } else {
          // A cell with only a format still becomes a cell with empty text, so the format is kept
          // and the sheet no longer counts as empty.
          sheet->SetText(col, rr, "");
        }
        const std::size_t s = c.attribute("s").as_uint();
        // A cell without a style attribute gets style 0, the first one; an index past the list
        // gives the default format.
        sheet->Cell(col, rr).Format = s < styles.size() ? styles[s] : TXlsFormat{};
      }
    }
    for (auto merge : ws.child("mergeCells").children("mergeCell")) {
      const std::string ref = merge.attribute("ref").value();
      const std::size_t colon = ref.find(':');
      TXlsRect rect;
      // "A1:C2" gives columns 0 to 2 and rows 0 to 1. A reference without a colon or with a
      // damaged half is skipped.
      if (colon == std::string::npos || !ParseRef(ref.substr(0, colon), rect.Left, rect.Top) ||
          !ParseRef(ref.substr(colon + 1), rect.Right, rect.Bottom))
        continue;
      // The answer is not needed: of two overlapping areas the first one stays.
      sheet->AddMerge(rect);
    }
    sheets.push_back(std::move(sheet));
  }
  if (sheets.empty()) throw EWorkbookError("工作簿没有工作表: " + fileName);
  // The old sheets are destroyed here, so references and pointers to them taken before the call
  // end with it.
  FSheets = std::move(sheets);
}

}  // namespace report
