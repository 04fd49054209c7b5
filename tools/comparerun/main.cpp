// comparerun: runs a comparison headless and prints what it found.
//
//   comparerun [--no-save] <comparison.KVT>
//
// Opens the comparison project, runs the comparison over every floor pair, prints the element
// difference rows (element type, floor, element, drawn element, with their reasons and
// quantities of both sides), then the bill and norm difference rows down to their drawn
// elements (with the element reasons and the work-item mismatches), and saves the project
// unless told not to. The takeoff projects' calculation rules are found through the settings
// folder (TAVELORIX_CONFIG_DIR; samplegen writes one beside its samples).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_compare_result.h"
#include "compare/report_rules.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "compare/work_row_kinds.h"
#include "framework/project_file.h"
#include "framework/sys_model_manager.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "platform/heap_policy.h"
#include "projects/project_upgrader.h"
#ifdef TAVELORIX_VIEW_ELEMENT
#include "view/element/display_style_service.h"
#endif

namespace {

using namespace vpq;

std::string Qty(double value) {
  return VPQCommon::FormatQty(value);
}

template <class TGroup>
std::string QtyTexts(const TGroup& group) {
  std::string text;
  for (const auto& item : group.Records)
    text +=
        " " + item->Rec.QtyKey + "=" + Qty(item->Rec.AuditQty) + "/" + Qty(item->Rec.SubmittedQty);
  return text;
}

void PrintElementRows(TVPQCompareDataPool& pool, bool isBill) {
  std::printf("== 构件 (%s)\n", isBill ? "清单" : "定额");
  for (const auto& [name, type] : pool.EntProvider(isBill).Groups()) {
    std::printf("%s%s\n", name.c_str(), QtyTexts(*type).c_str());
    for (const auto& floor : type->Children) {
      const auto* first = floor->GetFirstRecord();
      std::printf("  %s | %s%s\n", first ? first->Rec.FloorTextA.c_str() : "",
                  first ? first->Rec.FloorTextB.c_str() : "", QtyTexts(*floor).c_str());
      for (const auto& element : floor->Children) {
        const auto* e = element->GetFirstRecord();
        if (!e) continue;
        std::printf("    %s | %s | %s%s\n", e->Rec.CaptionA.c_str(), e->Rec.CaptionB.c_str(),
                    e->Reason.c_str(), QtyTexts(*element).c_str());
        for (const auto* edo : element->Children) {
          const auto* d = edo->GetFirstRecord();
          if (!d) continue;
          std::printf("      [%s] | [%s] | %s%s\n", d->Rec.EDOIDsA.c_str(), d->Rec.EDOIDsB.c_str(),
                      d->Reason.c_str(), QtyTexts(*edo).c_str());
        }
      }
    }
  }
}

template <bool IsBill>
void PrintWorkRows(TVPQCompareDataPool& pool) {
  using K = detail::TWorkKind<IsBill>;
  std::printf("== %s\n", IsBill ? "清单" : "定额");
  auto& items = pool.Array(K::kItems);
  for (std::int32_t i = 0; i < items.GetCount(); ++i) {
    const auto& item = *items.template Item<typename K::TItem>(i);
    std::printf("%s %s [%s] %s/%s%s\n", item.Code.c_str(), item.Description.c_str(),
                item.Unit.c_str(), Qty(item.AuditQty).c_str(), Qty(item.SubmittedQty).c_str(),
                item.Merged ? " (合并)" : "");
    for (const auto* model : {&item.ModelA, &item.ModelB})
      for (const auto* floor : model->Children)
        for (const auto* element : floor->Children) {
          std::printf("    %s %s/%s | %s\n", model == &item.ModelA ? "图形" : "表格",
                      Qty(element->AuditQty).c_str(), Qty(element->SubmittedQty).c_str(),
                      element->ReasonText.c_str());
          for (auto* edo : element->Children)
            if (K::WorkMismatch(*edo))
              std::printf("      %s %s\n", kReasonWorkMismatch, K::WorkCodes(*edo).c_str());
        }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool save = true;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-save")
      save = false;
    else if (!arg.empty() && arg[0] != '-' && file.empty())
      file = arg;
    else
      file.clear(), i = argc;
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: comparerun [--no-save] <comparison.KVT>\n");
    return 2;
  }
  // The program's heap policy, so that a run here costs what it costs in the program.
  base::KeepFreedHeap();
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  // Questions are answered yes and every message goes to stderr.
  base::SetDialogService(std::make_shared<base::TAnsweringDialogService>(base::kMrYes, true));
  try {
    // What killed or crashed runs left goes first; what a running process holds stays.
    orva::ORVAProjectFile::RemoveStaleLeftovers();
    orva::TORVASysModelManager::InstallSysModels();
    // Sides of an older data level are upgraded in memory as they open.
    mxt::InstallUpgradeHooks();
#ifdef TAVELORIX_VIEW_ELEMENT
    view::InstallDisplayStyles();
#endif
    auto project = std::make_shared<TVPQProject>();
    project->Open(file, nullptr, true, true);
    std::string message;
    TVPQRunHooks hooks;
    hooks.RunEngine = [&](TVPQProject& p, bool collectNonModelled,
                          const std::vector<std::string>& floors, bool) {
      return VPQCollectCalc::RunCollectCalc(p, nullptr, collectNonModelled, floors, message);
    };
    SetRunHooks(std::move(hooks));
    if (!VPQCommon::RunComparison(*project, false, nullptr)) {
      std::fprintf(stderr, "comparerun: 对比计算失败 %s\n", message.c_str());
      project->Close();
      return 1;
    }
    TVPQCompareDataPool& pool = *project->GetCompareDataPool();
    const auto mode = pool.GetWorkMode();
    for (bool isBill : {true, false})
      if (!pool.EntProvider(isBill).Groups().empty()) PrintElementRows(pool, isBill);
    if (mode != 1) PrintWorkRows<true>(pool);
    if (mode != 0) PrintWorkRows<false>(pool);
    if (save) project->Save();
    project->Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "comparerun: %s\n", e.what());
    return 1;
  }
  return 0;
}
