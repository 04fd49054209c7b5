/*
 * Builds one report into pages with the engine's page builder and shows them in a preview that is
 * created when the widget is first shown. Data store, template and parameters are set from outside
 * or start as empty engine objects, and Run, Design and Export all read the same ones. A title,
 * handlers or failure text given before the first showing wait in members until EnsurePreview
 * passes them on. Run therefore needs the widget shown first; without a preview it fails with a
 * text in FLastError. Page, zoom and print commands go straight to the preview.
 */
#include "report/gui/report_space.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "framework/gui/progress_form.h"
#include "platform/log_engine.h"
#include "report/lur_engine.h"

namespace lur::gui {

TLURReportSpace::TLURReportSpace(QWidget* parent) : QWidget(parent) {
  auto engine = LUREngineUtils::GetEngine("");
  FDataStore = engine->CreateDataStore();
  FMetaData = engine->CreateMetaData(0);
  FParams = engine->CreateParameters();
  FContext = engine->CreateContext();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // This stretch must stay item 0 of the layout: EnsurePreview takes item 0 out and puts the
  // preview there, above the progress panel.
  layout->addStretch(1);
  FProgressPanel = new QWidget(this);
  FProgressPanel->setFixedHeight(20);
  auto* panelLayout = new QHBoxLayout(FProgressPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  FProgressBar = new QProgressBar(FProgressPanel);
  FProgressBar->setFixedWidth(500);
  // The range matches bounded(100) in DoProgress, which yields 0 to 99.
  FProgressBar->setRange(0, 99);
  FProgressBar->setTextVisible(false);
  FProgressLabel = new QLabel(FProgressPanel);
  panelLayout->addWidget(FProgressBar);
  panelLayout->addWidget(FProgressLabel, 1);
  layout->addWidget(FProgressPanel);
  FProgressPanel->hide();
}

TLURReportSpace::~TLURReportSpace() = default;

void TLURReportSpace::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  EnsurePreview();
}

// Runs on every show event but creates the preview once. The handlers are copied into it here, and
// from then on the setters and getters use the preview's own.
void TLURReportSpace::EnsurePreview() {
  if (FPreview) return;
  FPreview = new TLURPreview(this);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  delete layout->takeAt(0);  // the stretch that held the place
  layout->insertWidget(0, FPreview, 1);
  FPreview->SetContext(FContext);
  FPreview->OnPageChanged = FPageChanged;
  FPreview->OnScaleChanged = FScaleChanged;
  FPreview->SetTitle(FPendingTitle);
  FPreview->show();
  FPreview->SetZoomMode(static_cast<int>(TLURZoomMode::Fit));
  // A failure reported before the first showing had no preview to appear in, so its text is shown
  // now.
  if (!FPendingMessage.isEmpty()) FPreview->ShowMessage(FPendingMessage);
}

void TLURReportSpace::SetPreviewTitle(const std::string& title) {
  FPendingTitle = QString::fromStdString(title);
  if (FPreview) FPreview->SetTitle(FPendingTitle);
}

// OnBeforeBuild comes first, so it can still replace the template, data or parameters that this
// build reads.
bool TLURReportSpace::Run() {
  if (OnBeforeBuild) OnBeforeBuild(*this);
  // The old pages go before the build starts, so a failed build leaves PageContainer nil instead
  // of the previous report.
  FPageContainer.reset();
  FLastError.clear();
  bool built = false;
  try {
    auto builder = LUREngineUtils::GetEngine("")->CreatePageBuilder();
    builder->SetProgressHandler(
        [this](const std::string& text, bool finished) { DoProgress(text, finished); });
    if (!FPreview || !FContext) {
      FLastError = "报表预览窗口尚未创建";
    } else {
      FPreview->BeginRebuild();
      // The preview received this same context object in EnsurePreview, and Export passes it on
      // too, so the name set here reaches both.
      FContext->ReportName() = FPendingTitle.toStdString();
      FContext->SheetName().clear();
      builder->SetTemplate(FMetaData);
      builder->SetDataStore(FDataStore);
      builder->SetParameters(FParams);
      builder->SetContext(FContext);
      auto pages = builder->CreatePageContainer();
      if (builder->Build(*pages)) {
        FPageContainer = pages;
        FPreview->ShowPages(pages);
        built = true;
      } else {
        FLastError = "报表页面生成失败";
      }
    }
  } catch (const std::exception& e) {
    FLastError = e.what();
  }
  // Reached after success, a failed build and a caught exception alike; DoProgress only shows the
  // panel and relies on this line to hide it.
  FProgressPanel->hide();
  if (built && OnAfterBuild) OnAfterBuild(*this);
  return built;
}

// Drops the pages as well, so PageContainer does not offer an earlier report while the failure
// text is shown.
void TLURReportSpace::ShowFailure(const std::string& reportName, const std::string& reason) {
  FPageContainer.reset();
  FPendingMessage = QString::fromStdString(reportName) + QStringLiteral("\n\n报表无法显示：") +
                    QString::fromStdString(reason);
  if (FPreview) FPreview->ShowMessage(FPendingMessage);
}

// This is the separate progress window, not the panel at the bottom that DoProgress drives during
// Run.
void TLURReportSpace::BeginProgress(int max) {
  orva::ORVAProgressFrm::ShowProgress(max, "正在生成报表");
}

void TLURReportSpace::EndProgress() {
  orva::ORVAProgressFrm::HideProgress();
}

bool TLURReportSpace::Design() {
  auto designer = LUREngineUtils::GetEngine("")->CreateDesigner();
  designer->SetDataStore(FDataStore);
  designer->SetTemplate(FMetaData);
  designer->SetParameters(FParams);
  return designer->Execute();
}

// The exporter gets the template and data, not the built pages, so neither Run nor a preview has
// to come first. The warning appears for a thrown exception; a plain false from the exporter is
// passed on without one.
bool TLURReportSpace::Export(const std::string& provider) {
  auto exporter = LUREngineUtils::GetEngine("")->CreateExporter();
  exporter->SetTemplate(FMetaData);
  exporter->SetDataStore(FDataStore);
  exporter->SetParameters(FParams);
  exporter->SetContext(FContext);
  try {
    return exporter->Export(provider);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, QStringLiteral("警告"), QString::fromUtf8(e.what()));
    return false;
  }
}

