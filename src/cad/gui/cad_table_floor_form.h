#pragma once

// The dialog "对应楼层": the floors of one row of a drawn table, chosen in a check tree of the
// project's regions and floors. It opens with the floors the row's text names checked and
// writes the text back on OK ("1,2,3" with one region, "A[1,2];B[3]" with several). OK is
// offered only while a floor is checked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/base_form.h"

class QAction;
class QWidget;

namespace zeb {
class IZEBModel;
}

namespace mxt {
class TMXTFloorTreeFrame;
}

namespace mxt::gui {

class TMXTCADIdentTableSelFloorForm : public orva::TORVADialog2BaseForm {
 public:
  explicit TMXTCADIdentTableSelFloorForm(QWidget* parent = nullptr);
  ~TMXTCADIdentTableSelFloorForm() override;

  // Fills the tree from the project model and checks the floors floorText names.
  void Load(std::shared_ptr<zeb::IZEBModel> projectModel, bool multiRegion,
            const std::string& floorText);
  // The floor text of the checked floors.
  std::string FloorText() const;
  // OK is enabled exactly while a floor is checked.
  void UpdateOk();

  TMXTFloorTreeFrame* FloorFrame() const { return FFloorFrame; }
  QAction* acOK() const { return FAcOK; }
  bool MultiRegion() const { return FMultiRegion; }
  const std::vector<std::int32_t>& CheckedFloors() const { return FCheckedFloors; }

 private:
  std::shared_ptr<zeb::IZEBModel> FProjectModel;
  bool FMultiRegion = false;
  std::vector<std::int32_t> FCheckedFloors;
  QWidget* FMainPanel = nullptr;
  TMXTFloorTreeFrame* FFloorFrame = nullptr;
  QAction* FAcOK = nullptr;
};

// Runs the dialog for one row's floor text; answers its modal result (base::kMrOk or
// base::kMrCancel), floorText holding the new text after OK.
int ChooseFloors(std::shared_ptr<zeb::IZEBModel> projectModel,
                 std::shared_ptr<zeb::IZEBModel> sysModel, bool multiRegion,
                 std::string& floorText);

}  // namespace mxt::gui
