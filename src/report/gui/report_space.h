#pragma once

// The report space: the widget a report page hosts to build, show and print one report. It
// owns the engine objects of the shown report (data store, template, parameters, context),
// builds the pages with a progress panel at its bottom, and forwards navigation, zoom and
// printing to its preview. The preview exists once the widget has been shown; before that
// the page state answers first page, last page, page -1 and zoom 100, and commands do
// nothing.

#include <QWidget>
#include <functional>
#include <memory>

#include "report/gui/report_preview.h"
#include "report/report_service.h"

class QLabel;
class QProgressBar;

namespace lur::gui {

class TLURReportSpace : public QWidget, public ILURReportSpace {
  Q_OBJECT
 public:
  explicit TLURReportSpace(QWidget* parent = nullptr);
  ~TLURReportSpace() override;

  // ILURReportSpace
  void SetMetaData(std::shared_ptr<ILURMetaData> meta) override { FMetaData = std::move(meta); }
  void SetDataStore(std::shared_ptr<ILURDataStore> store) override {
    FDataStore = std::move(store);
  }
  void SetParams(std::shared_ptr<ILURParameters> params) override { FParams = std::move(params); }
  bool HasPreview() const override { return FPreview != nullptr; }
  void SetPreviewTitle(const std::string& title) override;
  // Builds the pages; build errors are kept in LastError, never raised.
  bool Run() override;
  std::string LastError() const override { return FLastError; }
  void SetZoom(int percent) override;
  void BeginProgress(int max) override;
  void EndProgress() override;
  void ShowFailure(const std::string& reportName, const std::string& reason) override;

  const std::shared_ptr<ILURMetaData>& MetaData() const { return FMetaData; }
  const std::shared_ptr<ILURDataStore>& DataStore() const { return FDataStore; }
  const std::shared_ptr<ILURParameters>& Params() const { return FParams; }
  const std::shared_ptr<ILURContext>& Context() const { return FContext; }
  // The pages of the last successful build; nil before one or after a failed one.
  const std::shared_ptr<ILURPageContainer>& PageContainer() const { return FPageContainer; }
  TLURPreview* Preview() const { return FPreview; }

  // Answers the designer's result (the program has no designer: false).
  bool Design();
  // Exports through the engine's exporter; a failure shows a warning and answers false.
  bool Export(const std::string& provider);

  bool IsFirstPage() const { return FPreview ? FPreview->IsFirstPage() : true; }
  bool IsLastPage() const { return FPreview ? FPreview->IsLastPage() : true; }
  int PageIndex() const { return FPreview ? FPreview->PageIndex() : -1; }
  int Zoom() const { return FPreview ? FPreview->Zoom() : 100; }
  void FirstPage();
  void LastPage();
  void NextPage();
  void PriorPage();
  void GoToPage(int index);
  void Print();
  void ZoomIn();
  void ZoomOut();
  void FitPage();
  void SetPageLayout(int across, int down);

  // Kept here until the preview exists, then handed to it.
  void SetOnPageChanged(std::function<void()> handler);
  std::function<void()> OnPageChanged() const;
  void SetOnScaleChanged(std::function<void()> handler);
  std::function<void()> OnScaleChanged() const;

  std::function<void(TLURReportSpace&)> OnBeforeBuild, OnAfterBuild;

  virtual void DoProgress(const std::string& text, bool finished);
  bool ProgressPanelVisible() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void EnsurePreview();

  std::shared_ptr<ILURDataStore> FDataStore;
  std::shared_ptr<ILURMetaData> FMetaData;
  std::shared_ptr<ILURParameters> FParams;
  std::shared_ptr<ILURContext> FContext;
  std::shared_ptr<ILURPageContainer> FPageContainer;
  TLURPreview* FPreview = nullptr;
  QWidget* FProgressPanel;
  QProgressBar* FProgressBar;
  QLabel* FProgressLabel;
  std::function<void()> FPageChanged, FScaleChanged;
  QString FPendingTitle, FPendingMessage;
  std::string FLastError;
};

// The report space of the comparison program; nothing added.
class TORVAReportSpace : public TLURReportSpace {
  Q_OBJECT
 public:
  using TLURReportSpace::TLURReportSpace;
};

}  // namespace lur::gui
