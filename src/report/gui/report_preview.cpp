/*
 * Draws report pages onto white sheets, on screen and on the printer, through the one routine
 * PaintReportPage. On screen, a canvas inside the scroll area shows a block of pages starting at
 * FPageIndex; its size follows from the zoom, the largest sheet and the number of pages across and
 * down. Changes to the zoom, layout or pages therefore end in Relayout, which sizes the canvas and
 * repaints it. Pages and a message exclude each other: setting one clears the other.
 */
#include "report/gui/report_preview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "report/lur_page_builder.h"

namespace lur::gui {

namespace {

constexpr double kMarginMm = 10;
constexpr double kTitleMm = 12;
constexpr double kA4Width = 210, kA4Height = 297;
constexpr int kGapPx = 12;
constexpr double kMinZoom = 0.1, kMaxZoom = 5.0, kZoomStep = 1.25;
// Drawing unit on a sheet: a tenth of a millimetre, so fonts get whole pixel sizes.
constexpr double kUnitsPerMm = 10;

// Red sits in the lowest byte: 0xD09F77 becomes red 0x77, green 0x9F, blue 0xD0.
QColor ColorOf(std::uint32_t bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A 10 point font becomes 10 * 0.3528 * 10 = 35.28, so 35 units. The lower limit of 1 is there
// because Qt accepts only pixel sizes above zero.
QFont FontOf(const TLURCellStyle& style) {
  QFont font(QString::fromStdString(style.FontName));
  // Points to tenths of a millimetre.
  font.setPixelSize(
      std::max(1, static_cast<int>(std::lround(style.FontSize * 0.3528 * kUnitsPerMm))));
  font.setBold(style.Bold);
  return font;
}

}  // namespace

// At least A4, and larger if the content needs it, so a page is never cut: content 250 mm wide
// gives a sheet of 270 mm.
QSizeF ReportSheetSize(const TLURPage& page) {
  return QSizeF(std::max(kA4Width, page.Width + 2 * kMarginMm),
                std::max(kA4Height, page.Height + 2 * kMarginMm + kTitleMm));
}

void PaintReportPage(QPainter& painter, const TLURPage& page, const QRectF& target,
                     const QString& title) {
  QSizeF sheet = ReportSheetSize(page);
  // The smaller ratio lets the whole sheet fit without distortion; the rest of the target is split
  // evenly on both sides.
  double scale = std::min(target.width() / sheet.width(), target.height() / sheet.height());
  QPointF origin(target.left() + (target.width() - sheet.width() * scale) / 2,
                 target.top() + (target.height() - sheet.height() * scale) / 2);
  painter.save();
  painter.translate(origin);
  // From here on coordinates are tenths of a millimetre. At 3 pixels per millimetre one unit is
  // 0.3 pixels.
  painter.scale(scale / kUnitsPerMm, scale / kUnitsPerMm);
  const double u = kUnitsPerMm;
  painter.fillRect(QRectF(0, 0, sheet.width() * u, sheet.height() * u), Qt::white);
  if (!title.isEmpty()) {
    TLURCellStyle titleStyle;
    titleStyle.FontSize = 14;
    titleStyle.Bold = true;
    painter.setFont(FontOf(titleStyle));
    painter.setPen(Qt::black);
    painter.drawText(
        QRectF(kMarginMm * u, kMarginMm * u, (sheet.width() - 2 * kMarginMm) * u, kTitleMm * u),
        Qt::AlignHCenter | Qt::AlignTop, title);
  }
  // The title's band stays free even without a title, in agreement with ReportSheetSize, so cells
  // do not shift when a title is set.
  const double left = kMarginMm * u, top = (kMarginMm + kTitleMm) * u;
  for (const auto& cell : page.Cells) {
    const TLURCellBox at = page.Box(cell);
    const TLURCellStyle& style = page.StyleOf(cell);
    QRectF box(left + at.Left * u, top + at.Top * u, at.Width * u, at.Height * u);
    // White is left out because the sheet has already been filled with it.
    if (style.BackColor != 0xFFFFFF) painter.fillRect(box, ColorOf(style.BackColor));
    // One bit for each side: 1 left, 2 top, 4 right, 8 bottom. A value of 15 frames the cell and
    // 10 draws only the two horizontal lines.
    if (style.Borders) {
      painter.setPen(QPen(Qt::black, 2));
      if (style.Borders & 1) painter.drawLine(box.topLeft(), box.bottomLeft());
      if (style.Borders & 2) painter.drawLine(box.topLeft(), box.topRight());
      if (style.Borders & 4) painter.drawLine(box.topRight(), box.bottomRight());
      if (style.Borders & 8) painter.drawLine(box.bottomLeft(), box.bottomRight());
    }
    if (cell.Text.empty()) continue;
    QString text = QString::fromStdString(cell.Text).replace("\r\n", "\n");
    int align = Qt::AlignVCenter | Qt::TextWordWrap;
    align |= style.Align == TLURAlign::Center  ? Qt::AlignHCenter
             : style.Align == TLURAlign::Right ? Qt::AlignRight
                                               : Qt::AlignLeft;
    // Rows are as high as their texts need (the page builder sizes them), so a text is drawn
    // at its size; only where this font sets a text wider than the builder's estimate is it
    // made a little smaller, never below four fifths of its size, to stay readable.
    QFont font = FontOf(style);
    const int minPixels = std::max(8, font.pixelSize() * 4 / 5);
    QRectF inner = box.adjusted(kLURCellPadding * u, 0, -kLURCellPadding * u, 0);
    while (font.pixelSize() > minPixels) {
      QFontMetricsF metrics(font);
      // Comparing heights is enough: text wraps at the inner width, so a font that runs wider
      // shows up as additional lines.
      if (metrics.boundingRect(inner, align, text).height() <= inner.height()) break;
      font.setPixelSize(font.pixelSize() - 2);
    }
    painter.setFont(font);
    painter.setPen(ColorOf(style.Color));
    painter.drawText(inner, align, text);
  }
  painter.restore();
}

// Draws the pages of the current position, across and down, centred in the viewport.
class TLURPreview::TCanvas : public QWidget {
 public:
  explicit TCanvas(TLURPreview& owner) : QWidget(&owner), FOwner(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    // A message takes the whole canvas and no page is drawn.
    if (!FOwner.FMessage.isEmpty()) {
      painter.setPen(Qt::white);
      painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                       FOwner.FMessage);
      return;
    }
    if (!FOwner.FPages || FOwner.PageCount() == 0) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double pxPerMm = FOwner.PixelsPerMm() * FOwner.FZoom;
    for (int down = 0; down < FOwner.FDown; ++down)
      for (int across = 0; across < FOwner.FAcross; ++across) {
        // Pages run across first, then down. Starting at page 4 with three across, the third place
        // in the second row shows 4 + 3 + 2 = 9.
        int index = FOwner.FPageIndex + down * FOwner.FAcross + across;
        // Later places have still higher numbers, so drawing can end at the first one past the
        // last page.
        if (index >= FOwner.PageCount()) return;
        const auto& page = FOwner.FPages->Page(index);
        QSizeF sheet = ReportSheetSize(page) * pxPerMm;
        QRectF cellRect = FOwner.SlotRect(across, down);
        // The slot has the size of the largest sheet; a smaller one sits at its top left at its
        // true scale.
        QRectF target(cellRect.left(), cellRect.top(), sheet.width(), sheet.height());
        painter.fillRect(target.translated(3, 3), QColor(0x40, 0x40, 0x40));
        PaintReportPage(painter, page, target, FOwner.FTitle);
      }
  }

