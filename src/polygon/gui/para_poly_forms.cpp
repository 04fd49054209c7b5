/*
 * Runs two modal dialogs over parametric polygons taken from the model's ParamPoly table. The
 * first shows the polygons of one class as thumbnails, narrowed by sub-class, beside a parameter
 * grid and a large preview; the static Select functions open it through RunSelForm and read their
 * results from its TMXTParaPoly after OK. The second edits the parameters on the drawing itself,
 * can switch to another polygon through the first dialog, and is opened through Run. Both answer 1
 * for a confirmed result and turn the dialog's plain reject, 0, into 2. In the first dialog,
 * picking a polygon by thumbnail, sub-class or initial ID ends in ApplyPoly, which keeps the
 * shared polygon, grid, hint and preview in step.
 */
#include "polygon/gui/para_poly_forms.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <filesystem>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "edit/gui/picture_grid.h"
#include "edit/gui/prop_grid.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/model_exception.h"
#include "polygon/gui/vector_viewers.h"
#include "polygon/param_editor_serve.h"
#include "polygon/vd_para_poly.h"
#include "ui/grids/gui/view_grid.h"

namespace vde::gui {

namespace {

constexpr int kSelFormParamsWidth = 245;

// Sub-class numbers start at 1, so 1 gives the first entry and 7 the last; outside that range the
// result is null. FillSubClasses asks for 1 to 7 and thus never hands a null to the combo box.
const char* SelFormSubClassName(int number) {
  static const char* const kNames[] = {"L形", "T形", "十字形", "一字形", "Z形", "端柱", "其它"};
  return number >= 1 && number <= 7 ? kNames[number - 1] : nullptr;
}

// An absent field and a null one both read as 0. A row without a sub-class therefore gets number
// 0, for which the combo box has no entry.
std::int32_t SelFormInt(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsInteger(field) : 0;
}

std::string SelFormText(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

// A clickable picture cell of the thumbnail grid.
class TSelFormThumb : public QLabel {
 public:
  TSelFormThumb(int row, std::function<void(int)> onClick)
      : FRow(row), FOnClick(std::move(onClick)) {
    setAlignment(Qt::AlignCenter);
    // A cell without a picture shows the polygon's name instead, which may need several lines.
    setWordWrap(true);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QLabel::mousePressEvent(event);
    // The callback may be empty: FillThumbnails passes none and relies on the grid's OnIconClick.
    if (FOnClick) FOnClick(FRow);
  }

 private:
  int FRow;
  std::function<void(int)> FOnClick;
};

}  // namespace

// ---- TSelParamPolyForm ----

TSelParamPolyForm::TSelParamPolyForm(std::int32_t polyID, int polyClass, const std::string& values,
                                     std::shared_ptr<zeb::IZEBModel> model, bool hideParams)
    : FModel(std::move(model)),
      FParaPoly(std::make_shared<TMXTParaPoly>(FModel)),
      FPolyClass(polyClass),
      FInitialPolyID(polyID),
      FInitialValues(values) {
  setWindowTitle("选择参数化图形");
  auto* client = ClientArea();
  auto* outer = new QVBoxLayout(client);
  auto* top = new QHBoxLayout();
  FSelTypesLabel = new QLabel("参数化截面类型:", client);
  FSelTypes = new QComboBox(client);
  FSelTypes->setObjectName("cbSelTypes");
  top->addWidget(FSelTypesLabel);
  top->addWidget(FSelTypes);
  top->addStretch();
  outer->addLayout(top);
  auto* middle = new QHBoxLayout();
  FViewGraph = new QGroupBox("图形", client);
  FViewGraph->setFixedSize(482, 475);
  auto* viewLayout = new QVBoxLayout(FViewGraph);
  FThumbGrid = new orva::TORVACtrlGrid(FViewGraph, true);
  FThumbGrid->SetColCount(3);
  FThumbGrid->SetRowCount(3);
  FThumbGrid->SetMargin(3);
  viewLayout->addWidget(FThumbGrid);
  middle->addWidget(FViewGraph);
  FParams = new QWidget(client);
  FParams->setFixedWidth(kSelFormParamsWidth);
  auto* paramsLayout = new QVBoxLayout(FParams);
  paramsLayout->setContentsMargins(0, 0, 0, 0);
  auto* paramBox = new QGroupBox("参数", FParams);
  auto* paramBoxLayout = new QVBoxLayout(paramBox);
  auto* propPanel = new QWidget(paramBox);
  propPanel->setObjectName("pnlPropEditor");
  paramBoxLayout->addWidget(propPanel);
  auto* picBox = new QGroupBox("大图预览", FParams);
  auto* picLayout = new QVBoxLayout(picBox);
  FBigPic = new QLabel(picBox);
  FBigPic->setObjectName("imBigPic");
  FBigPic->setFixedSize(210, 210);
  FBigPic->setAlignment(Qt::AlignCenter);
  picLayout->addWidget(FBigPic);
  paramsLayout->addWidget(paramBox, 1);
  paramsLayout->addWidget(picBox);
  middle->addWidget(FParams);
  outer->addLayout(middle);
  FPrompt = new QLabel(client);
  FPrompt->setObjectName("lblPrompt");
  outer->addWidget(FPrompt);
  FPropGrid = std::make_unique<mxt::TMXTPropGrid>(propPanel);

  // OK checks the parameters first.
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  // With accept still connected to the button, the dialog would close even when OkClick refuses
  // the values.
  connect(OkButton(), &QPushButton::clicked, this, [this] { OkClick(); });
  FThumbGrid->OnIconClick = [this](orva::TORVACtrlGrid*, int index) { ThumbnailClick(index); };
  // A double click selects the cell before confirming, so the OK check works on the polygon under
  // the mouse.
  FThumbGrid->OnIconDblClick = [this](orva::TORVACtrlGrid*, int index) {
    ThumbnailClick(index);
    OkClick();
  };
  connect(FSelTypes, &QComboBox::currentIndexChanged, this, [this] { SubClassChanged(); });

  // This has to come before the first ApplyPoly, which skips the large preview while the panel is
  // hidden.
  if (hideParams) FParams->hide();

  // A missing model or table leaves the list empty, just as a class without rows does, and all
  // three end in the exception below. RunSelForm does not catch it, so a caller must be ready for
  // it.
  auto table = FModel ? FModel->FindTable("ParamPoly") : nullptr;
  for (int i = 0; table && i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (row && SelFormInt(*row, "ParamPolyClass") == polyClass) FClassRows.push_back(row);
  }
  if (FClassRows.empty()) throw mxt::EMXTException("取数据[ParamPoly]出错", -1);
  // The first pass views the whole class, so that the initial polygon is found whatever its
  // sub-class; SelectSubClass then narrows the view to the sub-class of the row found.
  FViewRows = FClassRows;
  FillThumbnails();
  FillSubClasses(FInitialPolyID);
  const std::int32_t id = LocateAndSelect(FInitialPolyID);
  ApplyPoly(id);
  // The box is empty when no row has a sub-class from 1 to 7. The selector is then hidden and the
  // view keeps the whole class.
  if (FSelTypes->count() > 0) {
    const int row =
        FCurrentRow >= 0 && FCurrentRow < static_cast<int>(FViewRows.size()) ? FCurrentRow : 0;
    SelectSubClass(SelFormInt(*FViewRows[row], "ParamPolySubClass"));
  } else {
    FSelTypesLabel->hide();
    FSelTypes->hide();
  }
  adjustSize();
}

TSelParamPolyForm::~TSelParamPolyForm() = default;

// Large and small pictures share a base name and differ in the ending: a PolyFileName of "A1 "
// gives param/A1.G for the preview and param/A1.S for the thumbnail. Trimming matters because
// padding in the field would otherwise become part of the file name.
std::string TSelParamPolyForm::PictureFile(const zeb::IZEBRecord& row, bool large) {
  return (std::filesystem::path(mxt::MXTCommonUtils::GetSupportPath()) / "param" /
          (base::Trim(SelFormText(row, "PolyFileName")) + (large ? ".G" : ".S")))
      .string();
}

void TSelParamPolyForm::ShowPicture(QLabel& label, const zeb::IZEBRecord& row, bool large) {
  // The format is named explicitly because the endings .G and .S do not tell that the content is
  // JPEG.
  QPixmap picture(QString::fromStdString(PictureFile(row, large)), "JPG");
  if (picture.isNull()) {
    // Without its picture a polygon is still offered, by name.
    label.setPixmap({});
    label.setText(QString::fromStdString(SelFormText(row, "PolyName")));
  } else {
    // A QLabel holds either text or a pixmap, and setting the text drops the pixmap, so the text
    // is cleared first.
    label.setText({});
    label.setPixmap(large ? picture.scaled(label.size(), Qt::KeepAspectRatio) : picture);
  }
}

// Rebuilds the cells from FViewRows and applies a polygon on the way: the initial one if it is in
// view, otherwise the first row. Afterwards FParaPoly holds the polygon that SubClassChanged
// passes on to LocateAndSelect.
void TSelParamPolyForm::FillThumbnails() {
  FThumbGrid->Clear();
  bool matched = false;
  for (std::size_t i = 0; i < FViewRows.size(); ++i) {
    auto* image = new TSelFormThumb(static_cast<int>(i), {});
    image->setMinimumSize(140, 140);
    ShowPicture(*image, *FViewRows[i], false);
    FThumbGrid->AddImage(image);
    if (SelFormInt(*FViewRows[i], "ParamPolyID") == FInitialPolyID) {
      ThumbnailClick(static_cast<int>(i));
      matched = true;
    }
  }
  if (!matched && !FViewRows.empty()) ThumbnailClick(0);
  // The clicks above moved the current row while the grid was still being filled. It is reset
  // here, and the callers follow with LocateAndSelect, which sets it again and marks the cell.
  FCurrentRow = -1;
}

// Lists the sub-classes that occur in the class and preselects that of polyID. Signals are blocked
// because clearing and adding items changes the current index, and SubClassChanged would then
// rebuild the view from a half-filled box.
void TSelParamPolyForm::FillSubClasses(std::int32_t polyID) {
  FSelTypes->blockSignals(true);
  FSelTypes->clear();
  int initial = -1;
  if (polyID >= 0) {
    for (const auto& row : FClassRows) {
      if (SelFormInt(*row, "ParamPolyID") == polyID) {
        initial = SelFormInt(*row, "ParamPolySubClass");
        break;
      }
    }
  }
  for (int number = 1; number <= 7; ++number) {
    bool present = false;
    for (const auto& row : FClassRows) present |= SelFormInt(*row, "ParamPolySubClass") == number;
    if (!present) continue;
    // The number travels as item data since the index differs from it: if only sub-classes 2 and 5
    // occur, they sit at indexes 0 and 1 with data 2 and 5.
    FSelTypes->addItem(SelFormSubClassName(number), number);
    if (number == initial) FSelTypes->setCurrentIndex(FSelTypes->count() - 1);
  }
  FSelTypes->blockSignals(false);
}

// Makes the row of polyID current, applies it and marks its cell. If the ID is not in view, row 0
// takes its place and its ID is returned; with an empty view nothing is applied and polyID comes
// back unchanged.
std::int32_t TSelParamPolyForm::LocateAndSelect(std::int32_t polyID) {
  FCurrentRow = 0;
  std::int32_t id = polyID;
  bool found = false;
  for (std::size_t i = 0; i < FViewRows.size(); ++i) {
    if (SelFormInt(*FViewRows[i], "ParamPolyID") == polyID) {
      FCurrentRow = static_cast<int>(i);
      found = true;
      break;
    }
  }
  if (!found && !FViewRows.empty()) id = SelFormInt(*FViewRows.front(), "ParamPolyID");
  if (FViewRows.empty()) return id;
  ThumbnailClick(FCurrentRow);
  FThumbGrid->Select(FCurrentRow);
  return id;
}

// Also called from code, not just by the grid. An index outside the view is ignored and leaves the
// current polygon as it was.
void TSelParamPolyForm::ThumbnailClick(int row) {
  if (row < 0 || row >= static_cast<int>(FViewRows.size())) return;
  FCurrentRow = row;
  ApplyPoly(SelFormInt(*FViewRows[row], "ParamPolyID"));
}

// Loads the polygon when its ID differs from the one held, then sets its values and refreshes the
// grid, hint and preview. A load error is shown to the user and does not stop the remaining steps.
void TSelParamPolyForm::ApplyPoly(std::int32_t polyID) {
  // Another polygon starts from its defaults; the initial one gets its values back.
  if (polyID != FParaPoly->ParamPolyID()) {
    try {
      FParaPoly->LoadPoly(polyID);
    } catch (const std::exception& e) {
      base::ShowPrompt(e.what());
    }
  }
  FParaPoly->SetParamPoly(polyID == FInitialPolyID ? FInitialValues : std::string(), polyID);
  FPropGrid->SetParaPoly(FParaPoly);
  std::shared_ptr<zeb::IZEBRecord> row;
  for (const auto& r : FClassRows) {
    if (SelFormInt(*r, "ParamPolyID") == polyID) row = r;
  }
  const std::string hint = row ? SelFormText(*row, "HintMsg") : std::string();
  FPrompt->setText(hint.empty() ? QString() : QString::fromStdString("提示：" + hint));
  // isVisibleTo is used because this already runs in the constructor, where isVisible would be
  // false for a dialog not yet shown and the first preview would be missing.
  if (row && FParams->isVisibleTo(this)) ShowPicture(*FBigPic, *row, true);
}

// Calls SubClassChanged directly with the signal blocked. In the constructor FillSubClasses may
// already have set this very index, and an unchanged index emits no signal, so the view would stay
// unfiltered. A number that is not in the box gives index -1, and the view is then kept.
void TSelParamPolyForm::SelectSubClass(int number) {
  FSelTypes->blockSignals(true);
  FSelTypes->setCurrentIndex(FSelTypes->findData(number));
  FSelTypes->blockSignals(false);
  SubClassChanged();
  LocateAndSelect(FParaPoly->ParamPolyID());
}

// Narrows the view to the chosen sub-class. FillThumbnails picks the polygon to apply, and
// LocateAndSelect then marks that one in the grid.
void TSelParamPolyForm::SubClassChanged() {
  if (FSelTypes->currentIndex() < 0) return;
  const int number = FSelTypes->currentData().toInt();
  FViewRows.clear();
  for (const auto& row : FClassRows) {
    if (SelFormInt(*row, "ParamPolySubClass") == number) FViewRows.push_back(row);
  }
  FillThumbnails();
  LocateAndSelect(FParaPoly->ParamPolyID());
}

// An open cell edit is committed first, since ValidateAll looks at the values in FParaPoly and not
// at the text still in the editor. Any failed check leaves the dialog open.
void TSelParamPolyForm::OkClick() {
  if (FPropGrid->IsEditing()) {
    if (!FPropGrid->ValidateCurrent()) return;
    const std::int32_t row = FPropGrid->Grid().Row();
    // The text has to be fetched before CancelEdit closes the editor that holds it.
    const std::string value = FPropGrid->ConvertInput(row, FPropGrid->Grid().EditorText());
    FPropGrid->CancelEdit();
    // Grid rows are one ahead of the parameter index: row 1 edits parameter 0.
    FParaPoly->SetParamValue(row - 1, value);
    FPropGrid->Refresh();
    if (FParaPoly->ValidateAll()) done(1);
    return;
  }
  // Classes 12 and 13 close even if the check fails; SelectColumnCap and SelectColumnBase use them
  // with the parameters hidden and take no values back.
  if (FParaPoly->ValidateAll() || FPolyClass == 12 || FPolyClass == 13) done(1);
}

namespace {

// Runs the dialog; on OK hands back the ID and values and runs produce, whose false makes
// the answer 2.
int RunSelForm(int polyClass, std::int32_t& polyID, std::string* values,
               const std::shared_ptr<zeb::IZEBModel>& model, bool hideParams,
               const std::function<bool(TMXTParaPoly&)>& produce) {
  TSelParamPolyForm form(polyID, polyClass, values ? *values : std::string(), model, hideParams);
  const int result = form.exec();
  if (result != 1) {
    // Not confirmed: the values text goes with the (already cleared) results.
    if (values) values->clear();
    return result == 0 ? 2 : result;
  }
  // The ID and values are handed back before produce runs, so an answer of 2 caused by a failing
  // produce still leaves the new ones with the caller. After a cancel the ID is untouched.
  polyID = form.ParaPoly().ParamPolyID();
  if (values) *values = form.ParaPoly().GetParamValuesText();
  return produce(form.ParaPoly()) ? 1 : 2;
}

}  // namespace

int TSelParamPolyForm::SelectParamPoly(int polyClass, std::int32_t& polyID, std::string& values,
                                       const std::shared_ptr<zeb::IZEBModel>& model,
                                       bool hideParams, std::string& sectionPoly,
                                       std::string& insertPoint, std::string& name) {
  sectionPoly.clear();
  insertPoint.clear();
  name.clear();
  // The chain stops at the first getter that fails, which leaves the later texts empty as cleared
  // above. The same holds for the other Select functions.
  return RunSelForm(polyClass, polyID, &values, model, hideParams, [&](TMXTParaPoly& p) {
    return p.GetSectionPolyText(sectionPoly) && p.GetInsertPointText(insertPoint) &&
           p.GetPolyName(name);
  });
}

int TSelParamPolyForm::SelectIsolatedFoundation(std::int32_t& polyID, std::string& values,
                                                const std::shared_ptr<zeb::IZEBModel>& model,
                                                std::string& sectionPoly, double& height,
                                                double& volume, std::string& insertPoint,
                                                std::string& name) {
  sectionPoly.clear();
  insertPoint.clear();
  name.clear();
  // Height and volume are not reset beforehand, so after a cancel they still hold what the caller
  // had in them.
  return RunSelForm(3, polyID, &values, model, false, [&](TMXTParaPoly& p) {
    return p.GetSectionPolyText(sectionPoly) && p.GetFoundationRetVals(height, volume) &&
           p.GetInsertPointText(insertPoint) && p.GetPolyName(name);
  });
}

int TSelParamPolyForm::SelectPile(std::int32_t& polyID, std::string& values,
                                  const std::shared_ptr<zeb::IZEBModel>& model,
                                  std::string& sectionPoly, TPileRetVal& pile,
                                  std::string& insertPoint, std::string& name) {
  sectionPoly.clear();
  insertPoint.clear();
  name.clear();
  return RunSelForm(4, polyID, &values, model, false, [&](TMXTParaPoly& p) {
    return p.GetSectionPolyText(sectionPoly) && p.GetPileRetVals(pile) &&
           p.GetInsertPointText(insertPoint) && p.GetPolyName(name);
  });
}

int TSelParamPolyForm::SelectPileCap(std::int32_t& polyID, std::string& values,
                                     const std::shared_ptr<zeb::IZEBModel>& model,
                                     std::string& sectionPoly, double& length, double& volume,
                                     std::string& insertPoint, std::string& name) {
  sectionPoly.clear();
  insertPoint.clear();
  name.clear();
  return RunSelForm(5, polyID, &values, model, false, [&](TMXTParaPoly& p) {
    return p.GetSectionPolyText(sectionPoly) && p.GetPileCapRetVals(length, volume) &&
           p.GetInsertPointText(insertPoint) && p.GetPolyName(name);
  });
}

int TSelParamPolyForm::SelectStripFoundation(std::int32_t& polyID, std::string& values,
                                             const std::shared_ptr<zeb::IZEBModel>& model,
                                             double& width, double& height, double& area,
                                             std::string& sectionPoly, std::string& insertPoint,
                                             std::string& name) {
  sectionPoly.clear();
  insertPoint.clear();
  name.clear();
  // The numbers are fetched before the section here, so if they fail sectionPoly stays empty.
  return RunSelForm(2, polyID, &values, model, false, [&](TMXTParaPoly& p) {
    return p.GetStripFoundationRetVals(width, height, area) && p.GetSectionPolyText(sectionPoly) &&
           p.GetInsertPointText(insertPoint) && p.GetPolyName(name);
  });
}

int TSelParamPolyForm::SelectSump(std::int32_t& polyID, std::string& values,
                                  const std::shared_ptr<zeb::IZEBModel>& model, TSumpRetVal& sump,
                                  std::string& sectionPoly, std::string& insertPoint,
                                  std::string& name) {
  sectionPoly.clear();
  insertPoint.clear();
  name.clear();
  return RunSelForm(10, polyID, &values, model, true, [&](TMXTParaPoly& p) {
    // The record is reset just before it is read, so nothing of the caller's earlier values mixes
    // with the result; a cancelled dialog leaves it alone.
    sump = TSumpRetVal{};
    return p.GetSumpRetVals(sump) && p.GetSectionPolyText(sectionPoly) &&
           p.GetInsertPointText(insertPoint) && p.GetPolyName(name);
  });
}

int TSelParamPolyForm::SelectColumnBase(std::int32_t& polyID,
                                        const std::shared_ptr<zeb::IZEBModel>& model,
                                        std::string& name) {
  name.clear();
  // Without a values text the polygon starts from an empty one and no parameters are returned,
  // just the ID and name.
  return RunSelForm(13, polyID, nullptr, model, true,
                    [&](TMXTParaPoly& p) { return p.GetPolyName(name); });
}

int TSelParamPolyForm::SelectColumnCap(std::int32_t& polyID,
                                       const std::shared_ptr<zeb::IZEBModel>& model,
                                       std::string& name) {
  name.clear();
  return RunSelForm(12, polyID, nullptr, model, true,
                    [&](TMXTParaPoly& p) { return p.GetPolyName(name); });
}

// ---- TEditParamPolyForm ----

TEditParamPolyForm::TEditParamPolyForm(std::int32_t polyID, std::shared_ptr<zeb::IZEBModel> model,
                                       const std::string& values, int polyClass)
    : FModel(std::move(model)), FPolyClass(polyClass) {
  setWindowTitle("编辑图形参数");
  resize(900, 600);  // the size it keeps where the window cannot be maximized
  FParaPoly = std::make_unique<TMXTVDParaPoly>(FModel);
  FParaPoly->SetParamPoly(values, polyID);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  layout->addWidget(bar);
  auto* panel = new QWidget(this);
  panel->setObjectName("pnlVDEditor");
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel, 1);

