/*
 * Two modal dialogs move checked classes and polygons between the user's library and a polygon
 * library file. Both get the same frame from one builder and show a two-level check-box tree whose
 * nodes store the index of their record in FRecords, so tree and record list belong together.
 * Import can fill its tree only after a source file was read, while export fills it from the
 * user's library in the constructor. OK turns the checked nodes back into records and hands them
 * with a rule file to the transfer functions; an exception there keeps the dialog open.
 */
#include "polygon/gui/poly_transfer_forms.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/qt_text.h"
#include "polygon/pgn_file.h"
#include "polygon/poly_library.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/grid_setting.h"

namespace vde::gui {

namespace {

constexpr char kPolyLoadPathKey[] = "PolyLoadFilePath";
constexpr char kPolySavePathKey[] = "PolySaveFilePath";
// The role holds an int, the node's index in the form's FRecords, and not the record itself.
constexpr int kPolyTransferRecordRole = Qt::UserRole;

// Without a current app info the result is an empty string, which the file dialogs receive
// unchanged.
std::string PolyTransferDefaultFolder() {
  auto info = orva::ORVAAppInfo::Current();
  return info ? info->GetProjectsPath() : std::string();
}

// Trims just as the enabling rule of the OK button does, so a text of blanks counts as no file in
// both places.
std::string TrimmedPolyTransferText(const QLineEdit* edit) {
  return edit->text().trimmed().toStdString();
}

// The dialog's frame: the file group over the tree group, 304 x 438 as the user knows it.
QTreeWidget* BuildPolyTransferForm(orva::TORVADialog2BaseForm& form, const char* fileCaption,
                                   const char* treeCaption, QLineEdit*& file, QPushButton*& open) {
  auto* client = new QVBoxLayout(form.ClientArea());
  auto* fileGroup = new QGroupBox(orva::ToQ(fileCaption), form.ClientArea());
  auto* fileRow = new QHBoxLayout(fileGroup);
  // file and open refer to the form's own pointers, which have no value before this call.
  file = new QLineEdit(fileGroup);
  file->setObjectName("edtFile");
  open = new QPushButton(orva::ToQ("浏览"), fileGroup);
  open->setObjectName("btnOpen");
  fileRow->addWidget(file, 1);
  fileRow->addWidget(open);
  client->addWidget(fileGroup);
  auto* treeGroup = new QGroupBox(orva::ToQ(treeCaption), form.ClientArea());
  treeGroup->setObjectName("treeGroup");
  auto* treeBox = new QVBoxLayout(treeGroup);
  auto* tree = new QTreeWidget(treeGroup);
  tree->setObjectName("gtvPolys");
  tree->setHeaderHidden(true);
  treeBox->addWidget(tree);
  client->addWidget(treeGroup, 1);
  form.ClientArea()->setFixedSize(288, 392);
  form.OkButton()->setEnabled(false);
  // The accept link of OK is cut because the forms connect their own Button1Click, which closes
  // the dialog after the transfer has worked. With the link in place a failed transfer would close
  // it as well.
  QObject::disconnect(form.OkButton(), &QPushButton::clicked, &form, &QDialog::accept);
  QObject::connect(file, &QLineEdit::textChanged, &form, [&form, file] {
    form.OkButton()->setEnabled(!file->text().trimmed().isEmpty());
  });
  return tree;
}

// A check-box node keeping its record; a parent's check follows its children.
QTreeWidgetItem* AddPolyTransferNode(QTreeWidgetItem* node, const std::string& text,
                                     std::vector<std::shared_ptr<zeb::IZEBRecord>>& records,
                                     std::shared_ptr<zeb::IZEBRecord> record) {
  node->setText(0, orva::ToQ(text));
  // With the auto-tristate flag Qt derives a class's state from its polygons and passes a click on
  // the class down to them.
  node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
  // Qt draws the box only once a check state has been set, so the unchecked state is written out
  // too.
  node->setCheckState(0, Qt::Unchecked);
  // The index is taken before the push, so it is the place the record is about to get: with 3
  // records kept, the node stores 3 and the record becomes records[3].
  node->setData(0, kPolyTransferRecordRole, static_cast<int>(records.size()));
  records.push_back(std::move(record));
  return node;
}

// The records of the nodes whose check state passes.
std::vector<std::shared_ptr<zeb::IZEBRecord>> CheckedPolyRecords(
    QTreeWidget* tree, const std::vector<std::shared_ptr<zeb::IZEBRecord>>& records,
    bool withPartly) {
  // The iterator visits a class before its polygons, and the result keeps that order. For a class
  // with 2 of its 3 polygons checked, withPartly gives three records, the class and the two
  // polygons; without it the two polygons remain and the class is left out.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> chosen;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    const Qt::CheckState state = (*it)->checkState(0);
    if (state == Qt::Checked || (withPartly && state == Qt::PartiallyChecked))
      chosen.push_back(records.at((*it)->data(0, kPolyTransferRecordRole).toInt()));
  }
  return chosen;
}

}  // namespace

