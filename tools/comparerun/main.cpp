// comparerun: runs a comparison headless and prints what it found.
//
//   comparerun [--no-save] [--repeat N] <comparison.KVT>
//
// Opens the comparison project, runs the comparison over every floor pair, prints the element
// difference rows (element type, floor, element, drawn element, with their reasons and
// quantities of both sides), then the bill and norm difference rows down to their drawn
// elements (with the element reasons and the work-item mismatches), and saves the project
// unless told not to. The takeoff projects' calculation rules are found through the settings
// folder (TAVELORIX_CONFIG_DIR; samplegen writes one beside its samples).
//
// --repeat N runs the comparison N times in one process, as a user opens one comparison after
// another, each time on a fresh copy of the file as it was given (beside it, removed after),
// and prints to stderr each run's peak resident memory from its own start, the resident
// memory and the heap in use once it closed and gave its freed memory back: memory a closed
// comparison leaves behind shows as a later peak above the first.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

#if defined(__GLIBC__)
#include <malloc.h>
#endif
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

// A field of /proc/self/status in MB ("VmHWM:", "VmRSS:"); -1 where the system gives none.
double StatusMB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0)
      return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
  return -1;
}

// Starts the peak mark again from what the process holds now.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The heap's blocks in use (MB), mapped ones included; -1 where the C library does not say.
double HeapInUseMB() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
  return -1;
#endif
}

// Opens, runs, prints and (when asked) saves the comparison, then closes it. False when the
// run failed (said on stderr).
bool CompareOnce(const std::string& file, bool save) {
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
    return false;
  }
  TVPQCompareDataPool& pool = *project->GetCompareDataPool();
  const auto mode = pool.GetWorkMode();
  for (bool isBill : {true, false})
    if (!pool.EntProvider(isBill).Groups().empty()) PrintElementRows(pool, isBill);
  if (mode != 1) PrintWorkRows<true>(pool);
  if (mode != 0) PrintWorkRows<false>(pool);
  if (save) project->Save();
  project->Close();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool save = true;
  int repeat = 1;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-save") {
      save = false;
    } else if (arg == "--repeat" && i + 1 < argc) {
      char* end = nullptr;
      const long count = std::strtol(argv[++i], &end, 10);
      repeat = *end == '\0' && count >= 1 && count <= 1000 ? static_cast<int>(count) : 0;
      if (repeat == 0) file.clear(), i = argc;
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
    } else {
      file.clear(), i = argc;
    }
  }
  if (file.empty() || repeat == 0) {
    std::fprintf(stderr, "usage: comparerun [--no-save] [--repeat N] <comparison.KVT>\n");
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
    if (repeat == 1) return CompareOnce(file, save) ? 0 : 1;
    // Every run gets the comparison as it was given: a saved run would open differently.
    namespace fs = std::filesystem;
    const fs::path given(file);
    const fs::path copy =
        given.parent_path() / (given.stem().string() + "-repeat" + given.extension().string());
    struct TRemove {
      fs::path Path;
      ~TRemove() {
        std::error_code ec;
        fs::remove(Path, ec);
      }
    } removeCopy{copy};
    std::fprintf(stderr, "start: resident %.1f MB, heap in use %.2f MB\n", StatusMB("VmRSS:"),
                 HeapInUseMB());
    for (int i = 1; i <= repeat; ++i) {
      fs::copy_file(given, copy, fs::copy_options::overwrite_existing);
      if (!ResetPeakMemory()) std::fprintf(stderr, "comparerun: 峰值内存无法重新计量\n");
      if (!CompareOnce(copy.string(), save)) return 1;
      // What the closed comparison gives back on a thread of its own is gone before the count.
      base::AwaitFreedHeapRelease();
      std::fprintf(stderr, "run %d: peak %.1f MB, resident %.1f MB, heap in use %.2f MB\n", i,
                   StatusMB("VmHWM:"), StatusMB("VmRSS:"), HeapInUseMB());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "comparerun: %s\n", e.what());
    return 1;
  }
  return 0;
}