  // Actions are created before the editor exists. That works because their lambdas capture the
  // form and read FEditor when triggered.
  auto addAction = [this, bar](const char* name, const char* caption, const char* hint,
                               std::function<void()> run) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(name);
    action->setToolTip(QString::fromUtf8(hint));
    connect(action, &QAction::triggered, this, [run] { run(); });
    bar->addAction(action);
    return action;
  };
  addAction("acSelParamPoly", "选择参数图(&S)", "选择参数图", [this] { SelParamPoly(); });
  bar->addSeparator();
  addAction("acZoomAll", "显示全图(&A)", "显示全图", [this] {
    FEditor->ZoomCommand(0);
    UpdateZoomBox();
  });
  FZoomFactor = new QComboBox(bar);
  FZoomFactor->setObjectName("cbZoomFactor");
  FZoomFactor->setToolTip("缩放比例");
  FZoomFactor->setEditable(true);
  FZoomFactor->setInsertPolicy(QComboBox::NoInsert);
  FZoomFactor->addItems({"500%", "200%", "150%", "100%", "75%", "50%", "25%", "10%"});
  FZoomFactor->setCurrentText("100%");
  bar->addWidget(FZoomFactor);
  addAction("acZoomIn", "放大(&I)", "放大", [this] {
    FEditor->ZoomCommand(2);
    UpdateZoomBox();
  });
  addAction("acZoomOut", "缩小(&O)", "缩小", [this] {
    FEditor->ZoomCommand(3);
    UpdateZoomBox();
  });
  addAction("acPanRuntime", "平移(&P)", "平移", [this] { FEditor->ZoomCommand(5); });
  bar->addSeparator();
  addAction("acSave", "保存退出(&E)", "保存退出", [this] { Save(); });
  addAction("acCancel", "取消(&C)", "取消", [this] { Cancel(); });

