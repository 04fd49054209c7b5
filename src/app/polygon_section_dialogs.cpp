/*
 * Opens the polygon forms on behalf of the property sheets' section cells and hands what the user
 * chose back through reference parameters. The parametric calls go through one helper, which
 * fetches the library model, runs the form and turns a failure into a result code. A result of 1
 * means accepted, and only then are computed values or output text filled in. The custom polygon
 * editor needs no library model, so it bypasses the helper and reports through a cancelled flag.
 * The install function has to run before these dialogs can be reached through the registered
 * interface.
 */
#include "app/polygon_section_dialogs.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "engine/model.h"
#include "framework/gui/main_form.h"
#include "framework/gui/startup.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "polygon/gui/edit_polygon_form.h"
#include "polygon/gui/para_poly_forms.h"
#include "polygon/para_poly.h"
#include "ui/results/section_operators.h"

namespace app {

namespace {

// Opens a dialog over the shipped polygon library; a failure (no library, an empty class,
// a damaged sketch) is shown and answers "cancelled".
int RunParamDialog(const std::function<int(const std::shared_ptr<zeb::IZEBModel>&)>& open) {
  // The try spans both the model lookup and the dialog itself, so a std::exception thrown while
  // the form is open also ends as a message and a 2.
  try {
    auto model = orva::TORVASysModelManager::Instance().GetSysModel("ParamPoly.ZEB");
    if (!model) {
      base::ShowPrompt("取数据[ParamPoly]出错");
      return 2;
    }
    return open(model);
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return 2;
  }
}

// Adds no fields of its own: everything a call needs arrives in its parameters, so one shared
// instance serves all calls.
class TPolygonSectionDialogs : public vpq::IVPQPolygonDialogs {
 public:
  // Parametric sections: the library polygon of the category, with what it computes.
  int Select(int category, std::int32_t& polygonID, std::string& params,
             std::vector<double>& values) override {
    // Capturing by reference is sound because RunParamDialog calls the lambda before it returns
    // and does not keep it.
    return RunParamDialog([&](const std::shared_ptr<zeb::IZEBModel>& model) {
      using vde::gui::TSelParamPolyForm;
      std::string section, insertPoint, name;
      // Emptied first, so a cancelled form or a category that computes nothing leaves an empty
      // list. If the model cannot be fetched, the lambda never runs and the list keeps its earlier
      // content.
      values.clear();
      switch (category) {
        case 13:
          // Column bases and caps take no parameter text, so params stays as the caller passed it.
          return TSelParamPolyForm::SelectColumnBase(polygonID, model, name);
        case 12:
          return TSelParamPolyForm::SelectColumnCap(polygonID, model, name);
        case 3: {
          double height = 0, volume = 0;
          const int r = TSelParamPolyForm::SelectIsolatedFoundation(
              polygonID, params, model, section, height, volume, insertPoint, name);
          if (r == 1) values = {height, volume};
          return r;
        }
        case 4: {
          vde::TPileRetVal pile;
          const int r = TSelParamPolyForm::SelectPile(polygonID, params, model, section, pile,
                                                      insertPoint, name);
          if (r == 1) {
            // The list carries no labels; position alone tells the seven numbers apart, so their
            // order must not change.
            values = {pile.Length,          pile.Volume,         pile.EarthVolume,
                      pile.ShellVolume,     pile.HardRockVolume, pile.LooseRockVolume,
                      pile.LooseEarthVolume};
          }
          return r;
        }
        case 5: {
          double length = 0, volume = 0;
          const int r = TSelParamPolyForm::SelectPileCap(polygonID, params, model, section, length,
                                                         volume, insertPoint, name);
          if (r == 1) values = {length, volume};
          return r;
        }
        case 2: {
          double width = 0, height = 0, area = 0;
          const int r = TSelParamPolyForm::SelectStripFoundation(
              polygonID, params, model, width, height, area, section, insertPoint, name);
          // Height goes first although the form returns width first: width 2, height 3, area 5
          // become {3, 2, 5}.
          if (r == 1) values = {height, width, area};
          return r;
        }
        case 10: {
          vde::TSumpRetVal sump;
          const int r = TSelParamPolyForm::SelectSump(polygonID, params, model, sump, section,
                                                      insertPoint, name);
          if (r == 1) values = {sump.Depth};
          return r;
        }
        default:
          // Other categories pass their number on to the general form and return no computed
          // values.
          return TSelParamPolyForm::SelectParamPoly(category, polygonID, params, model, false,
                                                    section, insertPoint, name);
      }
    });
  }

  // Sketch-backed polygons (dormers 8, swing windows 9, stairs 11); output gets the
  // insertion point (not for stairs) and the name, one a line.
  int Edit(int category, std::int32_t polygonID, std::string& params,
           std::string& output) override {
    return RunParamDialog([&](const std::shared_ptr<zeb::IZEBModel>& model) {
      using vde::gui::TEditParamPolyForm;
      std::string section, insertPoint, name;
      bool changed = false;
      int r = 2;
      if (category == 8) {
        r = TEditParamPolyForm::EditDormer(polygonID, params, model, section, insertPoint, name,
                                           changed);
      } else if (category == 9) {
        r = TEditParamPolyForm::EditSwingWindow(polygonID, params, model, section, insertPoint,
                                                name, changed);
      } else {
        // Takes every category other than 8 and 9, not just 11. No insertion point is passed, so
        // it stays empty.
        r = TEditParamPolyForm::EditStair(polygonID, params, model, section, name, changed);
      }
      // With insertion point "0,0" and name "A" the output is "0,0", a line break, then "A"; with
      // an empty point it is just "A". Unless the result is 1, output is left untouched.
      if (r == 1) output = insertPoint.empty() ? name : insertPoint + "\n" + name;
      return r;
    });
  }

  int SelectGeneral(int category, std::int32_t& polygonID, std::string& params) override {
    // Runs the same form as the default branch of Select, but the section, insertion point and
    // name it returns are dropped.
    return RunParamDialog([&](const std::shared_ptr<zeb::IZEBModel>& model) {
      std::string section, insertPoint, name;
      return vde::gui::TSelParamPolyForm::SelectParamPoly(category, polygonID, params, model, false,
                                                          section, insertPoint, name);
    });
  }

  // The section text carries the polygon text, the two grid texts and the insertion point.
  int EditPolygon(mxt::TMXTPolyData& section, bool& cancelled) override {
    // The form edits this copy, so cancelling leaves the caller's section unchanged.
    vde::TMXTPolyData data;
    data.PolyData = section.Name;
    data.HorzSpace = section.Part2;
    data.VertSpace = section.Part3;
    data.InsertPoint = section.Point;
    const int result =
        vde::gui::TMXTEditPolygonForm::Execute(false, data, true, orva::KVT::MainForm());
    // Set on both outcomes, so the caller need not initialise it; it agrees with the return value,
    // 0 for cancelled and 1 for accepted.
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
