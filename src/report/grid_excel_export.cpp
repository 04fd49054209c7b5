/*
 * Turns grid controls into .xlsx workbooks by asking the grid's source for displayed texts and
 * cell attributes and writing them as typed, formatted cells. Filter rows are dropped first, so a
 * row's place in the filtered list, not its grid number, decides its sheet row. Stacked blocks
 * share one sheet: each block needs its sheet and row offset before it writes, and titles and grid
 * rows must be settled before offsets are computed. Long grids are cut into chunks that a stream
 * writer takes sheet by sheet, with the first failure remembered until the save. A third path
 * copies whole grids with alignments, selection and frozen panes. In all of them a cell's format
 * is assigned before its value, because the value may add a number format.
 */
#include "report/grid_excel_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/dialogs.h"
#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/str_utils.h"

namespace report {

namespace {

using grids::TCellAttrInfo;
using grids::TColor;
using grids::TGridControlCore;

constexpr char kYesText[] = "是";
constexpr char kNoText[] = "否";
// PutValue cuts a text to this limit before it decides the cell's type.
constexpr std::size_t kMaxCellChars = 32767;
// A fill of this colour (the grid's selection-like blue) is left out of the workbook.
constexpr TColor kNoFillColor = 0x00E2B598;
// Also the height of exported rows for which the grid reports none.
constexpr std::int32_t kTitleHeight = 18;
constexpr std::int32_t kRightColumnWidth = 20;

// The colours the system colours stand for (as a classic desktop shows them).
std::uint32_t SystemRgb(std::uint32_t index) {
  // The index is the low byte of a grid colour whose top byte is FF; an index without a case here
  // gets the button-face grey.
  switch (index) {
    case 0x05:  // window
      return 0xFFFFFF;
    case 0x08:  // window text
      return 0x000000;
    case 0x0F:  // button face
      return 0xF0F0F0;
    case 0x18:  // tooltip background
      return 0xFFFFE1;
    case 0x1B:  // gradient of the active caption
      return 0xB9D1EA;
    default:
      return 0xF0F0F0;
  }
}

// 0x00RRGGBB of a grid colour; fallback for "the grid's default".
std::uint32_t ExportRgbOf(TColor color, std::uint32_t fallback) {
  // Tested before the system colours, so that the caller's fallback wins whatever bits the default
  // colour has.
  if (color == grids::kClDefault) return fallback;
  if ((color & 0xFF000000u) == 0xFF000000u) return SystemRgb(color & 0xFFu);
  // Grid colours keep red in the lowest byte, so red and blue change places: 0x00E2B598 becomes
  // 0x98B5E2.
  return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

// Widths outside 1 to 3 draw nothing. FormatOf turns a border width of 0 into 1 before it calls
// this; a diagonal width of 0 stays no line.
TXlsLine LineOfWidth(std::int32_t width) {
  switch (width) {
    case 1:
      return TXlsLine::Thin;
    case 2:
      return TXlsLine::Medium;
    case 3:
      return TXlsLine::Thick;
    default:
      return TXlsLine::None;
  }
}

// A text of several characters that starts with 0 is refused, so that a code such as "007" keeps
// its zeros as text, while a lone "0" is a number. The value is left untouched on failure.
bool IsInteger(const std::string& s, std::int32_t& value) {
  if (s.size() > 1 && s[0] == '0') return false;
  int v = 0;
  if (!base::TryStrToInt(s, v)) return false;
  value = v;
  return true;
}

bool IsFloat(const std::string& s, double& value) {
  // strtod skips leading blanks by itself, so texts with outer blanks are turned away here and
  // stay texts.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front())) ||
      std::isspace(static_cast<unsigned char>(s.back())))
    return false;
  // "0.5" passes, while "00.5" and "0x10" do not.
  if (s.size() > 1 && s[0] == '0' && s[1] != '.') return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  // The whole text must be consumed, so "12kg" fails, and the finite test drops "inf", "nan" and
  // overflowing numbers. The value may have been overwritten even when the answer is false.
  return end == s.c_str() + s.size() && std::isfinite(value);
}

// The runs of a small RTF text: groups, \b \i \ul (and their 0 / \ulnone forms), \par and
// \line as line breaks, \'hh as GBK bytes, \uN as a character; destinations such as font and
// colour tables are skipped.
std::vector<TXlsRun> RtfRuns(const std::string& rtf) {
  // The formatting in force inside one RTF group. An opening brace copies it and a closing brace
  // returns to the outer one, so a change made in a group ends with it.
  struct TState {
    bool Bold = false, Italic = false, Underline = false, Skip = false;
  };
  std::vector<TState> stack{{}};
  std::vector<TXlsRun> runs;
  // Bytes wait here until a run ends, because a GBK character may arrive as two separate \'hh
  // escapes: \'d6\'d0 is the single character 中. Decoding byte by byte would break it.
  std::string gbk;
  // Decodes the waiting bytes and gives them the style on top of the stack, so it has to run
  // before that style or the stack changes. Text in the same style as the last run is joined to
  // it. Bytes that cannot be decoded become one "?" instead of ending the export.
  auto flushGbk = [&] {
    if (gbk.empty()) return;
    std::string text;
    try {
      text = base::GbkToUtf8(gbk);
    } catch (...) {
      text = "?";
    }
    gbk.clear();
    const TState& s = stack.back();
    if (!runs.empty() && runs.back().Bold == s.Bold && runs.back().Italic == s.Italic &&
        runs.back().Underline == s.Underline)
      runs.back().Text += text;
    else
      runs.push_back({text, s.Bold, s.Italic, s.Underline});
  };
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '{' || c == '}') {
      // The waiting text still belongs to the group that is being left or interrupted, so it takes
      // that group's style.
      flushGbk();
      if (c == '{') {
        // The bottom state is never popped, so surplus closing braces cannot empty the stack that
        // the rest of the loop reads.
        stack.push_back(stack.back());
      } else if (stack.size() > 1) {
        stack.pop_back();
      }
      ++i;
      continue;
    }
    // Line breaks in the RTF source are layout; \par and \line make the real ones.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      if (!stack.back().Skip) gbk += c;
      ++i;
      continue;
    }
    // A control word or symbol.
    ++i;
    if (i >= rtf.size()) break;
    // Both hex digits must be present; a truncated escape falls through to the control symbols
    // below.
    if (rtf[i] == '\'' && i + 2 < rtf.size()) {
      const std::string hex = rtf.substr(i + 1, 2);
      if (!stack.back().Skip) gbk += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
      i += 3;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(rtf[i]))) {
      if (rtf[i] == '*')
        stack.back().Skip = true;
      else if (!stack.back().Skip)
        gbk += rtf[i];
      ++i;
      continue;
    }
    std::string word;
    while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) word += rtf[i++];
    std::string number;
    // A minus sign or a digit directly after the letters belongs to the control word as its
    // number.
    if (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
      number += rtf[i++];
      while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) number += rtf[i++];
    }
    // One blank ends a control word and is part of it; a second blank would be text.
    if (i < rtf.size() && rtf[i] == ' ') ++i;
    // \b0 switches off, while \b without a number, or with another one, switches on.
    const bool off = number == "0";
    TState& s = stack.back();
    if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
        word == "pict") {
      s.Skip = true;
    } else if (word == "b" || word == "i" || word == "ul" || word == "ulnone" || word == "plain") {
      // Text read so far keeps the old style, so it is flushed before the flags change.
      flushGbk();
      if (word == "b") s.Bold = !off;
      if (word == "i") s.Italic = !off;
      if (word == "ul") s.Underline = !off;
      if (word == "ulnone") s.Underline = false;
      if (word == "plain") s.Bold = s.Italic = s.Underline = false;
    } else if ((word == "par" || word == "line") && !s.Skip) {
      gbk += '\n';
    } else if (word == "tab" && !s.Skip) {
      gbk += '\t';
    } else if (word == "u" && !number.empty() && !s.Skip) {
      // The buffer holds GBK bytes and the character below is UTF-8, so the buffer is emptied
      // first to keep both the order and the encodings apart.
      flushGbk();
      long code = std::strtol(number.c_str(), nullptr, 10);
      if (code < 0) code += 65536;
      std::string utf8;
      const auto cp = static_cast<std::uint32_t>(code);
      // UTF-8 by hand, in one to three bytes: 20013 is 0x4E2D and gives E4 B8 AD.
      if (cp < 0x80) {
        utf8 += static_cast<char>(cp);
      } else if (cp < 0x800) {
        utf8 += static_cast<char>(0xC0 | (cp >> 6));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        utf8 += static_cast<char>(0xE0 | (cp >> 12));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      }
      // Starts a run of its own; later text in the same style is appended to it by flushGbk.
      runs.push_back({utf8, s.Bold, s.Italic, s.Underline});
      // The substitute character that follows \uN is skipped.
      if (i < rtf.size() && rtf[i] == '?') ++i;
    }
  }
  flushGbk();
  // The closing \par of the last paragraph would show as empty lines at the bottom of the cell.
  // Just the last run is trimmed, and its text may end up empty.
  while (!runs.empty() && !runs.back().Text.empty() && runs.back().Text.back() == '\n')
    runs.back().Text.pop_back();
  return runs;
}

