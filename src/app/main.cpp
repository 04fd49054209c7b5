#include "framework/gui/startup.h"
#ifdef TAVELORIX_COMPARE
#include "compare/bid_modes.h"
#include "compare/vpq_project.h"
#include "edit/command_logger.h"
#include "framework/gui/main_form.h"
#endif
#ifdef TAVELORIX_REPORT_PAGE
#include "report/gui/report_preview_page.h"
#endif
#ifdef TAVELORIX_ELEMENT_MODEL
#include "model/elements/element_model_startup.h"
#endif
#ifdef TAVELORIX_PARAM_MODEL
#include "model/param/param_startup.h"
#endif
#ifdef TAVELORIX_RESULTS
#include "ui/results/gui/result_registration.h"
#endif
#ifdef TAVELORIX_SETUP_FORMS
#include "ui/setup/gui/setup_forms.h"
#endif

int main(int argc, char** argv) {
#ifdef TAVELORIX_ELEMENT_MODEL
  // The element model's shared objects, factories and classes live as long as the program.
  mxt::MXTElementModelStartup::TScope elementModel;
#endif
#ifdef TAVELORIX_PARAM_MODEL
  // Parametric elements, the change log's element hook and the making of sub-elements.
  mxt::MXTParamModelStartup::TScope paramModel;
#endif
#ifdef TAVELORIX_COMPARE
  orva::KVT::SetProjectClass(orva::ORVAProjectClass<vpq::TVPQProject>());
  mxt::MXTCommandLogger::InstallWiringLogSource();
  // A refreshed source tells the open project form (quantities and views reload).
  vpq::TVPQProject::SetNotifyHook([](int message) {
    if (orva::TORVAMainForm* form = orva::KVT::MainForm()) form->PostToProjectForm(message);
  });
#endif
#ifdef TAVELORIX_REPORT_PAGE
  {
    // The report page of a comparison. Its work mode follows the comparison's bid mode (both
    // rule sets: 2, bill rules: 0, else 1); the report data pool and the report quantity
    // rules are not there yet, so the page says why it shows no report.
    report::gui::TVPQReportPageServices services;
    services.WorkMode = [](orva::IORVABaseProject& project) -> std::uint8_t {
      auto model = project.GetModel();
      if (!model) return 1;
      const std::int32_t bidMode = vpq::ReadBidMode(*model);
      return bidMode >= 3 && bidMode <= 5 ? 2 : bidMode == 1 ? 0 : 1;
    };
    orva::KVT::SetReportPageFactory(
        std::make_shared<report::gui::TVPQReportPreviewFormFactory>(std::move(services)));
  }
#endif
#ifdef TAVELORIX_RESULTS
  vpq::VPQResultPage::RegisterFactories();
#endif
#ifdef TAVELORIX_SETUP_FORMS
  // "新建" and the re-picking of moved takeoff files.
  setup::RegisterSetupForms();
#endif
  return orva::KVT::Run(argc, argv);
}