  FEditor = new TVectorDrawingParamEditor(panel, false);
  panelLayout->addWidget(FEditor);
  // The editor gets plain pointers to the drawing inside FParaPoly and to FRule, which itself
  // wraps FParaPoly's serve object. Both must therefore outlive the editor; the destructor sees to
  // that.
  FEditor->SetDrawing(&FParaPoly->Drawing());
  FRule = std::make_unique<TEditorServeNumExprDecorator>(FParaPoly->EditorServe(), true);
  FEditor->SetServe(FRule.get());
  FEditor->RefreshParamTexts();
  FEditor->ZoomPanEnabled = true;
  // Comes last so that changes marked during the setup do not count as edits by the user, which
  // closeEvent would ask about.
  FEditor->ClearModified();

  // Typed text: what precedes "%" must be a number; the box then shows it with "%".
  connect(FZoomFactor->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    std::string text = FZoomFactor->currentText().toStdString();
    const auto percent = text.find('%');
    if (percent != std::string::npos) text.erase(percent);
    if (base::IsNumeric(text)) {
      FZoomFactor->setCurrentText(QString::fromStdString(text + "%"));
    } else {
      // Text that is not a number, such as "abc", is replaced by the zoom the editor really has.
      UpdateZoomBox();
    }
  });
  connect(FZoomFactor, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { ZoomTextChanged(text); });
  // The box follows wheel and drag zooms too.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] {
    // While the box has the focus the user may be typing, and a refresh would overwrite the
    // unfinished entry.
    if (!FZoomFactor->hasFocus()) UpdateZoomBox();
  });
  timer->start(250);
}

