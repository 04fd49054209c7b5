/*
 * Shows the attachments of one result row in a dialog and passes each change on to FList, which
 * holds the items and the reference. View rows and list items run in parallel: the index of a view
 * row serves as the index of its item, so adding appends to both and deleting refills the view.
 * The selected item's record reaches the description memo through FDescription and is taken out
 * before an operation that may remove the item. Closing passes through done(), which hands the
 * description to the list, and Execute reads the reference after that.
 */
#include "ui/results/gui/attach_form.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "compare/vpq_project.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/bound_controls.h"
#include "ui/grids/record_data_source.h"

namespace vpq {

namespace {

// Both hooks are shared by all forms of the process and stay set until replaced; while they are
// empty the real dialog loop and the desktop are used.
TVPQAttachfrm::TExecuteHook GAttachExecuteHook;
TVPQAttachList::TOpenFile GOpenFileHook;

bool OpenWithDesktop(const std::string& path) {
  if (GOpenFileHook) return GOpenFileHook(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(orva::ToQ(path)));
}

}  // namespace

void TVPQAttachfrm::SetExecuteHook(TExecuteHook hook) {
  GAttachExecuteHook = std::move(hook);
}

void TVPQAttachfrm::SetOpenFileHook(TVPQAttachList::TOpenFile hook) {
  GOpenFileHook = std::move(hook);
}

TVPQAttachfrm::TVPQAttachfrm(std::shared_ptr<zeb::IZEBModel> model, const std::string& attachFolder,
                             const std::string& reference, QWidget* parent)
    : QDialog(parent),
      FList(std::move(model), attachFolder, reference),
      FDescription(std::make_unique<grids::TZEBRecordDataSource>()) {
  setWindowTitle(QStringLiteral("附件"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(504, 360);

  // The toolbar and the context menu share these three actions, so enabling or disabling one in
  // SelectionChanged shows in both places.
  FAdd = new QAction(QStringLiteral("添加"), this);
  FOpen = new QAction(QStringLiteral("打开"), this);
  FDelete = new QAction(QStringLiteral("删除"), this);
  connect(FAdd, &QAction::triggered, this, [this] { AddFile(); });
  connect(FOpen, &QAction::triggered, this, [this] { OpenSelected(); });
  connect(FDelete, &QAction::triggered, this, [this] { DeleteSelected(); });

  auto* toolbar = new QToolBar(this);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolbar->setFixedHeight(25);
  toolbar->addActions({FAdd, FOpen, FDelete});

  FView = new QTreeWidget(this);
  FView->setColumnCount(2);
  FView->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("位置")});
  FView->setRootIsDecorated(false);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FView->setIconSize(QSize(32, 32));
  FView->header()->setMinimumSectionSize(50);
  FView->setColumnWidth(0, 150);
  FView->setColumnWidth(1, 330);
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addActions({FAdd, FOpen, FDelete});
    // The position arrives in viewport coordinates, hence the mapping through the viewport and not
    // the view, whose header would shift it.
    menu.exec(FView->viewport()->mapToGlobal(at));
  });
  connect(FView, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(FView, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });

  auto* description = new QWidget(this);
  description->setFixedHeight(130);
  auto* descriptionLayout = new QVBoxLayout(description);
  descriptionLayout->setContentsMargins(0, 0, 0, 0);
  descriptionLayout->addWidget(new QLabel(QStringLiteral("  描述："), description));
  // Shows the selected attachment's own description; nobody types into it here.
  FMemo = new grids::TZEBMemo(description);
  FMemo->SetEnableExpr("False");
  FMemo->SetReadOnlyExpr("True");
  FMemo->SetFieldName("Description");
  FMemo->SetDataSource(FDescription.get());
  FMemo->setContextMenuPolicy(Qt::NoContextMenu);
  descriptionLayout->addWidget(FMemo);

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ok);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(0);
  layout->addWidget(toolbar);
  layout->addWidget(FView, 1);
  layout->addWidget(description);
  layout->addLayout(bottom);

  // Comes last because it ends in SelectionChanged, which needs the view, the actions and the data
  // source.
  Fill();
}

