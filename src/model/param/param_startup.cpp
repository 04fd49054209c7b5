#include "model/param/param_startup.h"

#include "model/core/edo_container.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_element.h"
#include "model/param/sump_builder.h"

namespace mxt::MXTParamModelStartup {

void Initialize() {
  MXTParamElementDrawObj::RegisterParamElementClasses();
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