TEditParamPolyForm::~TEditParamPolyForm() {
  // The zoom box outlives this part of the form: as the children go it loses its focus, and
  // its handlers would then reach a form whose editor is gone.
  FZoomFactor->disconnect(this);
  FZoomFactor->lineEdit()->disconnect(this);
  // Members are destroyed after this body but before QWidget deletes the child widgets. Left to
  // its parent, the editor would still exist when FParaPoly and FRule are already gone.
  delete FEditor;  // before the polygon that owns its drawing
  FEditor = nullptr;
}

// Shows whole percents, cut and not rounded: 133.7 becomes "133%". Signals are blocked because
// ZoomTextChanged would otherwise take the shown text as input and set the zoom to exactly 1.33.
void TEditParamPolyForm::UpdateZoomBox() {
  const QString text = QString("%1%").arg(static_cast<int>(std::trunc(FEditor->GetZoomPercent())));
  if (FZoomFactor->currentText() == text) return;
  FZoomFactor->blockSignals(true);
  FZoomFactor->setCurrentText(text);
  FZoomFactor->blockSignals(false);
}

// Runs on each change of the text, whether typed or picked from the list. "150%" becomes the
// factor 1.5, the sign being optional; text that does not parse, such as an empty box, leaves the
// zoom alone.
void TEditParamPolyForm::ZoomTextChanged(const QString& text) {
  std::string t = text.toStdString();
  const auto percent = t.find('%');
  if (percent != std::string::npos) t.erase(percent);
  double value = 0;
  if (base::TryStrToFloat(t, value)) FEditor->ZoomCommand(4, value / 100);
}