void TLURReportSpace::FirstPage() {
  if (FPreview) FPreview->FirstPage();
}
void TLURReportSpace::LastPage() {
  if (FPreview) FPreview->LastPage();
}
void TLURReportSpace::NextPage() {
  if (FPreview) FPreview->NextPage();
}
void TLURReportSpace::PriorPage() {
  if (FPreview) FPreview->PriorPage();
}
void TLURReportSpace::GoToPage(int index) {
  if (FPreview) FPreview->GoToPage(index);
}
void TLURReportSpace::Print() {
  if (FPreview) FPreview->Print(0);
}
void TLURReportSpace::ZoomIn() {
  if (FPreview) FPreview->SetZoomMode(static_cast<int>(TLURZoomMode::In));
}
void TLURReportSpace::ZoomOut() {
  if (FPreview) FPreview->SetZoomMode(static_cast<int>(TLURZoomMode::Out));
}
// Uses the WholePage mode, which is distinct from the Fit mode a new preview starts with.
void TLURReportSpace::FitPage() {
  if (FPreview) FPreview->SetZoomMode(static_cast<int>(TLURZoomMode::WholePage));
}
void TLURReportSpace::SetZoom(int percent) {
  if (FPreview) FPreview->SetZoom(percent);
}
void TLURReportSpace::SetPageLayout(int across, int down) {
  if (FPreview) FPreview->SetPageLayout(across, down);
}

// Once the preview exists, a new handler is stored there alone and FPageChanged is no longer read.
void TLURReportSpace::SetOnPageChanged(std::function<void()> handler) {
  if (FPreview)
    FPreview->OnPageChanged = std::move(handler);
  else
    FPageChanged = std::move(handler);
}
std::function<void()> TLURReportSpace::OnPageChanged() const {
  return FPreview ? FPreview->OnPageChanged : FPageChanged;
}
void TLURReportSpace::SetOnScaleChanged(std::function<void()> handler) {
  if (FPreview)
    FPreview->OnScaleChanged = std::move(handler);
  else
    FScaleChanged = std::move(handler);
}
std::function<void()> TLURReportSpace::OnScaleChanged() const {
  return FPreview ? FPreview->OnScaleChanged : FScaleChanged;
}

// Called by the page builder during Run. Processing events keeps the window painting, but it also
// lets user input and timers run in the middle of a build.
void TLURReportSpace::DoProgress(const std::string& text, bool finished) {
  QApplication::processEvents();
  if (!finished) FProgressPanel->show();
  // The bar only signals activity: its value is random and says nothing about how much is done.
  FProgressBar->setValue(static_cast<int>(QRandomGenerator::global()->bounded(100)));
  FProgressLabel->setText(QString::fromStdString(text));
  // A logging failure is swallowed, as it would otherwise travel up through the builder and end
  // the build.
  try {
    zeb::Log4DEngineUtils::GetLogEngine()->GetLogger("Report")->Debug(
        "[" + QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() + "]" + text,
        nullptr);
  } catch (...) {
  }
}

// Asks for the panel's own hidden flag, so a shown panel counts even while the space itself is not
// on screen.
bool TLURReportSpace::ProgressPanelVisible() const {
  return !FProgressPanel->isHidden();
}

}  // namespace lur::gui