TCellAttrInfo AttributesOf(TGridControlCore& grid, std::int32_t col, std::int32_t row,
                           grids::TCellAttributes asked) {
  // Without a source the attributes keep their defaults. The mask tells the source which
  // attributes are wanted.
  TCellAttrInfo info;
  if (grid.Source() != nullptr) grid.Source()->QueryCellAttribute(col, row, asked, info);
  return info;
}

std::string ExportTextOf(TGridControlCore& grid, std::int32_t col, std::int32_t row) {
  return grid.Source() != nullptr ? grid.Source()->QueryCellValue(col, row) : std::string();
}

std::int32_t MergeIdOf(TGridControlCore& grid, std::int32_t col, std::int32_t row) {
  // Asks for the merge id alone, since the merge scans call this several times per cell. The scans
  // treat 0 as "not merged".
  return AttributesOf(grid, col, row, grids::ca::kMergeId).MergeId;
}

// The filter rows (the editable fixed rows below the titles) hold the grid's filter choices,
// not data: a workbook gets every other row.
bool IsFilterRow(const TGridControlCore& grid, std::int32_t row) {
  // With 3 fixed rows of which 1 is editable, row 2 is the filter row.
  return row >= grid.FixedRows() - grid.FixedEditRows() && row < grid.FixedRows();
}

// Grid row numbers in ascending order; the index in the list is the row's place on the sheet.
// AddGrid's binary search relies on the order.
std::vector<std::int32_t> ExportedRows(const TGridControlCore& grid) {
  std::vector<std::int32_t> rows;
  rows.reserve(static_cast<std::size_t>(std::max(grid.RowCount(), 0)));
  for (std::int32_t r = 0; r < grid.RowCount(); ++r)
    if (!IsFilterRow(grid, r)) rows.push_back(r);
  return rows;
}