// Works on copies of the ID and values because RunSelForm clears the values on a cancel; the
// polygon being edited is touched only after another ID was confirmed. The section, insertion
// point and name fetched here are dropped, as Run reads what it returns from the form at the end.
void TEditParamPolyForm::SelParamPoly() {
  std::int32_t id = FParaPoly->ParamPolyID();
  const std::int32_t oldID = id;
  std::string values = FParaPoly->GetParamValuesText();
  FPolyChanged = false;
  std::string section, insertPoint, name;
  int r = 2;
  try {
    r = TSelParamPolyForm::SelectParamPoly(FPolyClass, id, values, FModel, true, section,
                                           insertPoint, name);
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return;
  }
  if (r != 1 || id == oldID) return;
  FPolyChanged = true;
  // An open in-place edit belongs to a parameter of the old polygon and has to go before the
  // polygon is replaced.
  FEditor->HideEdit();
  // The polygon is exchanged inside the same FParaPoly, since the editor keeps the drawing pointer
  // it got in the constructor. A new object here would leave that pointer dangling.
  FParaPoly->SetParamPoly(values, id);
  // Raising the count records the switch as a change to the drawing, although no parameter was
  // typed.
  FParaPoly->Drawing().SetModifyCount(FParaPoly->Drawing().ModifyCount() + 1);
  FEditor->Redraw();
  FEditor->ZoomCommand(0);
}

