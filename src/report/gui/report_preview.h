#pragma once

// The report preview: shows the pages of a built report, a number of pages across and down
// at a time, zoomed, and prints them. Page units are millimetres; every page is drawn on a
// sheet at least A4 portrait with a 10 mm margin and the title above the cells.

#include <QScrollArea>
#include <functional>
#include <memory>

#include "report/lur_interface.h"

class QPainter;
class QPrinter;

namespace lur::gui {

// Zoom modes: 1 zoom in, 2 zoom out, 3 page width, 4 whole page, 5 fit ("自适应": the
// page width, followed on resize), 0 a fixed percentage.
enum class TLURZoomMode { Fixed = 0, In = 1, Out = 2, PageWidth = 3, WholePage = 4, Fit = 5 };

// The sheet a page is drawn on, in millimetres.
QSizeF ReportSheetSize(const TLURPage& page);
// Draws one page with its title so that its sheet fills target (aspect kept, centred).
void PaintReportPage(QPainter& painter, const TLURPage& page, const QRectF& target,
                     const QString& title);

class TLURPreview : public QScrollArea {
  Q_OBJECT
 public:
  explicit TLURPreview(QWidget* parent = nullptr);
  ~TLURPreview() override;

  void SetContext(std::shared_ptr<ILURContext> context) { FContext = std::move(context); }
  // The pages are about to be replaced: nothing is shown until ShowPages.
  void BeginRebuild();
  void ShowPages(std::shared_ptr<ILURPageContainer> pages);
  // A text shown in place of pages (a report that cannot be shown).
  void ShowMessage(const QString& text);
  QString Message() const { return FMessage; }
  void SetTitle(const QString& title);
  QString Title() const { return FTitle; }

  int PageCount() const;
  int PageIndex() const { return PageCount() > 0 ? FPageIndex : -1; }
  bool IsFirstPage() const { return FPageIndex <= 0; }
  bool IsLastPage() const { return FPageIndex >= PageCount() - 1; }
  int Zoom() const;
  TLURZoomMode ZoomMode() const { return FZoomMode; }
  void FirstPage() { GoToPage(0); }
  void LastPage() { GoToPage(PageCount() - 1); }
  void NextPage() { GoToPage(FPageIndex + 1); }
  void PriorPage() { GoToPage(FPageIndex - 1); }
  void GoToPage(int index);
  void SetZoomMode(int mode);
  void SetZoom(int percent);
  void SetPageLayout(int across, int down);
  int PagesAcross() const { return FAcross; }
  int PagesDown() const { return FDown; }

  // Asks for a printer in the print dialog (a PDF file when printing to a file) and prints.
  void Print(int flags);
  // Prints every page, one sheet each; false without pages.
  bool PrintTo(QPrinter& printer) const;

  std::function<void()> OnPageChanged, OnScaleChanged;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TCanvas;
  void Relayout();
  // The size of one page's place at the current zoom (the largest sheet), and where the
  // place of a page across and down lies on the canvas.
  QSizeF SlotSize() const;
  QRectF SlotRect(int across, int down) const;
  double FitZoom(bool wholePage) const;
  double PixelsPerMm() const;

  std::shared_ptr<ILURContext> FContext;
  std::shared_ptr<ILURPageContainer> FPages;
  TCanvas* FCanvas;
  QString FTitle, FMessage;
  int FPageIndex = 0;
  int FAcross = 1, FDown = 1;
  double FZoom = 1.0;
  TLURZoomMode FZoomMode = TLURZoomMode::Fit;
};

}  // namespace lur::gui
