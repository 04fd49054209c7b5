/*
 * Shows a modal dialog for one column's query condition and turns the user's choice into a query
 * text and a display text. FLogic holds the state and decides which page applies; the widgets are
 * a view of it. Prepare fills FLogic and ShowLogic copies it into the matching page, then after
 * the dialog closes Result calls ReadBack to copy the widgets into FLogic and lets it build the
 * texts. Execute runs that sequence in the order it needs. List and table rows are matched to
 * FLogic's vectors by index, so both sides must keep the same order.
 */
#include "query/gui/grid_query_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "base/date_time.h"
#include "framework/gui/qt_text.h"

namespace query::gui {

namespace {

// The floor drops the time of day, so 45000.75 is decoded as day 45000.
QDate QueryFormToQDate(base::TDateTime value) {
  const base::TDateParts parts = base::DecodeDate(std::floor(value));
  return QDate(parts.Year, parts.Month, parts.Day);
}

// Gives a whole day: a value that came in with a time of day loses it on the way through the date
// picker.
base::TDateTime QueryFormFromQDate(const QDate& date) {
  return base::EncodeDate(date.year(), date.month(), date.day());
}

QPlainTextEdit* QueryFormEditor(QWidget* parent, const char* name) {
  auto* editor = new QPlainTextEdit(parent);
  editor->setObjectName(name);
  // Conditions line up in a fixed-pitch font, whatever fonts the system has.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  editor->setFont(font);
  // Tab moves on to the next widget instead of typing a tab character into the condition.
  editor->setTabChangesFocus(true);
  return editor;
}

// The page's index in the stack is not kept, because callers switch pages by pointer; pages can be
// added in another order without harm.
QWidget* QueryFormPage(QStackedWidget* pages, const char* name) {
  auto* page = new QWidget(pages);
  page->setObjectName(name);
  pages->addWidget(page);
  return page;
}

}  // namespace

TZEBDBGridQueryForm::TZEBDBGridQueryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ZEBDBGridQueryForm");
  setWindowTitle(QStringLiteral("查询条件设置"));
  BuildPages();
  resize(474, 275);
}

TZEBDBGridQueryForm::~TZEBDBGridQueryForm() = default;