 private:
  TLURPreview& FOwner;
};

TLURPreview::TLURPreview(QWidget* parent) : QScrollArea(parent), FCanvas(new TCanvas(*this)) {
  setWidget(FCanvas);
  // Relayout sets the canvas size itself; a resizable widget would be stretched by the scroll area
  // instead.
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Dark);
  Relayout();
}

TLURPreview::~TLURPreview() = default;

double TLURPreview::PixelsPerMm() const {
  // At 96 dots per inch this is about 3.78 pixels per millimetre.
  return logicalDpiX() / 25.4;
}

int TLURPreview::PageCount() const {
  return FPages ? FPages->PageCount() : 0;
}

int TLURPreview::Zoom() const {
  return static_cast<int>(std::lround(FZoom * 100));
}

// Looks at all pages, not just those on show, so the canvas keeps its size while paging. Starting
// from A4 keeps the size above zero without pages, which FitZoom relies on when dividing.
QSizeF TLURPreview::SlotSize() const {
  QSizeF sheet(kA4Width, kA4Height);
  for (int i = 0; i < PageCount(); ++i) sheet = sheet.expandedTo(ReportSheetSize(FPages->Page(i)));
  return sheet * PixelsPerMm() * FZoom;
}

QRectF TLURPreview::SlotRect(int across, int down) const {
  QSizeF slot = SlotSize();
  return QRectF(kGapPx + across * (slot.width() + kGapPx), kGapPx + down * (slot.height() + kGapPx),
                slot.width(), slot.height());
}

double TLURPreview::FitZoom(bool wholePage) const {
  // Dividing by FZoom gives the slot at 100 percent, so the result does not depend on the present
  // zoom.
  QSizeF slot = SlotSize() / FZoom;
  QSize view = viewport()->size();
  // One gap more than there are pages is taken off first. With a view of 1000 pixels and one A4
  // sheet of 794 at 96 dpi, (1000 - 24) / 794 gives 1.23. A view narrower than its gaps gives a
  // negative value, which the clamp turns into 0.1.
  double byWidth = (view.width() - kGapPx * (FAcross + 1)) / (slot.width() * FAcross);
  if (!wholePage) return std::clamp(byWidth, kMinZoom, kMaxZoom);
  double byHeight = (view.height() - kGapPx * (FDown + 1)) / (slot.height() * FDown);
  return std::clamp(std::min(byWidth, byHeight), kMinZoom, kMaxZoom);
}

