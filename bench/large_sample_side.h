#pragma once

// Side A of samplegen's large sample (about 10,000 elements), written to a temporary folder
// and opened as the comparison opens a side; the folder goes with the object. For benchmarks
// that measure one side's elements without a whole comparison. The element and parametric
// classes start as the program starts them: without the parametric ones a stair, a sump or a
// dormer would open as a plain element and measure nothing of its own.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/engine.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "platform/engine_loader.h"
#include "samplegen/sample_side.h"

namespace bench {

struct TLargeSampleSide {
  std::filesystem::path Folder;
  std::shared_ptr<zeb::IZEBEngine> Engine;
  std::unique_ptr<samplegen::TSampleSide> Side;

  // prefix: the temporary folder's name before the process id; size: samplegen's size option
  // ("--large", or "--huge" for about 100,000 elements).
  explicit TLargeSampleSide(const std::string& prefix, const std::string& size = "--large") {
    namespace fs = std::filesystem;
    mxt::MXTElementModelStartup::Initialize();
    mxt::MXTParamModelStartup::Initialize();
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    Folder = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
    fs::remove_all(Folder);
    const std::string command =
        (bin / "samplegen").string() + " " + size + " --seed 1 " + Folder.string();
    if (std::system(command.c_str()) != 0) std::abort();
    Engine = zeb::ZEBEngineUtils::GetEngine("");
    Side =
        std::make_unique<samplegen::TSampleSide>(*Engine, (Folder / "A" / "ProjData.ZEB").string(),
                                                 (bin / "data" / "SysInfo.ZEB").string(), true);
  }
  ~TLargeSampleSide() {
    Side.reset();
    std::error_code error;
    std::filesystem::remove_all(Folder, error);
  }
  TLargeSampleSide(const TLargeSampleSide&) = delete;
  TLargeSampleSide& operator=(const TLargeSampleSide&) = delete;
};

}  // namespace bench
