#include "app/polygon_section_dialogs.h"

#include <memory>

#include "base/dialogs.h"
#include "framework/gui/main_form.h"
#include "framework/gui/startup.h"
#include "model/core/common_utils.h"
#include "polygon/gui/edit_polygon_form.h"
#include "ui/results/section_operators.h"

namespace app {

namespace {

class TPolygonSectionDialogs : public vpq::IVPQPolygonDialogs {
 public:
  int Select(int, std::int32_t&, std::string&, std::vector<double>&) override { return 0; }
  int Edit(int, std::int32_t, std::string&, std::string&) override { return 0; }
  int SelectGeneral(int, std::int32_t&, std::string&) override { return 0; }

  // The section text carries the polygon text, the two grid texts and the insertion point.
  int EditPolygon(mxt::TMXTPolyData& section, bool& cancelled) override {
    vde::TMXTPolyData data;
    data.PolyData = section.Name;
    data.HorzSpace = section.Part2;
    data.VertSpace = section.Part3;
    data.InsertPoint = section.Point;
    const int result =
        vde::gui::TMXTEditPolygonForm::Execute(false, data, true, orva::KVT::MainForm());
    cancelled = result != base::kMrOk;
    if (cancelled) return 0;
    section.Name = data.PolyData;
    section.Part2 = data.HorzSpace;
    section.Part3 = data.VertSpace;
    section.Point = data.InsertPoint;
    return 1;
  }
};

}  // namespace

void InstallPolygonSectionDialogs() {
  vpq::SetPolygonDialogs(std::make_shared<TPolygonSectionDialogs>());
}

}  // namespace app