void TLURPreview::Relayout() {
  if (!FMessage.isEmpty()) {
    // A message in place of pages fills the visible area.
    FCanvas->resize(viewport()->size());
    FCanvas->update();
    return;
  }
  QSizeF slot = SlotSize();
  FCanvas->resize(static_cast<int>(kGapPx + FAcross * (slot.width() + kGapPx)),
                  static_cast<int>(kGapPx + FDown * (slot.height() + kGapPx)));
  FCanvas->update();
}

// Empties the view without calling OnPageChanged; followers hear of the change from the ShowPages
// or ShowMessage that comes after.
void TLURPreview::BeginRebuild() {
  FPages.reset();
  FMessage.clear();
  FPageIndex = 0;
  Relayout();
}

void TLURPreview::ShowPages(std::shared_ptr<ILURPageContainer> pages) {
  FPages = std::move(pages);
  FMessage.clear();
  FPageIndex = 0;
  const double before = FZoom;
  // Must come after the new pages are set, as their largest sheet decides the fit.
  if (FZoomMode == TLURZoomMode::Fit) FZoom = FitZoom(false);
  Relayout();
  // Other pages start at their top left: the place scrolled to in the last ones means nothing
  // here.
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  // Called even if the position was 0 before, because the number of pages may have changed.
  if (OnPageChanged) OnPageChanged();
  if (FZoom != before && OnScaleChanged) OnScaleChanged();
}

void TLURPreview::ShowMessage(const QString& text) {
  // Dropping the pages also makes PageCount zero, so Print does nothing while a message is up.
  FPages.reset();
  FPageIndex = 0;
  FMessage = text;
  Relayout();
  if (OnPageChanged) OnPageChanged();
}

void TLURPreview::SetTitle(const QString& title) {
  FTitle = title;
  FCanvas->update();
}

void TLURPreview::GoToPage(int index) {
  if (PageCount() == 0) return;
  index = std::clamp(index, 0, PageCount() - 1);
  if (index == FPageIndex) return;
  FPageIndex = index;
  // A repaint is enough here, since the slots already fit every page.
  FCanvas->update();
  if (OnPageChanged) OnPageChanged();
}

// In, Out, PageWidth and WholePage set the zoom once and then hold it; only Fit goes on following
// the window. Two steps in from 100 percent give 125 and then 156. An unknown mode changes nothing
// and calls nobody.
void TLURPreview::SetZoomMode(int mode) {
  switch (static_cast<TLURZoomMode>(mode)) {
    case TLURZoomMode::In:
      FZoom = std::min(FZoom * kZoomStep, kMaxZoom);
      FZoomMode = TLURZoomMode::Fixed;
      break;
    case TLURZoomMode::Out:
      FZoom = std::max(FZoom / kZoomStep, kMinZoom);
      FZoomMode = TLURZoomMode::Fixed;
      break;
    case TLURZoomMode::PageWidth:
      FZoom = FitZoom(false);
      FZoomMode = TLURZoomMode::Fixed;
      break;
    case TLURZoomMode::WholePage:
      FZoom = FitZoom(true);
      FZoomMode = TLURZoomMode::Fixed;
      break;
    case TLURZoomMode::Fit:
      FZoom = FitZoom(false);
      FZoomMode = TLURZoomMode::Fit;
      break;
    default:
      return;
  }
  Relayout();
  if (OnScaleChanged) OnScaleChanged();
}

void TLURPreview::SetZoom(int percent) {
  FZoom = std::clamp(percent / 100.0, kMinZoom, kMaxZoom);
  FZoomMode = TLURZoomMode::Fixed;
  Relayout();
  if (OnScaleChanged) OnScaleChanged();
}

void TLURPreview::SetPageLayout(int across, int down) {
  // The lower limit of 1 also keeps FitZoom from dividing by zero.
  FAcross = std::clamp(across, 1, 8);
  FDown = std::clamp(down, 1, 8);
  if (FZoomMode == TLURZoomMode::Fit) FZoom = FitZoom(false);
  Relayout();
}

void TLURPreview::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // A fixed zoom needs no new layout, because the canvas size does not depend on the viewport
  // then. A message does, as it fills the visible area.
  if (FZoomMode == TLURZoomMode::Fit) {
    const double before = FZoom;
    FZoom = FitZoom(false);
    Relayout();
    // Followers of the zoom (the page's zoom box, its status) learn the new scale.
    if (FZoom != before && OnScaleChanged) OnScaleChanged();
  } else if (!FMessage.isEmpty()) {
    Relayout();
  }
}

void TLURPreview::Print(int) {
  if (PageCount() == 0) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
}

// Independent of the zoom and the page position: each page is fitted to the printer's drawing area
// on a sheet of its own. False means that there were no pages or that the painter could not start
// or finish.
bool TLURPreview::PrintTo(QPrinter& printer) const {
  if (PageCount() == 0) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (int i = 0; i < PageCount(); ++i) {
    // The printer begins on a fresh sheet, so a break before the first page would put out a blank
    // one.
    if (i > 0) printer.newPage();
    PaintReportPage(painter, FPages->Page(i), QRectF(painter.viewport()), FTitle);
  }
  return painter.end();
}

}  // namespace lur::gui
