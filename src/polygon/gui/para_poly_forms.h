/*
 * Callers reach both dialogs through static functions, whose non-const reference parameters carry
 * the results back and whose int return tells how the dialog ended. The functions differ in the
 * kind of building part and in the figures they hand back, while a form object holds the model,
 * the polygon being worked on and the widgets. The picker narrows the rows of one class to those
 * of a sub-class and tracks a current row; the editor pairs the polygon with a drawing editor and
 * records whether the polygon was changed. The public accessors expose the live parts, so a change
 * made through them acts on the open form.
 */
#pragma once

// "选择参数化图形": picks a parametric section polygon of one class from its pictures and
// sets its parameters; "编辑图形参数": edits the parameters of a sketch-backed polygon on
// its sketch.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/base_form.h"
#include "polygon/para_poly.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb
namespace mxt {
class TMXTPropGrid;
}
namespace orva {
class TORVACtrlGrid;
}

namespace vde {
class TMXTVDParaPoly;
class TEditorServeNumExprDecorator;
}  // namespace vde

namespace vde::gui {

class TVectorDrawingParamEditor;

class TSelParamPolyForm : public orva::TORVADialog2BaseForm {
 public:
  // The polygon ID comes before the class here, but SelectParamPoly takes the class first. Both
  // are plain integers, so an exchanged pair can compile without a warning.
  TSelParamPolyForm(std::int32_t polyID, int polyClass, const std::string& values,
                    std::shared_ptr<zeb::IZEBModel> model, bool hideParams);
  // Defined in the source file because FPropGrid is a unique_ptr to a type that is only
  // forward-declared here; destroying it needs the complete type.
  ~TSelParamPolyForm() override;

  // Each answers 1 when confirmed and every result was produced, 2 when one failed (its
  // message was shown), else the dialog's result (2 for cancel).
  static int SelectParamPoly(int polyClass, std::int32_t& polyID, std::string& values,
                             const std::shared_ptr<zeb::IZEBModel>& model, bool hideParams,
                             std::string& sectionPoly, std::string& insertPoint, std::string& name);
  // Height and volume are neighbouring double references, so the compiler can't catch them being
  // swapped. The sibling functions use other figures and another order: SelectStripFoundation has
  // width, height and area before the section text.
  static int SelectIsolatedFoundation(std::int32_t& polyID, std::string& values,
                                      const std::shared_ptr<zeb::IZEBModel>& model,
                                      std::string& sectionPoly, double& height, double& volume,
                                      std::string& insertPoint, std::string& name);
  static int SelectPile(std::int32_t& polyID, std::string& values,
                        const std::shared_ptr<zeb::IZEBModel>& model, std::string& sectionPoly,
                        TPileRetVal& pile, std::string& insertPoint, std::string& name);
  static int SelectPileCap(std::int32_t& polyID, std::string& values,
                           const std::shared_ptr<zeb::IZEBModel>& model, std::string& sectionPoly,
                           double& length, double& volume, std::string& insertPoint,
                           std::string& name);
  static int SelectStripFoundation(std::int32_t& polyID, std::string& values,
                                   const std::shared_ptr<zeb::IZEBModel>& model, double& width,
                                   double& height, double& area, std::string& sectionPoly,
                                   std::string& insertPoint, std::string& name);
  static int SelectSump(std::int32_t& polyID, std::string& values,
                        const std::shared_ptr<zeb::IZEBModel>& model, TSumpRetVal& sump,
                        std::string& sectionPoly, std::string& insertPoint, std::string& name);
  // Takes no parameter values and returns no section text or insertion point: only the polygon ID
  // and the name can come back.
  static int SelectColumnBase(std::int32_t& polyID, const std::shared_ptr<zeb::IZEBModel>& model,
                              std::string& name);
  static int SelectColumnCap(std::int32_t& polyID, const std::shared_ptr<zeb::IZEBModel>& model,
                             std::string& name);

  TMXTParaPoly& ParaPoly() { return *FParaPoly; }
  QComboBox* SubClassBox() const { return FSelTypes; }
  orva::TORVACtrlGrid& ThumbGrid() const { return *FThumbGrid; }
  mxt::TMXTPropGrid& PropGrid() const { return *FPropGrid; }
  QLabel* PromptLabel() const { return FPrompt; }
  QLabel* BigPicture() const { return FBigPic; }
  int CurrentRow() const { return FCurrentRow; }
  // The picture of a row: its ".S" thumbnail or ".G" large picture.
  static std::string PictureFile(const zeb::IZEBRecord& row, bool large);
  void OkClick();
  void SelectSubClass(int number);
  void ThumbnailClick(int row);