// A cell's format, then its value (which may add its number format).
void PutCell(TXlsSheet& sheet, std::int32_t col, std::int32_t row, const TCellAttrInfo& info,
             const std::string& text, bool checkedIsTrue = false) {
  // The whole format is assigned first. In the other order it would wipe the percent format that
  // PutValue may set.
  sheet.Cell(col, row).Format = ORVAPQExportGridToExcel::FormatOf(info);
  ORVAPQExportGridToExcel::PutValue(sheet, col, row, info.CellKind, text, checkedIsTrue);
}

// "12.5%" as 0.125 shown with the text's decimals ("0.0%"); false for any other text.
bool IsPercent(const std::string& s, double& value, std::string& format) {
  // PutValue comes here after the plain number tests have failed, which they do because of the
  // "%". What precedes the sign must itself pass one of them, so "007%" stays text.
  if (s.size() < 2 || s.back() != '%') return false;
  const std::string number = s.substr(0, s.size() - 1);
  std::int32_t i = 0;
  if (IsInteger(number, i)) {
    value = i;
  } else if (!IsFloat(number, value)) {
    return false;
  }
  value /= 100;
  const std::size_t dot = number.find('.');
  // "7%" has no point and becomes 0.07 with "0%"; "12.50%" has two decimals and gets "0.00%". More
  // than 15 decimals are shown as 15.
  const std::size_t decimals = dot == std::string::npos ? 0 : number.size() - dot - 1;
  format =
      decimals == 0 ? "0%" : "0." + std::string(std::min<std::size_t>(decimals, 15), '0') + "%";
  return true;
}

std::string SanitiseSheetName(const std::string& name) {
  // Works byte by byte on UTF-8, because the replaced characters are ASCII and do not occur inside
  // longer sequences. "A/B[1]" becomes "A-B(1)", so the length stays the same.
  std::string result;
  for (const char c : name) {
    switch (c) {
      case '/':
      case '\\':
      case '?':
      case ':':
      case '*':
        result += '-';
        break;
      case '[':
        result += '(';
        break;
      case ']':
        result += ')';
        break;
      default:
        result += c;
    }
  }
  return result;
}

// Takes a sheet by the rules of the block exports and prepares it.
TXlsSheet& TakeSheet(TXlsWorkbook& book, const std::string& name) {
  const std::string clean = SanitiseSheetName(name);
  TXlsSheet* sheet = clean.empty() ? nullptr : book.FindSheet(clean);
  // Without a sheet of that name, the last empty sheet is used up before a new one is added.
  if (sheet == nullptr) {
    const std::int32_t empty = book.LastEmptySheet();
    sheet = empty >= 0 ? &book.Sheet(empty) : &book.AddSheet();
  }
  if (!clean.empty()) {
    // The comparison ignores letter case, and it runs before the sheet is renamed or cleared, so a
    // clash leaves the cells of existing sheets as they were.
    for (std::int32_t i = 0; i < book.SheetCount(); ++i) {
      TXlsSheet& other = book.Sheet(i);
      if (&other != sheet && base::SameText(other.Name(), clean))
        throw EWorkbookError("工作表名称重复: " + clean);
    }
    sheet->SetName(clean);
  }
  sheet->Clear();
  sheet->SummaryBelow = false;
  return *sheet;
}

