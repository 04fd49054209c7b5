#include "view/gui/view_wiring.h"

#include <memory>

#include "base/file_utils.h"
#include "framework/gui/main_form_logic.h"
#include "view/gl/shx_font_engine.h"
#include "view/gui/qt_font_engine.h"

namespace view::gui {

void InstallViewWiring() {
  namespace engine = view::gl::SHXFontEngine;
  engine::InstallFontSettings(engine::ReadFontSettings(base::GetExePath() + "data/Fonts/"));
  engine::InstallTrueTypeEngine(std::make_shared<TQtTrueTypeFontEngine>());
  orva::TORVAMainFormLogic::SetProjectClosedHook([] { engine::FreeTrueTypeFonts(); });
}

}  // namespace view::gui
