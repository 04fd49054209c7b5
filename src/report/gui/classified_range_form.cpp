/*
 * Edits the ranges of a table in a grid whose layout comes from a settings file. The constructor
 * sets up the buttons and, if the file exists, BuildGrid loads the layout, puts the term and unit
 * into its titles and binds the grid to the view of FSettings. Adding and deleting rows goes
 * through FSettings, followed by a rebuild of the grid, while the Cancel button calls
 * FSettings.Cancel before closing.
 */
#include "report/gui/classified_range_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/file_utils.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "ui/grids/bound_grid.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/grids/multi_view_linker.h"

namespace lur {

namespace {

// Title cells the layout marks to show the term (kind 1) and its unit (kind 2).
constexpr char kRangeTermMark[] = "{Term}";
constexpr char kRangeUnitMark[] = "{Unit}";

// The field a grid column edits, "" for none.
std::string RangeFormColField(grids::TZEBGridCore& core, int col) {
  // Maps the grid column to an index into the first table setting's fields. No setting, a negative
  // index, no table or an index past the last field all give the empty string, which matches no
  // field name in the caller.
  grids::TZEBGridSetting* setting = core.Setting();
  const int index = core.ColSettingIndex(col);
  if (!setting || index < 0 || setting->TableSettings().GetCount() == 0) return {};
  auto& fields = setting->TableSettings().GetItem(0)->FieldSettings();
  return index < fields.GetCount() ? fields.GetItem(index)->GetEditFieldName() : std::string();
}

}  // namespace

// Members are initialised in the order the class declares them, so FEditScope has to be declared
// before FSettings: it reads rangeTable, which is then moved away. A null table gives a null
// database.
TSetClassifiedDataRangeFrom::TSetClassifiedDataRangeFrom(std::shared_ptr<zeb::IZEBTable> rangeTable,
                                                         const std::string& unitText,
                                                         const std::string& termCaption,
                                                         std::int32_t settingID, QWidget* owner,
                                                         const std::string& settingFile)
    : QDialog(owner),
      FEditScope(rangeTable ? rangeTable->Database() : nullptr),
      FSettings(std::move(rangeTable), settingID),
      FUnitText(unitText),
      FTermCaption(termCaption),
      plRangeSet(new QWidget(this)),
      btnAdd(new QPushButton("增加行(&A)", this)),
      btnDelete(new QPushButton("删除行(&D)", this)),
      btnOK(new QPushButton("确定", this)),
      btnCancel(new QPushButton("取消", this)) {
  setObjectName("TSetClassifiedDataRangeFrom");
  setWindowTitle("尺寸设置");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  plRangeSet->setObjectName("plRangeSet");
  btnAdd->setObjectName("btnAdd");
  btnDelete->setObjectName("btnDelete");
  btnOK->setObjectName("btnOK");
  btnCancel->setObjectName("btnCancel");
  auto* gridLayout = new QVBoxLayout(plRangeSet);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnDelete);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(plRangeSet, 1);
  layout->addLayout(buttons);
  resize(380, 260);
  // Pins the size just set, so the user can't resize the dialog.
  setFixedSize(size());

  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // Without the file no grid is made, which is why the handlers and the destructor test FGrid.
  if (base::FileExists(settingFile)) BuildGrid(settingFile);
}

// FGrid is a child widget and is deleted by the base class only after this class's members are
// gone. It must therefore let go of the linker and setting here, while both still exist.
TSetClassifiedDataRangeFrom::~TSetClassifiedDataRangeFrom() {
  if (FLinker) FLinker->DetachObservers();
  if (FGrid) FGrid->Clear();
}

std::string TSetClassifiedDataRangeFrom::DefaultSettingFile() {
  return base::IncludeTrailingPathDelimiter(base::GetExePath()) + "Config/QueryQty/QtyRangeSet.GSF";
}

// The titles are changed before the grid is bound, so it starts with the final captions. FSetting
// is a member because the linker receives only a plain pointer to it.
void TSetClassifiedDataRangeFrom::BuildGrid(const std::string& settingFile) {
  FSetting = std::make_unique<grids::TZEBGridSetting>();
  grids::TZEBGridSettingXMLReader::LoadFromFile(settingFile, *FSetting);
  auto& titles = FSetting->TitleRows();
  for (int r = 0; r < titles.GetCount(); ++r)
    for (int c = 0; c < titles.GetItem(r)->GetCount(); ++c) {
      grids::TZEBCaptionCell* cell = titles.GetItem(r)->GetCell(c);
      // The whole caption has to equal the mark; a title with other text around the mark is left
      // as it is.
      if (cell->GetCaption() == kRangeTermMark)
        cell->SetCaption(FTermCaption);
      else if (cell->GetCaption() == kRangeUnitMark)
        cell->SetCaption(FUnitText);
    }
  FGrid = new grids::TZEBGrid(plRangeSet);
  FGrid->setObjectName("gsgRangeSet");
  plRangeSet->layout()->addWidget(FGrid);
  auto& core = FGrid->GridCore();
  // A typed value is kept rounded to 3 decimals; a text that is no number is refused.
  core.Events().OnQueryEditHide = [&core](int col, int, std::string& editText, bool& canHide,
                                          bool& handled) {
    // Other columns leave the editor with their text unchecked.
    if (RangeFormColField(core, col) != "PropValue") return;
    if (auto value = ClassifiedRangeValueText(editText)) {
      editText = *value;
    } else {
      // The editor stays open with the typed text, so the user can correct it.
      canHide = false;
      handled = true;
    }
  };
  FLinker = std::make_unique<grids::TZEBMultiViewLinker>();
  // With no view the grid stays unbound and shows the layout without data.
  if (FSettings.View()) {
    FLinker->Bind({FSettings.View()}, FSetting.get());
    FGrid->Bind(FLinker.get());
  }
}

// The row is added even when there is no grid; only the redraw depends on it.
void TSetClassifiedDataRangeFrom::btnAddClick() {
  FSettings.Add();
  if (FGrid) FGrid->GridCore().Rebuild(true);
}

// Needs the grid, because the row to delete is the one its control has as current.
void TSetClassifiedDataRangeFrom::btnDeleteClick() {
  if (!FGrid) return;
  auto& core = FGrid->GridCore();
  if (!core.Control()) return;
  // The record is looked up before the rebuild, while the row number still fits the displayed
  // rows.
  FSettings.Delete(core.GetRowRecord(core.Control()->Row()));
  core.Rebuild(true);
}

// Cancels the settings before reject, so they are already cancelled when the caller gets the
// dialog's result.
void TSetClassifiedDataRangeFrom::btnCancelClick() {
  FSettings.Cancel();
  reject();
}

}  // namespace lur