bool SaveWorkbook(const TXlsWorkbook& book, const std::string& fileName, const char* message) {
  // An exception derived from base::Exception becomes a prompt and a false answer; other types
  // pass through to the caller.
  try {
    book.SaveToFile(fileName);
    return true;
  } catch (const base::Exception&) {
    base::ShowPrompt(message);
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace ORVAPQExportGridToExcel {

std::string GetExcelFileName(const std::string& name) {
  // A name that is not blank is used untrimmed, and the extension is added, not exchanged: "a.xls"
  // becomes "a.xls.xlsx". Applying this twice changes nothing, so ConfirmOverwrite and the
  // exporters arrive at the same file.
  std::string result = base::Trim(name).empty() ? std::string("新建Excel文件") : name;
  if (base::LowerCase(base::ExtractFileExt(result)) != kExcelExtension) result += kExcelExtension;
  return result;
}

std::string FreeSheetName(TXlsWorkbook& book, const TXlsSheet& sheet,
                          const std::string& name) {
  // Both sides of the comparison are cut first, because two long names that differ only behind the
  // cut would be the same in the file.
  const std::string base = CutSheetName(SanitiseSheetName(name));
  const auto taken = [&](const std::string& candidate) {
    for (std::int32_t i = 0; i < book.SheetCount(); ++i) {
      const TXlsSheet& other = book.Sheet(i);
      if (&other != &sheet && base::SameText(CutSheetName(other.Name()), candidate)) return true;
    }
    return false;
  };
  std::string candidate = base;
  for (int n = 2; taken(candidate); ++n) {
    // Built by appending: GCC 12 at -O3 warns falsely about "(" + std::string.
    std::string suffix = "(";
    suffix += std::to_string(n);
    suffix += ')';
    // Cut the stem so that the number stays within the file's length.
    std::string stem = base;
    // Takes one character at a time off the stem until cutting no longer shortens the whole name.
    // Otherwise the cut could remove the number and the candidate would remain taken.
    while (!stem.empty() && CutSheetName(stem + suffix).size() < (stem + suffix).size()) {
      // Steps back over UTF-8 continuation bytes to the first byte of the last character, so that
      // 表 (E8 A1 A8) goes as a whole and not in part.
      std::size_t last = stem.size() - 1;
      while (last > 0 && (static_cast<unsigned char>(stem[last]) & 0xC0) == 0x80) --last;
      stem.erase(last);
    }
    candidate = stem + suffix;
  }
  return candidate;
}

std::string InFolderOf(const std::string& comparisonFile, const std::string& name) {
  if (!base::ExtractFilePath(name).empty()) return name;
  return base::ExtractFilePath(comparisonFile) + name;
}

bool ConfirmOverwrite(const std::string& fileName) {
  // Tests the name with its extension, the one the exporters write to.
  const std::string name = GetExcelFileName(fileName);
  if (!base::FileExists(name)) return true;
  if (base::ConfirmDlg("文件已存在，是否需要覆盖？") != base::kMrYes) return false;
  if (base::IsFileLocked(name)) {
    base::ShowPrompt(kMsgCannotOverwrite);
    return false;
  }
  // The old workbook stays until the export has written the new one in its place.
  return true;
}

void PutValue(TXlsSheet& sheet, std::int32_t col, std::int32_t row, std::uint8_t kind,
              const std::string& text, bool checkedIsTrue) {
  const std::string s = base::Utf8Prefix(text, kMaxCellChars);
  // Kinds 0 and 2 are typed by their text, trying integer, then float, then percent, and keeping
  // it as text when all three fail. The default branch writes the text unconverted, so "12" stays
  // text there.
  switch (kind) {
    case 0:
    case 2: {
      std::int32_t i = 0;
      double d = 0;
      std::string percent;
      if (IsInteger(s, i)) {
        sheet.SetInteger(col, row, i);
      } else if (IsFloat(s, d)) {
        sheet.SetFloat(col, row, d);
      } else if (IsPercent(s, d, percent)) {
        sheet.SetFloat(col, row, d);
        sheet.Cell(col, row).Format.NumFormat = percent;
      } else {
        sheet.SetText(col, row, s);
      }
      break;
    }
    case 1:
      // An exact, case-sensitive match: an empty text, "t" or the other spelling of the checked
      // value all give the "no" text.
      sheet.SetText(col, row, s == (checkedIsTrue ? "True" : "T") ? kYesText : kNoText);
      break;
    // These kinds get an empty rich cell; their displayed text is not written.
    case 4:
    case 5:
      sheet.SetRich(col, row, {});
      break;
    case 6:
      sheet.SetRich(col, row, RtfRuns(s));
      break;
    default:
      sheet.SetText(col, row, s);
  }
}

std::int32_t PaletteIndexOf(TColor color) {
  // Grids use a handful of colours: the last answer is kept for the next cell.
  thread_local TColor lastColor = 0;
  // -1 means that nothing is kept yet. The colour alone could not tell, because its starting value
  // 0 is also a real colour. Each thread has its own pair.
  thread_local std::int32_t lastIndex = -1;
  if (lastIndex >= 0 && color == lastColor) return lastIndex;
  const std::uint32_t rgb = ExportRgbOf(color, 0xFFFFFF);
  std::int32_t best = 0;
  int bestDistance = 1 << 30;
  // The distance is the sum of the three channel differences: 0xF0F0F0 lies 3 * 15 = 45 from
  // white. The strict comparison lets the lowest index win a tie.
  for (std::int32_t i = 0; i < 65; ++i) {
    const std::uint32_t p = TXlsWorkbook::PaletteColor(i);
    const int distance =
        std::abs(static_cast<int>((rgb >> 16) & 0xFF) - static_cast<int>((p >> 16) & 0xFF)) +
        std::abs(static_cast<int>((rgb >> 8) & 0xFF) - static_cast<int>((p >> 8) & 0xFF)) +
        std::abs(static_cast<int>(rgb & 0xFF) - static_cast<int>(p & 0xFF));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  lastColor = color;
  lastIndex = best;
  return best;
}

// Maps attributes one by one and sets no alignment; callers that need one add it afterwards. Only
// right and bottom borders are written, so the line on a cell's left or top comes from its
// neighbour.
TXlsFormat FormatOf(const TCellAttrInfo& info) {
  TXlsFormat f;
  f.FontName = info.FontName;
  f.FontSize = info.FontSize;
  f.FontColor = ExportRgbOf(info.FontColor, 0x000000);
  f.Bold = (info.FontStyle & grids::kFsBold) != 0;
  f.Italic = (info.FontStyle & grids::kFsItalic) != 0;
  f.Underline = (info.FontStyle & grids::kFsUnderline) != 0;
  f.StrikeOut = (info.FontStyle & grids::kFsStrikeOut) != 0;
  f.Wrap = true;
  // For the excluded colour FillIndex keeps the default of a new TXlsFormat.
  if (info.BackColor != kNoFillColor) f.FillIndex = PaletteIndexOf(info.BackColor);
  f.DiagDown = info.Diagonal != 0;
  f.DiagUp = info.AntiDiagonal != 0;
  f.DiagColorIndex = 8;
  // Both diagonals share one line style, so the wider one decides: widths 1 and 2 give Medium for
  // both.
  f.DiagLine = LineOfWidth(std::max(info.Diagonal, info.AntiDiagonal));
  // A width of 0 still draws a thin border, which gives exported cells a visible frame.
  f.Right = LineOfWidth(info.RightLine == 0 ? 1 : info.RightLine);
  f.Bottom = LineOfWidth(info.BottomLine == 0 ? 1 : info.BottomLine);
  f.RightColorIndex = f.BottomColorIndex = 8;
  return f;
}

// Levels 0, 1, 2, 1, 0 give outlines 0, 1, 2, 1, 0: the first row raises the three rows below it,
// and the second row raises the third once more. The outline therefore counts the open ancestors
// within the given rows, not the tree level itself.
void GroupRows(TXlsSheet& sheet, TGridControlCore& grid, const std::int32_t* rows,
               std::size_t count, std::int32_t offset) {
  if (!grid.ShowTree()) return;
  std::vector<std::int32_t> levels;
  levels.reserve(count);
  for (std::size_t i = 0; i < count; ++i) levels.push_back(grid.RowLevel(rows[i]));
  std::vector<std::int32_t> outline(levels.size(), 0);
  // Written as i + 1 < size because size - 1 would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
    // A row opens a group only when the very next row is deeper; rows below level 7 in the tree
    // open none.
    if (levels[i] > 7 || levels[i + 1] <= levels[i]) continue;
    for (std::size_t k = i + 1; k < levels.size() && levels[k] > levels[i]; ++k) {
      if (++outline[k] > 7) throw EWorkbookError("分组层次超过7级");
    }
  }
  for (std::size_t i = 0; i < outline.size(); ++i) {
    // Rows outside any group are not touched.
    if (outline[i] > 0) sheet.Row(static_cast<std::int32_t>(i) + offset).Level = outline[i];
  }
}

bool ExportLargeGridToExcel(TGridControlCore& grid, const std::string& fileName,
                            const std::string& sheetNamePrefix) {
  TExtExcelExporter exporter(fileName, sheetNamePrefix);
  const std::vector<std::int32_t> rows = ExportedRows(grid);
  const auto count = static_cast<std::int32_t>(rows.size());
  // Chunks are counted in exported rows but handed over as grid row numbers. With 70000 exported
  // rows the first chunk covers list places 0 to 65535 and the second 65536 to 69999. ExportRows
  // drops filter rows inside the range again, so the counts agree.
  for (std::int32_t first = 0; first < count; first += kChunkRows)
    exporter.ExportRows(grid, rows[first], rows[std::min(count, first + kChunkRows) - 1]);
  return exporter.Save();
}

bool ExportGridToExcel(TGridControlCore& grid, const std::string& fileName,
                       const std::string& sheetName) {
  // Filter rows do not count towards the limit. A grid with 65536 exported rows already takes the
  // long path, and there fills a single sheet. The sheet name then serves as the prefix.
  if (grid.RowCount() - grid.FixedEditRows() > kMaxBlockRows)
    return ExportLargeGridToExcel(grid, fileName, sheetName);
  TORVAGridToExcelExporter exporter(fileName, false, sheetName);
  exporter.AddBlock(std::make_unique<TGridToSheet>(grid, ""));
  exporter.ArrangeBlocks();
  return exporter.Export(true);
}

bool ExportTwoGridsToExcel(TGridControlCore& grid1, TGridControlCore& grid2,
                           const std::vector<std::string>& titles, const std::string& sheetName,
                           const std::string& fileName) {
  TORVAGridToExcelExporter exporter(fileName, false, sheetName);
  // A missing title leaves the block without a title row. The second grid is placed below the
  // first by ArrangeBlocks.
  exporter.AddBlock(std::make_unique<TGridToSheet>(grid1, titles.size() > 0 ? titles[0] : ""));
  exporter.AddBlock(std::make_unique<TGridToSheet>(grid2, titles.size() > 1 ? titles[1] : ""));
  exporter.ArrangeBlocks();
  return exporter.Export(true);
}

bool ExportTabsToExcel(TGridControlCore& grid, IORVAGridTabs& tabs, bool append,
                       const std::string& sheetName, const std::string& fileName) {
  if (tabs.TabCount() == 0) return false;
  TORVAGridToExcelExporter exporter(fileName, append, sheetName);
  TGridToSheet& block = exporter.AddBlock(std::make_unique<TGridToSheet>(grid, ""));
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < tabs.TabCount(); ++i) {
    // The tab comes first: it reloads the grid, and both the block's rows and its height are read
    // from the grid's current content.
    tabs.SetTabIndex(i);
    block.SetTitle(tabs.TabCaption(i));
    block.RowOffset = offset;
    if (!exporter.Export(false)) return false;
    // Must be read before the next tab replaces the rows. A titled tab with 10 rows and no filter
    // row has height 12, so the next tab starts 12 rows lower.
    offset += block.Height();
  }
  return exporter.Save();
}

bool ExportTreeNodesToExcel(TGridControlCore& grid, IORVAGridNodes& nodes,
                            const std::string& fileName) {
  TORVAGridToExcelExporter exporter(fileName, false, "");
  TGridToSheet& block = exporter.AddBlock(std::make_unique<TGridToSheet>(grid, ""));
  // Remembered because the loop moves the selection.
  const std::int32_t selected = nodes.SelectedNode();
  bool written = false;
  for (std::int32_t i = 0; i < nodes.NodeCount(); ++i) {
    nodes.SelectNode(i);
    // A node with no more than one row in the grid gets no sheet.
    if (grid.RowCount() <= 1) continue;
    // The one block is pointed at another sheet for each node and stays at row offset 0.
    block.Sheet = &exporter.GetSheet(nodes.NodeText(i));
    if (!block.Write()) return false;
    written = true;
  }
  const bool saved = exporter.Save();
  nodes.CollapseAll();
  // Selecting reloads the grid, so this comes after the export has read its last node and brings
  // back the rows shown before. The result is false when no node had rows, even if saving
  // succeeded.
  if (selected >= 0) nodes.SelectNode(selected);
  return written && saved;
}

}  // namespace ORVAPQExportGridToExcel

// ---------------------------------------------------------------------------------------------

TGridToSheet::TGridToSheet(TGridControlCore& grid, const std::string& title) : FGrid(grid) {
  SetTitle(title);
}

// A blank title counts as none. FTitleRow is both the title's row count and the shift of the grid
// rows below it, so a changed title can change Height and makes the offsets of later blocks stale.
void TGridToSheet::SetTitle(const std::string& title) {
  FTitle = base::Trim(title);
  FTitleRow = FTitle.empty() ? 0 : 1;
}

std::int32_t TGridToSheet::Height() const {
  // The exported rows, the title row if there is one, and the blank bottom row: 10 grid rows with
  // 1 filter row and a title give 11.
  return FGrid.RowCount() - FGrid.FixedEditRows() + FTitleRow + 1;
}
std::int32_t TGridToSheet::Width() const {
  return FGrid.ColCount() + 1;
}

bool TGridToSheet::Write() {
  if (Sheet == nullptr) return true;
  TXlsSheet& sheet = *Sheet;
  const std::int32_t c0 = 0, r0 = RowOffset, t = FTitleRow;
  const std::vector<std::int32_t> gridRows = ExportedRows(FGrid);
  const auto rows = static_cast<std::int32_t>(gridRows.size());
  const std::int32_t cols = FGrid.ColCount();
  // Fills the whole block with empty texts first, so that the blank bottom row and right-hand
  // column have cells too.
  for (std::int32_t r = r0; r < r0 + Height(); ++r) {
    sheet.ReserveRow(r, static_cast<std::size_t>(c0 + Width()));
    for (std::int32_t c = c0; c < c0 + Width(); ++c) sheet.SetText(c, r, "");
  }
  try {
    if (t == 1) sheet.Row(r0).Height = kTitleHeight;
    for (std::int32_t i = 0; i < rows; ++i) {
      const std::int32_t h = FGrid.RowHeight(gridRows[i]);
      sheet.Row(r0 + t + i).Height = h == 0 ? kTitleHeight : h;
    }
    sheet.Row(r0 + t + rows).Height = kTitleHeight;
    // Columns belong to the sheet, not to the block: with stacked blocks the one written last sets
    // the widths.
    for (std::int32_t c = 0; c < cols; ++c) sheet.Column(c0 + c).Width = FGrid.ColWidth(c);
    sheet.Column(c0 + cols).Width = kRightColumnWidth;

    if (t == 1) sheet.SetText(c0, r0, FTitle);
    for (std::int32_t c = 0; c < cols; ++c) {
      for (std::int32_t i = 0; i < rows; ++i) {
        const std::int32_t r = gridRows[i];
        // The merge id is left out of the request because the merge scan below asks for it
        // separately.
        PutCell(sheet, c0 + c, r0 + t + i,
                AttributesOf(FGrid, c, r, grids::ca::kAll & ~grids::ca::kMergeId),
                ExportTextOf(FGrid, c, r));
      }
    }
    // The title row and the blank bottom row borrow the look of the grid's top-left cell; the
    // right-hand column stays plain.
    const TXlsFormat edge = ORVAPQExportGridToExcel::FormatOf(
        AttributesOf(FGrid, 0, 0, grids::ca::kAll & ~grids::ca::kMergeId));
    for (std::int32_t c = c0; c < c0 + cols; ++c) {
      if (t == 1) sheet.Cell(c, r0).Format = edge;
      sheet.Cell(c, r0 + t + rows).Format = edge;
    }

    // Merged areas: a cell joins its left neighbour's area, else its upper neighbour's.
    std::vector<TXlsRect> rects;
    auto containing = [&](std::int32_t col, std::int32_t row) -> TXlsRect* {
      for (TXlsRect& rect : rects)
        if (rect.Contains(col, row)) return &rect;
      return nullptr;
    };
    // Going down each column, left to right, means the left and upper neighbours already have
    // their areas. In a 2 x 2 area the first cell opens it, the one below sets Bottom, and the
    // second column sets Right.
    for (std::int32_t c = 0; c < cols; ++c) {
      for (std::int32_t i = 0; i < rows; ++i) {
        const std::int32_t r = gridRows[i];
        const std::int32_t id = MergeIdOf(FGrid, c, r);
        if (id == 0) continue;
        const std::int32_t sc = c0 + c, sr = r0 + t + i;
        if (c > 0 && MergeIdOf(FGrid, c - 1, r) == id) {
          if (TXlsRect* rect = containing(sc - 1, sr)) rect->Right = sc;
          continue;
        }
        // Compares with the previous exported row, so a filter row in between does not split an
        // area.
        if (i > 0 && MergeIdOf(FGrid, c, gridRows[i - 1]) == id) {
          if (TXlsRect* rect = containing(sc, sr - 1)) rect->Bottom = sr;
          continue;
        }
        rects.push_back({sc, sr, sc, sr});
      }
    }
    if (cols > 0) {
      // The title and the bottom row are each merged across the grid's columns, without the blank
      // right-hand one.
      if (t == 1) rects.push_back({c0, r0, c0 + cols - 1, r0});
      rects.push_back({c0, r0 + t + rows, c0 + cols - 1, r0 + t + rows});
    }
    for (const TXlsRect& rect : rects) {
      // An area that the sheet does not accept keeps the format of its cell. The format is changed
      // on the top-left cell, the one a merged area shows.
      if (!sheet.AddMerge(rect)) continue;
      TXlsFormat& format = sheet.Cell(rect.Left, rect.Top).Format;
      if (rect.Left < rect.Right) format.HAlign = TXlsHAlign::Left;
      format.VAlign = TXlsVAlign::Centre;
    }
    ORVAPQExportGridToExcel::GroupRows(sheet, FGrid, gridRows.data(), gridRows.size(), r0 + t);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

TORVAGridToExcelExporter::TORVAGridToExcelExporter(const std::string& fileName, bool append,
                                                   const std::string& sheetName)
    : FFileName(ORVAPQExportGridToExcel::GetExcelFileName(fileName)) {
  // Read before the sheet is chosen, so that an existing sheet of that name is found and reused.
  if (append && base::FileExists(FFileName)) FWorkbook.ReadFromFile(FFileName);
  FSheet = &GetSheet(sheetName);
}

TGridToSheet& TORVAGridToExcelExporter::AddBlock(std::unique_ptr<TGridToSheet> block) {
  // The row offset is not set here; ArrangeBlocks or the caller has to do it. The returned
  // reference stays good when more blocks are added, since the list holds pointers. The block
  // refers to its grid, which must outlive it.
  block->Sheet = FSheet;
  FBlocks.push_back(std::move(block));
  return *FBlocks.back();
}

void TORVAGridToExcelExporter::ArrangeBlocks() {
  // Blocks of heights 12 and 8 start at rows 0 and 12. Heights are read now, so later changes to
  // titles or grid rows need a new call.
  std::int32_t offset = 0;
  for (auto& block : FBlocks) {
    block->RowOffset = offset;
    offset += block->Height();
  }
}

TXlsSheet& TORVAGridToExcelExporter::GetSheet(const std::string& name) {
  return TakeSheet(FWorkbook, name);
}

bool TORVAGridToExcelExporter::Export(bool save) {
  for (auto& block : FBlocks)
    if (!block->Write()) return false;
  // Reached only after all blocks were written, so a failed block leaves the file unsaved.
  return save ? Save() : true;
}

bool TORVAGridToExcelExporter::Save() {
  return SaveWorkbook(FWorkbook, FFileName, kMsgCannotSave);
}

// ---------------------------------------------------------------------------------------------

TExtExcelExporter::TExtExcelExporter(const std::string& fileName,
                                     const std::string& sheetNamePrefix)
    : FFileName(ORVAPQExportGridToExcel::GetExcelFileName(fileName)),
      FPrefix(sheetNamePrefix.empty() ? std::string("页签") : sheetNamePrefix) {}

TExtExcelExporter::~TExtExcelExporter() = default;

void TExtExcelExporter::ExportRows(TGridControlCore& grid, std::int32_t firstRow,
                                   std::int32_t lastRow) {
  // The number rises with each call, starting at 0. The sheet is local and is released once it has
  // been handed to the writer.
  TXlsSheet sheet(SanitiseSheetName(FPrefix) + "(续" + std::to_string(FSheets++) + ")");
  sheet.SummaryBelow = false;
  std::vector<std::int32_t> gridRows;
  for (std::int32_t r = firstRow; r <= lastRow; ++r)
    if (!IsFilterRow(grid, r)) gridRows.push_back(r);
  const auto rows = static_cast<std::int32_t>(gridRows.size());
  const std::int32_t cols = grid.ColCount();
  for (std::int32_t c = 0; c < cols; ++c) {
    const std::int32_t width = grid.ColWidth(c);
    // A width below 1 becomes a hidden column of width 0, so columns hidden in the grid keep their
    // place on the sheet.
    sheet.Column(c).Width = std::max(width, 0);
    sheet.Column(c).Hidden = width < 1;
  }
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int32_t h = grid.RowHeight(gridRows[i]);
    sheet.Row(i).Height = h > 0 ? h : kTitleHeight;
  }
  // Only the chunk's own rows form its groups.
  ORVAPQExportGridToExcel::GroupRows(sheet, grid, gridRows.data(), gridRows.size(), 0);
  // Every cell of the chunk gets its value and format, each row filled at once.
  for (std::int32_t i = 0; i < rows; ++i) {
    sheet.ReserveRow(i, static_cast<std::size_t>(cols));
    for (std::int32_t c = 0; c < cols; ++c)
      PutCell(sheet, c, i, AttributesOf(grid, c, gridRows[i], grids::ca::kAll),
              ExportTextOf(grid, c, gridRows[i]));
  }
  // After a failure further chunks are not written; Save reports it once for the whole export.
  if (!FFailure.empty()) return;
  try {
    // Created with the first sheet, so constructing the exporter does not yet open a writer.
    if (!FWriter) FWriter = std::make_unique<TXlsStreamWriter>(FFileName, false);
    FWriter->AddSheet(sheet);
  } catch (const base::Exception& e) {
    // Kept instead of raised, because the chunk loop does not look for errors. Save tests whether
    // this text is empty.
    FFailure = e.what();
    FWriter.reset();
  }
}

bool TExtExcelExporter::Save() {
  try {
    if (FFailure.empty() && !FWriter) {
      // No rows at all: a workbook with its one empty sheet.
      FWriter = std::make_unique<TXlsStreamWriter>(FFileName, false);
      FWriter->AddSheet(TXlsSheet("Sheet1"));
    }
    // Commit runs only if no chunk failed, so an incomplete workbook does not reach the target
    // name.
    if (FFailure.empty()) FWriter->Commit();
  } catch (const base::Exception& e) {
    FFailure = e.what();
  }
  // The writer is released on success and on failure alike, before the prompt appears.
  FWriter.reset();
  if (FFailure.empty()) return true;
  base::ShowPrompt(kMsgExportFailed);
  return false;
}

// ---------------------------------------------------------------------------------------------

void TMirokViewGridToExcel::AddGrid(TGridControlCore& grid, const std::string& sheetName) {
  const std::int32_t empty = FWorkbook.LastEmptySheet();
  TXlsSheet& sheet = empty >= 0 ? FWorkbook.Sheet(empty) : FWorkbook.AddSheet();
  // A taken name gets a number here, where TakeSheet would raise an error.
  if (!sheetName.empty())
    sheet.SetName(ORVAPQExportGridToExcel::FreeSheetName(FWorkbook, sheet, sheetName));
  sheet.Clear();
  sheet.SummaryBelow = false;
  const std::vector<std::int32_t> gridRows = ExportedRows(grid);
  const auto rows = static_cast<std::int32_t>(gridRows.size());
  const std::int32_t cols = grid.ColCount();
  // The sheet row of a grid row (a filter row gives the row that takes its place).
  const auto sheetRow = [&](std::int32_t row) {
    // With exported rows 0, 2, 3, grid row 3 gives sheet row 2, and filter row 1 gives sheet row
    // 1, where grid row 2 now lies. A row behind the last one gives the row count.
    return static_cast<std::int32_t>(std::lower_bound(gridRows.begin(), gridRows.end(), row) -
                                     gridRows.begin());
  };
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int32_t h = grid.RowHeight(gridRows[i]);
    // Rows without a height get 15 here, not kTitleHeight.
    sheet.Row(i).Height = h == 0 ? 15 : h;
  }
  for (std::int32_t c = 0; c < cols; ++c) sheet.Column(c).Width = grid.ColWidth(c);
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < cols; ++c) {
      const TCellAttrInfo info = AttributesOf(grid, c, gridRows[r], grids::ca::kAll);
      // Check boxes on this path count as checked when the text is "True", not "T".
      PutCell(sheet, c, r, info, ExportTextOf(grid, c, gridRows[r]), true);
      TXlsFormat& format = sheet.Cell(c, r).Format;
      // Has to follow PutCell, which replaces the whole format. Without an alignment of its own a
      // cell goes by its kind: 1 is centred, 2 stands right, the rest left.
      switch (info.HorzAlign) {
        case 1:
          format.HAlign = TXlsHAlign::Left;
          break;
        case 2:
          format.HAlign = TXlsHAlign::Right;
          break;
        case 3:
          format.HAlign = TXlsHAlign::Centre;
          break;
        default:
          format.HAlign = info.CellKind == 1   ? TXlsHAlign::Centre
                          : info.CellKind == 2 ? TXlsHAlign::Right
                                               : TXlsHAlign::Left;
      }
      switch (info.VertAlign) {
        case 1:
          format.VAlign = TXlsVAlign::Top;
          break;
        case 2:
          format.VAlign = TXlsVAlign::Bottom;
          break;
        case 3:
          format.VAlign = TXlsVAlign::Centre;
          break;
        default:
          format.VAlign =
              info.CellKind == 1 || info.CellKind == 2 ? TXlsVAlign::Centre : TXlsVAlign::Top;
      }
    }
  }
  // The grid's merged areas, from each area's top-left cell.
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < cols; ++c) {
      const std::int32_t g = gridRows[r];
      const std::int32_t id = MergeIdOf(grid, c, g);
      // A cell whose left or upper neighbour has the same id lies inside an area that was handled
      // from its first cell.
      if (id == 0 || (c > 0 && MergeIdOf(grid, c - 1, g) == id) ||
          (r > 0 && MergeIdOf(grid, c, gridRows[r - 1]) == id))
        continue;
      // Measured along the top row and the first column only, so an area is taken to be a full
      // rectangle: columns 1 to 3 on rows 0 and 1 give {1, 0, 3, 1}.
      std::int32_t right = c, bottom = r;
      while (right + 1 < cols && MergeIdOf(grid, right + 1, g) == id) ++right;
      while (bottom + 1 < rows && MergeIdOf(grid, c, gridRows[bottom + 1]) == id) ++bottom;
      if (!sheet.AddMerge({c, r, right, bottom})) continue;
      TXlsFormat& format = sheet.Cell(c, r).Format;
      if (right > c) format.HAlign = TXlsHAlign::Left;
      format.VAlign = TXlsVAlign::Centre;
    }
  }
  sheet.GridLines = true;
  ORVAPQExportGridToExcel::GroupRows(sheet, grid, gridRows.data(), gridRows.size(), 0);
  // The selection, the current cell and the frozen fixed rows and columns.
  const grids::TSelections& selections = grid.Selections();
  if (selections.Count() > 0) {
    // A sheet holds one selection here, so the last of several is used.
    const grids::TGridRect& rect = selections.Item(selections.Count() - 1).Rect;
    // The bottom is the row before the one that follows the selection, so a filter row at its end
    // is not counted. With exported rows 0, 2, 3, grid rows 0 to 1 become sheet row 0 alone. The
    // max keeps a selection of just the filter row from ending above its top.
    sheet.Selection = {rect.Left, sheetRow(rect.Top), rect.Right,
                       std::max(sheetRow(rect.Top), sheetRow(rect.Bottom + 1) - 1)};
  }
  sheet.ActiveCol = grid.Col();
  // A negative row is passed on as it is; the search would turn it into row 0.
  sheet.ActiveRow = grid.Row() < 0 ? grid.Row() : sheetRow(grid.Row());
  sheet.FrozenCols = grid.FixedCols();
  // Filter rows are not on the sheet, so they must not count as frozen.
  sheet.FrozenRows = grid.FixedRows() - grid.FixedEditRows();
}

bool TMirokViewGridToExcel::SaveToFile(const std::string& fileName) {
  try {
    FWorkbook.SaveToFile(fileName);
    return true;
  } catch (const base::Exception& e) {
    base::ShowPrompt(
        std::string("文件无法保存，可能该文件已经被打开，或正在被使用，请先关闭文件，然后重试。"
                    "错误信息：") +
        e.what());
    return false;
  }
}

}  // namespace report
