// Measuring cell texts, shared by the grid families: the height a text needs wrapped into a
// column width and the width its widest line needs, in the cell's own font.

#include <algorithm>

#include "ui/grids/custom_grid.h"

namespace grids {

namespace {

// Extra wrap width a tree cell gives up: its indent and its expand sign.
constexpr int kTreeIndent = 10;
constexpr int kTreeSign = 20;
// A check box takes this much of a cell's width.
constexpr int kCheckBoxWidth = 13;
constexpr int kMinCellWidth = 10;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
  }
  lines.push_back(std::move(line));
  return lines;
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// How many lines a line of text takes wrapped into width: a line that fits is measured once;
// a longer one breaks after the last blank that fits, else between characters (texts in
// Chinese have no blanks), and never puts less than one character on a line.
int WrappedLineCount(ITextMeasurer& measurer, const std::string& line, int width) {
  if (line.empty() || measurer.TextWidth(line) <= width) return 1;
  int lines = 0;
  std::size_t start = 0;
  while (start < line.size()) {
    int used = 0;
    std::size_t end = start;
    std::size_t lastBlank = std::string::npos;
    while (end < line.size()) {
      const std::size_t len =
          std::min(Utf8Length(static_cast<unsigned char>(line[end])), line.size() - end);
      const int w = measurer.TextWidth(std::string_view(line).substr(end, len));
      if (used + w > width && end > start) break;
      used += w;
      if (line[end] == ' ') lastBlank = end;
      end += len;
    }
    if (end < line.size() && lastBlank != std::string::npos && lastBlank > start)
      end = lastBlank + 1;
    ++lines;
    start = end;
  }
  return lines;
}

}  // namespace

int TZEBCustomGridCore::TreeCol() const {
  IGridControl* control = Control();
  return control ? control->FixedCols() - control->FixedEditCols() : 0;
}

ITextMeasurer* TZEBCustomGridCore::MeasurerFor(int col, int row) {
  if (!FFontMeasurer) return nullptr;
  TCellAttrInfo info;
  GetCellAttribute(col, row, ca::kFontName | ca::kFontSize | ca::kFontColor | ca::kFontStyle, info);
  TGridFont font;
  font.Name = info.FontName.empty() ? "宋体" : info.FontName;
  font.Size = info.FontSize == 0 ? 9 : info.FontSize;
  font.Style = info.FontStyle;
  return FFontMeasurer(font);
}

int TZEBCustomGridCore::CalcCellTextHeight(int col, int row, int width, const std::string& text) {
  const int h = CellHMargin();
  const int v = CellVMargin();
  TCellAttrInfo kind;
  GetCellAttribute(col, row, ca::kCellKind, kind);
  int wrap = width - 2 * h;
  IGridControl* control = Control();
  if (control && control->ShowTree() && col == TreeCol()) {
    wrap -= kTreeIndent * TreeWrapLevel(col, row) + kTreeSign;
  } else if (kind.CellKind == kCellCheckBox) {
    wrap -= kCheckBoxWidth;
  }
  int height = 0;
  ITextMeasurer* measurer = text.empty() ? nullptr : MeasurerFor(col, row);
  if (measurer) {
    int lines = 0;
    for (const std::string& line : SplitLines(text))
      lines += WrappedLineCount(*measurer, line, std::max(1, wrap));
    height = lines * measurer->TextHeight(text);
  }
  return height + 2 * v;
}

int TZEBCustomGridCore::CalcCellTextWidth(int col, int row, const std::string& text) {
  IGridControl* control = Control();
  TCellAttrInfo info;
  GetCellAttribute(col, row, ca::kCellKind | ca::kMargins | ca::kImage | ca::kImageLayout, info);
  int image = 0;
  if (ImageWidth() > 0 && info.ImageLayout <= 1 && info.ImageIndex != -1)
    image = ImageWidth() + info.LeftMargin + info.RightMargin;
  // The cell being edited shows the editor's text.
  std::string shown = text;
  if (control && control->EditorMode() && control->Col() == col && control->Row() == row)
    shown = control->EditorText();
  int textWidth = 0;
  if (ITextMeasurer* measurer = shown.empty() ? nullptr : MeasurerFor(col, row))
    for (const std::string& line : SplitLines(shown))
      textWidth = std::max(textWidth, line.empty() ? 0 : measurer->TextWidth(line));
  int part = textWidth;
  if (control && control->ShowTree() && col == TreeCol())
    part = textWidth + kTreeIndent * (Handler().GetRowLevel(col, row) + 1) + kTreeIndent;
  else if (info.CellKind == kCellCheckBox)
    part = info.LeftMargin + info.RightMargin + kCheckBoxWidth;
  // The text keeps at least the grid's margin from either edge, as it is painted.
  const int h = LeastTextHMargin();
  const int margins = std::max<int>(info.LeftMargin, h) + std::max<int>(info.RightMargin, h);
  return std::max(kMinCellWidth, image + part + margins);
}

void TZEBCustomGridCore::FitRowsOnScreen(std::vector<std::int32_t>& visible, int row,
                                         int firstBodyRow, int lineWidth, int clientHeight,
                                         const std::function<int(int row)>& fittedHeight) {
  visible.clear();
  IGridControl* control = Control();
  auto* core = dynamic_cast<TGridControlCore*>(control);
  if (!core) return;
  bool updating = false;
  struct TEndUpdate {
    IGridControl* Control;
    bool& Updating;
    ~TEndUpdate() {
      if (Updating) Control->EndUpdate();
    }
  } endUpdate{control, updating};
  auto fit = [&](int r) {
    if (row != -1 && row != r) return;
    const int height = fittedHeight(r);
    if (control->RowHeight(r) == height) return;
    if (!updating) {
      control->BeginUpdate();
      updating = true;
    }
    control->SetRowHeight(r, height);
  };
  int used = 0;
  for (int r = 0; r < firstBodyRow && r < control->RowCount(); ++r) {
    const int h = control->RowHeight(r);
    if (h <= 0) continue;
    visible.push_back(r);
    used += h + lineWidth;
  }
  const int top = core->TopIndex();
  const int shown = core->BodyRowCount();
  if (top > 0 && top - 1 < shown) fit(core->BodyRowAt(top - 1));
  int topHeight = 0;
  for (int i = top; i < shown; ++i) {
    const int r = core->BodyRowAt(i);
    fit(r);
    const int h = control->RowHeight(r);
    if (h > 0) visible.push_back(r);
    if (i == top) topHeight = h + lineWidth;
    used += h + lineWidth;
    if (used <= clientHeight) continue;
    // Look ahead about one row below the screen, so that scrolling by a row shows a sized
    // row; these rows are not listed.
    int ahead = 0;
    for (int j = i + 1; j < shown && ahead <= topHeight; ++j) {
      const int next = core->BodyRowAt(j);
      fit(next);
      ahead += control->RowHeight(next) + lineWidth;
    }
    break;
  }
  for (int r = core->FirstTotalRow(); r < control->RowCount(); ++r)
    if (r >= firstBodyRow && control->RowHeight(r) > 0) visible.push_back(r);
}

int TZEBCustomGridCore::WidestCellText(int col, int width, int titleRows,
                                       const std::vector<std::int32_t>& rows) {
  for (int r = 0; r < titleRows; ++r)
    width = std::max(width, CalcCellTextWidth(col, r, GetCellValue(col, r)));
  for (int r : rows)
    if (r >= titleRows) width = std::max(width, CalcCellTextWidth(col, r, GetCellValue(col, r)));
  return width;
}

}  // namespace grids
