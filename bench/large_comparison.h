#pragma once
// The sample comparisons of the benchmarks: samplegen's large one (about 10,000 elements a
// side, two floor pairs) or its huge one (about 100,000 elements a side, 40 floor pairs),
// generated into a temporary folder with the program's folders beside it; opened once with
// both adapter containers built when asked. The folder goes with the object.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "base/dialogs.h"
#include "compare/edo_adapter_intf.h"
#include "compare/floor_pairs.h"
#include "compare/vpq_project.h"
#include "framework/sys_model_manager.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"

namespace bench {

namespace fs = std::filesystem;

// The process's peak resident memory so far, in MB.
inline double PeakMemoryMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The program's folders under folder, the installed rules of the sample samplegen wrote,
// the element models started and a dialog service that answers for the user.
inline std::shared_ptr<base::TAnsweringDialogService> StartProgramIn(const fs::path& folder,
                                                                      const fs::path& sample) {
  for (const char* dir : {"config", "data", "docs", "tmp"}) fs::create_directories(folder / dir);
  ::setenv("TAVELORIX_CONFIG_DIR", (folder / "config/").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder / "data/").c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (folder / "docs/").c_str(), 1);
  ::setenv("TMPDIR", (folder / "tmp/").c_str(), 1);
  fs::copy_file(sample / "config" / "HKEY_LOCAL_MACHINE.ini",
                folder / "config" / "HKEY_LOCAL_MACHINE.ini");
  mxt::MXTElementModelStartup::Initialize();
  mxt::MXTParamModelStartup::Initialize();
  orva::TORVASysModelManager::InstallSysModels();
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  return dialogs;
}

struct TLargeComparison {
  fs::path Folder;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs;
  std::shared_ptr<vpq::TVPQProject> Project;  // null unless opened
  std::vector<std::string> Captions;
  fs::path Sample;  // the folder samplegen wrote

  TLargeComparison(const TLargeComparison&) = delete;
  TLargeComparison& operator=(const TLargeComparison&) = delete;
  // size: samplegen's size option ("--large", "--huge").
  explicit TLargeComparison(const std::string& prefix, const std::string& size = "--large",
                            bool open = true) {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    Folder = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
    fs::remove_all(Folder);
    fs::path sample = Folder / "sample";
    // ZEB_BENCH_HUGE_SAMPLE names a folder samplegen --huge --seed 1 wrote before: the huge
    // sample takes over a minute to write, the benchmarks only read it.
    const char* written = size == "--huge" ? std::getenv("ZEB_BENCH_HUGE_SAMPLE") : nullptr;
    if (written && *written) {
      sample = written;
      fs::create_directories(Folder);
    } else {
      const std::string command =
          (bin / "samplegen").string() + " " + size + " --seed 1 " + sample.string();
      if (std::system(command.c_str()) != 0) std::abort();
    }
    Sample = sample;
    // The program's folders in the temporary folder; the sample's installed rules.
    Dialogs = StartProgramIn(Folder, sample);
    fs::copy_file(sample / "Sample.KVT", Folder / "S.KVT");
    if (!open) return;
    Project = std::make_shared<vpq::TVPQProject>();
    Project->Open((Folder / "S.KVT").string(), nullptr, true, true);
    Project->GetEdoContainerA();
    Project->GetEdoContainerB();
    for (int i = 0; i < Project->GetFloorContainer()->Count(); ++i)
      Captions.push_back(Project->GetFloorContainer()->GetItem(i)->GetCaption());
  }
  // A fresh copy of the generated comparison project, as a user would open it.
  fs::path FreshCopy(const std::string& name) const {
    const fs::path copy = Folder / name;
    fs::copy_file(Sample / "Sample.KVT", copy, fs::copy_options::overwrite_existing);
    return copy;
  }
  ~TLargeComparison() {
    try {
      if (Project) Project->Close();
    } catch (...) {
    }
    Project.reset();
    base::SetDialogService(nullptr);
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
};

}  // namespace bench