TMXTImportPolyForm::TMXTImportPolyForm(std::shared_ptr<zeb::IZEBModel> library,
                                       std::string libraryFile, std::string ruleFolder,
                                       QWidget* owner)
    : orva::TORVADialog2BaseForm(owner),
      FLibrary(std::move(library)),
      FLibraryFile(std::move(libraryFile)),
      FRuleFolder(std::move(ruleFolder)) {
  setObjectName("MXTImportPolyForm");
  setWindowTitle(orva::ToQ("导入多边形"));
  FTree = BuildPolyTransferForm(*this, "导入文件", "导入内容选择", FFile, FOpen);
  auto* modes = new QHBoxLayout();
  FOverride = new QRadioButton(orva::ToQ("覆盖"), ClientArea());
  FOverride->setObjectName("rbOverride");
  FAdd = new QRadioButton(orva::ToQ("追加"), ClientArea());
  FAdd->setObjectName("rbAdd");
  FOverride->setChecked(true);
  modes->addWidget(FOverride);
  modes->addWidget(FAdd);
  modes->addStretch(1);
  // The cast relies on BuildPolyTransferForm having put a QVBoxLayout on the client area; the mode
  // row lands below the tree group.
  static_cast<QVBoxLayout*>(ClientArea()->layout())->addLayout(modes);
  connect(FOpen, &QPushButton::clicked, this, [this] { BrowseClick(); });
  connect(OkButton(), &QPushButton::clicked, this, [this] { Button1Click(); });
}

TMXTImportPolyForm::~TMXTImportPolyForm() = default;

int TMXTImportPolyForm::Execute(std::shared_ptr<zeb::IZEBModel> library,
                                const std::string& libraryFile, const std::string& ruleFolder,
                                QWidget* owner) {
  TMXTImportPolyForm form(std::move(library), libraryFile, ruleFolder, owner);
  const int result = form.exec();
  if (result == QDialog::Accepted) base::ShowPrompt(kMsgPolyImportDone);
  return result;
}

void TMXTImportPolyForm::BrowseClick() {
  orva::TORVAOpenDialog dialog(this, kPolyLoadPathKey, PolyTransferDefaultFolder());
  dialog.SetDefaultExt("PGNS");
  dialog.SetFilter(kPolyLibraryFilter);
  dialog.SetTitle("导入多边形文件");
  if (dialog.Execute()) FFile->setText(QString::fromStdString(dialog.FileName()));
  // Runs after a cancelled file dialog too and then reads the path standing in the edit box.
  // Typing a path only enables OK and reads nothing.
  LoadSource();
}

void TMXTImportPolyForm::LoadSource() {
  const std::string path = TrimmedPolyTransferText(FFile);
  // A path that is empty, has another kind of name or does not exist leaves FSource as it was; the
  // tree is then refilled from it with its checks gone.
  if (!path.empty() && IsPolyLibraryFileName(path) && base::FileExists(path)) {
    // Emptied before the load, so a failed one leaves no model: the tree comes out empty and OK
    // answers that the source is missing.
    FSource = {};
    try {
      FSource = LoadPolyImportSource(path, FLibraryFile);
    } catch (const std::exception& e) {
      base::ShowError(e.what());
    }
  }
  FillSourceTree();
}