void TEditParamPolyForm::Save() {
  // EndEdit commits the open in-place value and is false if that is refused; the form then stays
  // open with the edit in place of a result.
  if (FEditor->EndEdit()) {
    FEditor->ClearModified();
    FPendingResult = 1;
    done(1);
  } else {
    FPendingResult = 7;  // the close query keeps the form open
  }
}

void TEditParamPolyForm::Cancel() {
  // Dropping the modified mark keeps a later close from asking about changes the user has just
  // given up.
  FEditor->ClearModified();
  FPendingResult = 2;
  done(2);
}

void TEditParamPolyForm::closeEvent(QCloseEvent* event) {
  if (FPendingResult == 7) {
    FPendingResult = 0;
    event->ignore();
    return;
  }
  // A value still being typed is committed before the modified check, so that it counts as a
  // change too.
  FEditor->EndEdit();
  if (FEditor->IsModified()) {
    const int answer = base::ConfirmDlg("是否保存对数据的更改？", 0, base::kDlgYesNoCancel);
    if (answer == base::kMrYes) {
      Save();
      // Save reports a refused value through the pending result. The close is then turned down and
      // the mark reset, which returns the user to the form.
      if (FPendingResult == 7) {
        FPendingResult = 0;
        event->ignore();
        return;
      }
    } else if (answer == base::kMrNo) {
      Cancel();
    } else {
      event->ignore();
      return;
    }
  }
  TORVABaseForm::closeEvent(event);
}