// Creates the widgets for every page up front, still without data. Each has a Qt parent or joins a
// layout that gives it one, so the dialog deletes them and the member pointers stay valid as long
// as it lives.
void TZEBDBGridQueryForm::BuildPages() {
  auto* layout = new QVBoxLayout(this);
  FPages = new QStackedWidget(this);
  FPages->setObjectName("wpQuery");
  layout->addWidget(FPages, 1);

  FDatetimePage = QueryFormPage(FPages, "tsDatetime");
  auto* dates = new QGridLayout(FDatetimePage);
  FStartCheck = new QCheckBox(QStringLiteral("选择开始日期:"), FDatetimePage);
  FStartCheck->setObjectName("ckStartDate");
  FStartDate = new QDateEdit(FDatetimePage);
  FStartDate->setObjectName("dtpStartDate");
  FEndCheck = new QCheckBox(QStringLiteral("选择结束日期:"), FDatetimePage);
  FEndCheck->setObjectName("ckEndDate");
  FEndDate = new QDateEdit(FDatetimePage);
  FEndDate->setObjectName("dtpEndDate");
  for (QDateEdit* edit : {FStartDate, FEndDate}) {
    edit->setCalendarPopup(true);
    // Dates read the same whatever the system's locale.
    edit->setDisplayFormat("yyyy-MM-dd");
  }
  dates->addWidget(FStartCheck, 0, 0);
  dates->addWidget(FStartDate, 0, 1);
  dates->addWidget(FEndCheck, 1, 0);
  dates->addWidget(FEndDate, 1, 1);
  dates->setColumnStretch(1, 1);
  dates->setRowStretch(2, 1);
  // The signal also fires when ShowLogic changes a check box from code, not just on a click.
  connect(FStartCheck, &QCheckBox::toggled, this, [this] { UpdateDatePickers(); });
  connect(FEndCheck, &QCheckBox::toggled, this, [this] { UpdateDatePickers(); });

  FNumericPage = QueryFormPage(FPages, "tsNumeric");
  FNumericEditor = QueryFormEditor(FNumericPage, "NumericEditor");
  FNumericEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FNumericEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  (new QVBoxLayout(FNumericPage))->addWidget(FNumericEditor);

  FStringPage = QueryFormPage(FPages, "tsString");
  FStringEditor = QueryFormEditor(FStringPage, "StringEditor");
  (new QVBoxLayout(FStringPage))->addWidget(FStringEditor);

  FEnumPage = QueryFormPage(FPages, "tsEnum");
  FEnumEditor = new QListWidget(FEnumPage);
  FEnumEditor->setObjectName("EnumEditor");
  (new QVBoxLayout(FEnumPage))->addWidget(FEnumEditor);

  FBooleanPage = QueryFormPage(FPages, "tsBoolean");
  auto* booleans = new QVBoxLayout(FBooleanPage);
  // The three buttons share one parent, which makes them mutually exclusive: checking one clears
  // the others without a button group.
  FTrue = new QRadioButton(QStringLiteral("是"), FBooleanPage);
  FTrue->setObjectName("btnTrue");
  FFalse = new QRadioButton(QStringLiteral("否"), FBooleanPage);
  FFalse->setObjectName("btnFalse");
  FAll = new QRadioButton(QStringLiteral("全部"), FBooleanPage);
  FAll->setObjectName("btnAll");
  for (QRadioButton* button : {FTrue, FFalse, FAll}) booleans->addWidget(button);
  booleans->addStretch(1);

  FLookupTablePage = QueryFormPage(FPages, "tsLookupTable");
  FLookupTable = new QTableWidget(FLookupTablePage);
  FLookupTable->setObjectName("grdLookupTable");
  FLookupTable->verticalHeader()->hide();
  // Blocks typing into cells; the tick boxes still toggle, as they depend on the item's flags and
  // not on edit triggers.
  FLookupTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  (new QVBoxLayout(FLookupTablePage))->addWidget(FLookupTable);

  FLookupListPage = QueryFormPage(FPages, "tsLookupList");
  FLookupListEditor = new QListWidget(FLookupListPage);
  FLookupListEditor->setObjectName("LookupListEditor");
  (new QVBoxLayout(FLookupListPage))->addWidget(FLookupListEditor);

  auto* bevel = new QFrame(this);
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  layout->addWidget(bevel);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  FOk = new QPushButton(QStringLiteral("确定(&O)"), this);
  FOk->setObjectName("btnOK");
  FOk->setDefault(true);
  FCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  FCancel->setObjectName("btnCancel");
  bar->addWidget(FOk);
  bar->addWidget(FCancel);
  layout->addLayout(bar);
  // Both buttons just end exec with a result code; FLogic stays unchanged until Result is called.
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// On false the widgets are left untouched and the dialog should not be shown. The current time is
// passed in, so FLogic need not read the clock for this step.
bool TZEBDBGridQueryForm::Prepare(grids::TZEBCustomFieldSetting& column,
                                  std::shared_ptr<zeb::IZEBTable> source, const std::string& text,
                                  bool originNames) {
  if (!FLogic.Prepare(column, std::move(source), text, originNames, base::Now())) return false;
  ShowLogic();
  return true;
}

// Fills the widgets of the page named by FLogic.Page and leaves those of the other pages as they
// were.
void TZEBDBGridQueryForm::ShowLogic() {
  using orva::ToQ;
  switch (FLogic.Page) {
    case TYOLGridQueryPage::Datetime:
      FPages->setCurrentWidget(FDatetimePage);
      FStartDate->setDate(QueryFormToQDate(FLogic.StartDate));
      FEndDate->setDate(QueryFormToQDate(FLogic.EndDate));
      FStartCheck->setChecked(FLogic.StartChecked);
      FEndCheck->setChecked(FLogic.EndChecked);
      break;
    case TYOLGridQueryPage::Numeric:
      FPages->setCurrentWidget(FNumericPage);
      FNumericEditor->setPlainText(ToQ(FLogic.EditorText));
      break;
    case TYOLGridQueryPage::String:
      FPages->setCurrentWidget(FStringPage);
      FStringEditor->setPlainText(ToQ(FLogic.EditorText));
      break;
    case TYOLGridQueryPage::Enum:
      FPages->setCurrentWidget(FEnumPage);
      // Emptied first, so that a second Prepare on the same form does not append to the old rows.
      FEnumEditor->clear();
      for (const TYOLGridQueryItem& item : FLogic.EnumItems) {
        // Passing the list as parent appends the item, so row i stands for EnumItems[i]; ReadBack
        // relies on this, and sorting the list would break it.
        auto* row = new QListWidgetItem(ToQ(item.Text), FEnumEditor);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // Setting a state is what makes the box appear; the checkable flag alone does not draw
        // one.
        row->setCheckState(item.Checked ? Qt::Checked : Qt::Unchecked);
      }
      break;
    case TYOLGridQueryPage::Boolean:
      FPages->setCurrentWidget(FBooleanPage);
      (FLogic.BooleanState == 0   ? FTrue
       : FLogic.BooleanState == 1 ? FFalse
                                  : FAll)
          ->setChecked(true);
      break;
    case TYOLGridQueryPage::LookupList:
      FPages->setCurrentWidget(FLookupListPage);
      FLookupListEditor->clear();
      for (const TYOLGridQueryItem& item : FLogic.LookupItems) {
        auto* row = new QListWidgetItem(ToQ(item.Text), FLookupListEditor);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(item.Checked ? Qt::Checked : Qt::Unchecked);
      }
      break;
    case TYOLGridQueryPage::LookupTable: {
      FPages->setCurrentWidget(FLookupTablePage);
      // Columns are row number, tick box and shown text, with the result text as an optional
      // fourth.
      const int columns = FLogic.LookupFourColumns ? 4 : 3;
      FLookupTable->setColumnCount(columns);
      QStringList captions = {QString(), QStringLiteral("选择"), ToQ(FLogic.ShownCaption)};
      if (FLogic.LookupFourColumns) captions << ToQ(FLogic.ResultCaption);
      FLookupTable->setHorizontalHeaderLabels(captions);
      FLookupTable->setRowCount(static_cast<int>(FLogic.LookupRows.size()));
      for (int r = 0; r < FLookupTable->rowCount(); ++r) {
        const TYOLGridLookupRow& row = FLogic.LookupRows[static_cast<std::size_t>(r)];
        FLookupTable->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        auto* check = new QTableWidgetItem;
        // Leaving out the selectable and editable flags makes the cell a plain tick box.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(row.Selected ? Qt::Checked : Qt::Unchecked);
        FLookupTable->setItem(r, 1, check);
        FLookupTable->setItem(r, 2, new QTableWidgetItem(ToQ(row.Shown)));
        if (FLogic.LookupFourColumns)
          FLookupTable->setItem(r, 3, new QTableWidgetItem(ToQ(row.Result)));
        // Starts at the first text column. The items must already be set here, since item()
        // returns null for an empty cell.
        for (int c = 2; c < columns; ++c)
          FLookupTable->item(r, c)->setBackground(palette().color(QPalette::ToolTipBase));
      }
      // Both layouts come to 425 pixels: 25 + 40 + 180 + 180 with four columns, 25 + 40 + 360 with
      // three, where the shown text takes the room of the missing column.
      const int widths[] = {25, 40, 180, 180};
      for (int c = 0; c < columns; ++c)
        FLookupTable->setColumnWidth(c, columns == 3 && c == 2 ? 360 : widths[c]);
      break;
    }
  }
  // Needed besides the toggled signals, which stay silent when setChecked does not change the
  // state, as with a box that starts and remains unchecked.
  UpdateDatePickers();
}

void TZEBDBGridQueryForm::UpdateDatePickers() {
  FStartDate->setEnabled(FStartCheck->isChecked());
  FEndDate->setEnabled(FEndCheck->isChecked());
}

// Copies the widgets into FLogic. Dates and the boolean state are taken whatever the page is,
// while the texts depend on the page and the row loops on how many rows exist.
void TZEBDBGridQueryForm::ReadBack() {
  using orva::FromQ;
  FLogic.StartChecked = FStartCheck->isChecked();
  FLogic.EndChecked = FEndCheck->isChecked();
  FLogic.StartDate = QueryFormFromQDate(FStartDate->date());
  FLogic.EndDate = QueryFormFromQDate(FEndDate->date());
  // The numeric and string pages share EditorText, so just the current page's editor is read;
  // reading both would let the unused one overwrite the condition.
  if (FLogic.Page == TYOLGridQueryPage::Numeric)
    FLogic.EditorText = FromQ(FNumericEditor->toPlainText());
  if (FLogic.Page == TYOLGridQueryPage::String)
    FLogic.EditorText = FromQ(FStringEditor->toPlainText());
  // The reverse of the mapping in ShowLogic; with no button checked the state is 2, the same as
  // 全部.
  FLogic.BooleanState = FTrue->isChecked() ? 0 : FFalse->isChecked() ? 1 : 2;
  // Bounded by both counts: a list whose page was never filled has no rows, so its loop does
  // nothing, and rows beyond the vector's end are ignored.
  for (int i = 0; i < FEnumEditor->count() && i < static_cast<int>(FLogic.EnumItems.size()); ++i)
    FLogic.EnumItems[static_cast<std::size_t>(i)].Checked =
        FEnumEditor->item(i)->checkState() == Qt::Checked;
  for (int i = 0; i < FLookupListEditor->count() && i < static_cast<int>(FLogic.LookupItems.size());
       ++i)
    FLogic.LookupItems[static_cast<std::size_t>(i)].Checked =
        FLookupListEditor->item(i)->checkState() == Qt::Checked;
  // Ticks are read from column 1, where ShowLogic put them; a missing cell counts as not selected.
  for (int r = 0; r < FLookupTable->rowCount() && r < static_cast<int>(FLogic.LookupRows.size());
       ++r)
    FLogic.LookupRows[static_cast<std::size_t>(r)].Selected =
        FLookupTable->item(r, 1) && FLookupTable->item(r, 1)->checkState() == Qt::Checked;
}

// Call after a successful Prepare. The widgets are read at this moment, so later edits need
// another call.
void TZEBDBGridQueryForm::Result(std::string& text, std::string& displayText) {
  ReadBack();
  FLogic.Result(text, displayText);
}

// Prepare has already chosen the page by the time the dialog shows. The date, boolean and lookup
// pages are left with Qt's own choice of focus.
void TZEBDBGridQueryForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QWidget* page = FPages->currentWidget();
  if (page == FNumericPage)
    FNumericEditor->setFocus();
  else if (page == FStringPage)
    FStringEditor->setFocus();
  else if (page == FEnumPage)
    FEnumEditor->setFocus();
}

// The text is both input and output: it seeds the dialog and is replaced when the user accepts. On
// refusal by Prepare or on cancel it keeps its old value, while displayText comes back empty
// because it is cleared first.
bool TZEBDBGridQueryForm::Execute(grids::TZEBCustomFieldSetting& column,
                                  std::shared_ptr<zeb::IZEBTable> source, std::string& displayText,
                                  std::string& text, bool originNames) {
  displayText.clear();
  // The form lives on the stack, so the texts have to be fetched before returning. Without an
  // active window the parent is null and the dialog is a top-level window of its own.
  TZEBDBGridQueryForm form(QApplication::activeWindow());
  if (!form.Prepare(column, std::move(source), text, originNames)) return false;
  if (form.exec() != QDialog::Accepted) return false;
  form.Result(text, displayText);
  return true;
}

}  // namespace query::gui
