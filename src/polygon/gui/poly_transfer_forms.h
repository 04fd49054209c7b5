#pragma once

// "导入多边形" and "导出多边形": a whole polygon library (".PGNS", or one ".PGN" on import) into or
// out of the user's library, with a check-box tree choosing the classes and polygons. A class
// is partly checked while only some of its polygons are; export takes such a class with its
// checked polygons, import only what is fully checked. The folders are remembered under
// "PolyLoadFilePath" and "PolySaveFilePath".

#include <memory>
#include <string>
#include <vector>

#include "framework/gui/base_form.h"
#include "polygon/poly_transfer.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace vde::gui {

class TMXTImportPolyForm : public orva::TORVADialog2BaseForm {
 public:
  // libraryFile: the library file whose emptied copy holds a converted ".PGN"; ruleFolder:
  // the folder of the rule files.
  TMXTImportPolyForm(std::shared_ptr<zeb::IZEBModel> library, std::string libraryFile,
                     std::string ruleFolder, QWidget* owner = nullptr);
  ~TMXTImportPolyForm() override;

  // Runs the dialog modally; on OK the prompt box shows "导入多边形库成功！".
  static int Execute(std::shared_ptr<zeb::IZEBModel> library, const std::string& libraryFile,
                     const std::string& ruleFolder, QWidget* owner = nullptr);

  QLineEdit* FileEdit() const { return FFile; }
  QTreeWidget* Tree() const { return FTree; }
  QRadioButton* AddButton() const { return FAdd; }
  // The browse button's work after the file was chosen: the source read and shown.
  void LoadSource();
  void Button1Click();

 private:
  void BrowseClick();
  void FillSourceTree();

  std::shared_ptr<zeb::IZEBModel> FLibrary;
  std::string FLibraryFile;
  std::string FRuleFolder;
  TPolyImportSource FSource;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FRecords;
  QLineEdit* FFile;
  QPushButton* FOpen;
  QTreeWidget* FTree;
  QRadioButton* FOverride;
  QRadioButton* FAdd;
};

class TMXTExportPolyForm : public orva::TORVADialog2BaseForm {
 public:
  // layoutFile: the tree layout "PolyMgrExport.GSF"; a missing one raises
  // "配置文件%s不存在".
  TMXTExportPolyForm(std::shared_ptr<zeb::IZEBModel> library, std::string libraryFile,
                     std::string ruleFolder, const std::string& layoutFile,
                     QWidget* owner = nullptr);
  ~TMXTExportPolyForm() override;

  // Runs the dialog modally (errors shown); on OK the prompt box shows "导出多边形库成功！".
  static int Execute(std::shared_ptr<zeb::IZEBModel> library, const std::string& libraryFile,
                     const std::string& ruleFolder, QWidget* owner = nullptr);

  QLineEdit* FileEdit() const { return FFile; }
  QTreeWidget* Tree() const { return FTree; }
  void Button1Click();

 private:
  void BrowseClick();
  void LoadTree(const std::string& layoutFile);

  std::shared_ptr<zeb::IZEBModel> FLibrary;
  std::string FLibraryFile;
  std::string FRuleFolder;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FRecords;
  QLineEdit* FFile;
  QPushButton* FOpen;
  QTreeWidget* FTree;
};

}  // namespace vde::gui