// If the form is not confirmed, polyID and values stay as the caller passed them, unlike in
// RunSelForm, which clears the values. A null insertPoint means that none is wanted.
int TEditParamPolyForm::Run(int polyClass, std::int32_t& polyID, std::string& values,
                            const std::shared_ptr<zeb::IZEBModel>& model, std::string& sectionPoly,
                            std::string* insertPoint, std::string& name, bool& polyChanged) {
  sectionPoly.clear();
  TEditParamPolyForm form(polyID, model, values, polyClass);
  form.setWindowState(Qt::WindowMaximized);
  const int result = form.exec();
  if (result != 1) return result == 0 ? 2 : result;
  polyID = form.ParaPoly().ParamPolyID();
  values = form.ParaPoly().GetParamValuesText();
  // A failure here answers 2 although polyID and values have already been replaced; name and
  // polyChanged are then not set.
  if (insertPoint && !form.ParaPoly().GetInsertPointText(*insertPoint)) return 2;
  form.ParaPoly().GetPolyName(name);
  polyChanged = form.PolyChanged();
  return 1;
}

int TEditParamPolyForm::EditDormer(std::int32_t& polyID, std::string& values,
                                   const std::shared_ptr<zeb::IZEBModel>& model,
                                   std::string& sectionPoly, std::string& insertPoint,
                                   std::string& name, bool& polyChanged) {
  return Run(8, polyID, values, model, sectionPoly, &insertPoint, name, polyChanged);
}

int TEditParamPolyForm::EditSwingWindow(std::int32_t& polyID, std::string& values,
                                        const std::shared_ptr<zeb::IZEBModel>& model,
                                        std::string& sectionPoly, std::string& insertPoint,
                                        std::string& name, bool& polyChanged) {
  return Run(9, polyID, values, model, sectionPoly, &insertPoint, name, polyChanged);
}

int TEditParamPolyForm::EditStair(std::int32_t& polyID, std::string& values,
                                  const std::shared_ptr<zeb::IZEBModel>& model,
                                  std::string& sectionPoly, std::string& name, bool& polyChanged) {
  // A stair has no insertion point to return, hence the null.
  return Run(11, polyID, values, model, sectionPoly, nullptr, name, polyChanged);
}

}  // namespace vde::gui