void TMXTImportPolyForm::FillSourceTree() {
  // Tree and records are emptied together, since a node left without its record would make
  // records.at throw in CheckedPolyRecords.
  FTree->clear();
  FRecords.clear();
  if (!FSource.Model) return;
  auto types = FSource.Model->FindTable("DB", kCustomPolyTypeTable);
  auto polys = FSource.Model->FindTable("DB", kCustomPolyTable);
  // Classes are put at the top one after the other, so the last class comes first.
  for (int i = 0; i < types->Count(); ++i) {
    auto type = types->Item(i);
    auto* classNode = new QTreeWidgetItem();
    FTree->insertTopLevelItem(0, classNode);
    // Index order and display order differ here. With class A of two polygons followed by class B,
    // A and its polygons take indexes 0 to 2 and B takes 3, yet B is shown first.
    AddPolyTransferNode(classNode, type->Field("Description")->GetAsString(), FRecords, type);
    const auto typeID = type->Field("CustomPolyTypeID")->GetAsInteger();
    // The polygon table is scanned once per class and matched by class id, so the polygons keep
    // their table order under the class.
    for (int j = 0; j < polys->Count(); ++j) {
      auto poly = polys->Item(j);
      if (poly->Field("CustomPolyTypeID")->GetAsInteger() != typeID) continue;
      AddPolyTransferNode(new QTreeWidgetItem(classNode), poly->Field("Description")->GetAsString(),
                          FRecords, poly);
    }
    classNode->setExpanded(true);
  }
}

void TMXTImportPolyForm::Button1Click() {
  if (!FSource.Model) {
    base::ShowPrompt(kMsgPolySourceMissing);
    return;
  }
  const auto chosen = CheckedPolyRecords(FTree, FRecords, false);
  const bool add = FAdd->isChecked();
  try {
    // The mode picks the rule file and is also passed on as a flag. Folder and file name are
    // joined without a separator, so one of the two has to bring it.
    ImportPolyRecords(FSource.Model, FLibrary,
                      FRuleFolder + (add ? kImportPolysAddRule : kImportPolysOverrideRule), add,
                      chosen);
  } catch (const std::exception&) {
    // The user gets a fixed text here, not that of the exception, and the dialog stays open for
    // another try.
    base::ShowError(base::Format(kMsgPolyImportFailed, {kMsgPolySourceBad}));
    return;
  }
  // OK with nothing checked ends as rejected, which keeps Execute from announcing a successful
  // import.
  if (chosen.empty())
    reject();
  else
    accept();
}

TMXTExportPolyForm::TMXTExportPolyForm(std::shared_ptr<zeb::IZEBModel> library,
                                       std::string libraryFile, std::string ruleFolder,
                                       const std::string& layoutFile, QWidget* owner)
    : orva::TORVADialog2BaseForm(owner),
      FLibrary(std::move(library)),
      FLibraryFile(std::move(libraryFile)),
      FRuleFolder(std::move(ruleFolder)) {
  setObjectName("MXTExportPolyForm");
  setWindowTitle(orva::ToQ("导出多边形"));
  FTree = BuildPolyTransferForm(*this, "导出文件", "导出内容选择", FFile, FOpen);
  connect(FOpen, &QPushButton::clicked, this, [this] { BrowseClick(); });
  connect(OkButton(), &QPushButton::clicked, this, [this] { Button1Click(); });
  // Needs FTree, so it follows the builder. It can throw out of the constructor; Execute catches
  // that, and code creating the form directly has to be ready for it.
  LoadTree(layoutFile);
}

TMXTExportPolyForm::~TMXTExportPolyForm() = default;

