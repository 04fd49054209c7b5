#include "model/param/param_startup.h"

#include "model/core/edo_container.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_dormer_funcs.h"
#include "model/param/param_element.h"
#include "model/param/param_swing_win.h"
#include "model/param/sump_builder.h"

namespace mxt::MXTParamModelStartup {

void Initialize() {
  MXTParamElementDrawObj::RegisterParamElementClasses();
  // Shape functions and sub-element descriptions: swing windows, (stairs,) dormers.
  MXTParamSwingWin::Register();
  MXTParamDormerFuncs::Register();
  TMXTEDOIncLogHelper::RegisterDefaultHook();
  MXTEDOContainer::SetParamSubElementBuilder([](TMXTElementDrawObj& edo) {
    if (auto* element = dynamic_cast<TMXTParamElementDrawObj*>(&edo))
      TMXTParamEDOFunc::BuildSubElements(*element);
  });
  MXTSumpBuilder::Install();
}

void Finalize() {
  MXTSumpBuilder::Uninstall();
  MXTEDOContainer::SetParamSubElementBuilder(nullptr);
}

}  // namespace mxt::MXTParamModelStartup