void TVPQAttachfrm::Fill() {
  FView->clear();
  for (const auto& item : FList.Items()) AddListItem(item);
  // Clearing drops the selection, possibly without a selection signal. The direct call makes sure
  // that the memo is unbound and Open and Delete are disabled.
  SelectionChanged();
}

void TVPQAttachfrm::AddListItem(const TVPQAttachList::TItem& item) {
  // Giving the view as parent appends the row at its end, which keeps the view in the order of the
  // list's items.
  auto* row = new QTreeWidgetItem(FView, {orva::ToQ(item.FileName), orva::ToQ(item.FilePath)});
  static QFileIconProvider icons;
  row->setIcon(0, icons.icon(QFileInfo(orva::ToQ(item.FilePath))));
}

// Gives -1 without a selection. The view keeps Qt's single selection mode, so the first selected
// row is the only one.
int TVPQAttachfrm::SelectedIndex() const {
  const auto selected = FView->selectedItems();
  return selected.isEmpty() ? -1 : FView->indexOfTopLevelItem(selected.first());
}

void TVPQAttachfrm::SelectionChanged() {
  const int index = SelectedIndex();
  FDescription->SetRecord(index >= 0 ? FList.Items()[static_cast<std::size_t>(index)].Record
                                     : nullptr);
  FOpen->setEnabled(index >= 0);
  FDelete->setEnabled(index >= 0);
}

// The memo lets go of its data source before either goes.
TVPQAttachfrm::~TVPQAttachfrm() {
  // Members are destroyed before the child widgets, so without this the memo would still be bound
  // to FDescription after it is gone.
  FMemo->SetDataSource(nullptr);
}

void TVPQAttachfrm::AddFile() {
  orva::TORVAOpenDialog dialog(this, "AttachFile", "");
  if (!dialog.Execute()) return;
  // When the list does not take the file, the view stays as it is; otherwise the new item is
  // expected at the end of the list.
  if (FList.Add(dialog.FileName())) {
    AddListItem(FList.Items().back());
    SelectionChanged();
  }
}

void TVPQAttachfrm::OpenSelected() {
  const int index = SelectedIndex();
  if (index < 0) return;
  // Opening may remove the item with its record: the memo lets go of it first.
  FDescription->SetRecord(nullptr);
  FList.Open(index, OpenWithDesktop);
  // A changed count means that opening removed the item, so the indexes no longer agree and the
  // view is refilled. With an equal count the selection still stands and only the record released
  // above has to be bound again.
  if (FView->topLevelItemCount() != static_cast<int>(FList.Items().size())) {
    Fill();
  } else {
    SelectionChanged();
  }
}

void TVPQAttachfrm::DeleteSelected() {
  const int index = SelectedIndex();
  if (index < 0) return;
  // The record is released before the item that holds it is deleted.
  FDescription->SetRecord(nullptr);
  FList.Delete(index);
  Fill();
}

// Qt's accept and reject both end here, and closing the window rejects, so the description of the
// selected item is handed over whichever way the form closes.
void TVPQAttachfrm::done(int result) {
  const int index = SelectedIndex();
  if (index >= 0) FList.SetDescription(index, orva::FromQ(FMemo->toPlainText()));
  QDialog::done(result);
}

bool TVPQAttachfrm::Execute(std::shared_ptr<zeb::IZEBModel> model, const std::string& attachFolder,
                            std::string& reference) {
  TVPQAttachfrm form(std::move(model), attachFolder, reference);
  int result;
  if (GAttachExecuteHook) {
    result = GAttachExecuteHook(form);
    // A hook does not go through exec(), so done() is called for it to run the same closing step.
    form.done(result);
  } else {
    if (const QScreen* screen = form.screen())
      form.move(screen->availableGeometry().center() - form.rect().center());
    result = form.exec();
  }
  // Read after done(), and for a rejected form too, because file operations take effect in the
  // list at once and are not undone by closing.
  reference = form.Reference();
  return result == QDialog::Accepted;
}

bool TVPQAttachfrm::Execute(IVPQProject& project, std::string& reference) {
  return Execute(project.GetImplementation()->GetModel(), project.GetAttachFolder(), reference);
}

}  // namespace vpq