int TMXTExportPolyForm::Execute(std::shared_ptr<zeb::IZEBModel> library,
                                const std::string& libraryFile, const std::string& ruleFolder,
                                QWidget* owner) {
  // The try spans the construction because LoadTree reports an unfit layout by an exception. The
  // caller then gets Rejected, as after a cancel.
  try {
    TMXTExportPolyForm form(std::move(library), libraryFile, ruleFolder,
                            base::GetExePath() + kPolyMgrRuleFolder + kPolyMgrExportLayout, owner);
    const int result = form.exec();
    if (result == QDialog::Accepted) base::ShowPrompt(kMsgPolyExportDone);
    return result;
  } catch (const std::exception& e) {
    base::ShowError(e.what());
    return QDialog::Rejected;
  }
}

void TMXTExportPolyForm::LoadTree(const std::string& layoutFile) {
  if (!base::FileExists(layoutFile))
    throw base::Exception(base::Format(kMsgPolyLayoutMissing, {layoutFile}));
  grids::TZEBGridSetting setting;
  grids::TZEBGridSettingXMLReader::LoadFromFile(layoutFile, setting);
  // Level by level: the table a table setting names, shown by its second field setting.
  struct TLevel {
    std::shared_ptr<zeb::IZEBTable> Table;
    std::string Field;
  };
  std::vector<TLevel> levels;
  for (int i = 0; i < setting.TableSettings().GetCount(); ++i) {
    const grids::TZEBTableSetting* table = setting.TableSettings().GetItem(i);
    auto rows = FLibrary->FindTable("DB", table->GetRefTableName());
    // Index 1 is read below for the caption field, hence the demand for two field settings. A
    // layout that does not fit the library gets the same message as a missing file.
    if (!rows || table->FieldSettings().GetCount() < 2)
      throw base::Exception(base::Format(kMsgPolyLayoutMissing, {layoutFile}));
    levels.push_back({rows, table->FieldSettings().GetItem(1)->GetEditFieldName()});
  }
  // The loops below know two levels, classes and their polygons, so a layout with one or three
  // tables is refused.
  if (levels.size() != 2) throw base::Exception(base::Format(kMsgPolyLayoutMissing, {layoutFile}));
  // The primary key name of the class table is also used to read the linking field of the polygon
  // table, so both tables must call that field the same.
  const std::string classKey = levels[0].Table->Schema()->PrimaryKeyName();
  for (int i = 0; i < levels[0].Table->Count(); ++i) {
    auto type = levels[0].Table->Item(i);
    // Created with the tree as parent, the node is appended, so classes keep their table order
    // here, unlike in the import tree.
    auto* classNode = new QTreeWidgetItem(FTree);
    AddPolyTransferNode(classNode, type->Field(levels[0].Field)->GetAsString(), FRecords, type);
    const auto typeID = type->Field(classKey)->GetAsInteger();
    for (int j = 0; j < levels[1].Table->Count(); ++j) {
      auto poly = levels[1].Table->Item(j);
      if (poly->Field(classKey)->GetAsInteger() != typeID) continue;
      AddPolyTransferNode(new QTreeWidgetItem(classNode),
                          poly->Field(levels[1].Field)->GetAsString(), FRecords, poly);
    }
  }
}

void TMXTExportPolyForm::BrowseClick() {
  orva::TORVASaveDialog dialog(this, kPolySavePathKey, PolyTransferDefaultFolder());
  dialog.SetDefaultExt("PGNS");
  dialog.SetFilter(kPolyLibraryFilter);
  dialog.SetTitle("导出多边形文件");
  // Setting the text also enables OK through textChanged; the file is not written before OK is
  // pressed.
  if (dialog.Execute()) FFile->setText(QString::fromStdString(dialog.FileName()));
}

void TMXTExportPolyForm::Button1Click() {
  const std::string path = TrimmedPolyTransferText(FFile);
  try {
    // A partly checked class is taken along so that its checked polygons arrive with the class
    // they belong to. The result is a model in memory until SaveModel writes it to the path.
    auto target = ExportPolyRecords(FLibrary, FLibraryFile, FRuleFolder + kExportPolysRule,
                                    CheckedPolyRecords(FTree, FRecords, true));
    TMXTPolyLibrary::SaveModel(*target, path);
  } catch (const std::exception& e) {
    base::ShowError(e.what());
    return;
  }
  accept();
}

}  // namespace vde::gui
