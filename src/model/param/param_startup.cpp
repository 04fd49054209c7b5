#include "model/param/param_startup.h"

#include "model/core/edo_container.h"
#include "model/core/element_postfix.h"
#include "model/core/multi_select_data.h"
#include "model/param/element_param_builder.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_dormer_funcs.h"
#include "model/param/param_element.h"
#include "model/param/param_stair.h"
#include "model/param/param_swing_win_funcs.h"
#include "model/param/sump_builder.h"

namespace mxt::MXTParamModelStartup {

void Initialize() {
  // The parametric stair's shape functions and part descriptions (registries keyed by stair
  // type, so their place among the other families' does not matter; its class registers with
  // the frame's classes, ahead of the frame's own).
  MXTParamStair::RegisterStairShapeFuncs();
  MXTParamStair::RegisterStairElementInfos();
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
  // An element's postfix names its section by the section object its row carries.
  MXTCommonUtils::SetSectionObjectNamer([](const zeb::IZEBRecord& elementRow) {
    const TMXTMultiPolygon2dEx* section = MXTElementParamBuilder::SectionObjectOfRow(elementRow);
    return section ? section->GetName() : std::string();
  });
}

void Finalize() {
  MXTCommonUtils::SetSectionObjectNamer(nullptr);
  MXTSumpBuilder::Uninstall();
  MXTEDOContainer::SetParamSubElementBuilder(nullptr);
}

}  // namespace mxt::MXTParamModelStartup