 private:
  void FillThumbnails();
  void FillSubClasses(std::int32_t polyID);
  std::int32_t LocateAndSelect(std::int32_t polyID);
  void ApplyPoly(std::int32_t polyID);
  void SubClassChanged();
  void ShowPicture(QLabel& label, const zeb::IZEBRecord& row, bool large);

  // Members are destroyed in reverse order, so the model reference is released after the polygon,
  // the grid and the row lists.
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<TMXTParaPoly> FParaPoly;
  std::unique_ptr<mxt::TMXTPropGrid> FPropGrid;
  // Both lists hold shared pointers, so a record can stand in the class list and the sub-class
  // list without being copied.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FClassRows;  // the class
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FViewRows;   // the chosen sub-class
  int FPolyClass = 0;
  std::int32_t FInitialPolyID = 0;
  std::string FInitialValues;
  // Starts at -1, meaning no row, so it must be tested before it is used as an index.
  int FCurrentRow = -1;
  QLabel* FSelTypesLabel = nullptr;
  QComboBox* FSelTypes = nullptr;
  QGroupBox* FViewGraph = nullptr;
  orva::TORVACtrlGrid* FThumbGrid = nullptr;
  QWidget* FParams = nullptr;
  QLabel* FBigPic = nullptr;
  QLabel* FPrompt = nullptr;
};

class TEditParamPolyForm : public orva::TORVABaseForm {
 public:
  TEditParamPolyForm(std::int32_t polyID, std::shared_ptr<zeb::IZEBModel> model,
                     const std::string& values, int polyClass);
  // Needs the complete types behind FParaPoly and FRule, which are only forward-declared here, so
  // its body can't be defaulted in this header.
  ~TEditParamPolyForm() override;

  // On 1 the polygon, its values and the texts are handed back.
  static int EditDormer(std::int32_t& polyID, std::string& values,
                        const std::shared_ptr<zeb::IZEBModel>& model, std::string& sectionPoly,
                        std::string& insertPoint, std::string& name, bool& polyChanged);
  static int EditSwingWindow(std::int32_t& polyID, std::string& values,
                             const std::shared_ptr<zeb::IZEBModel>& model, std::string& sectionPoly,
                             std::string& insertPoint, std::string& name, bool& polyChanged);
  // Unlike the dormer and swing window functions, this one has no insertion point to hand back.
  static int EditStair(std::int32_t& polyID, std::string& values,
                       const std::shared_ptr<zeb::IZEBModel>& model, std::string& sectionPoly,
                       std::string& name, bool& polyChanged);

  TVectorDrawingParamEditor& Editor() const { return *FEditor; }
  TMXTVDParaPoly& ParaPoly() const { return *FParaPoly; }
  QComboBox* ZoomBox() const { return FZoomFactor; }
  bool PolyChanged() const { return FPolyChanged; }
  void SelParamPoly();
  void Save();
  void Cancel();
  // Refreshes the zoom box from the editor's zoom.
  void UpdateZoomBox();

 protected:
  // Qt sends a close from the window frame here rather than to Save or Cancel, so that way out has
  // to be handled as well.
  void closeEvent(QCloseEvent* event) override;

 private:
  // The insertion point is a pointer while the other results are references, so a kind without
  // one, such as the stair, can be served by the same function.
  static int Run(int polyClass, std::int32_t& polyID, std::string& values,
                 const std::shared_ptr<zeb::IZEBModel>& model, std::string& sectionPoly,
                 std::string* insertPoint, std::string& name, bool& polyChanged);
  void ZoomTextChanged(const QString& text);

  std::shared_ptr<zeb::IZEBModel> FModel;
  std::unique_ptr<TMXTVDParaPoly> FParaPoly;
  // Declared after FParaPoly and therefore destroyed before it; keep this order if the rule refers
  // to the polygon.
  std::unique_ptr<TEditorServeNumExprDecorator> FRule;
  TVectorDrawingParamEditor* FEditor = nullptr;
  QComboBox* FZoomFactor = nullptr;
  int FPolyClass = 0;
  bool FPolyChanged = false;
  int FPendingResult = 0;
};

}  // namespace vde::gui
