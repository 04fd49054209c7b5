#pragma once

// A toolbar configuration that records the layouts saved and applied.

#include <string>
#include <vector>

#include "framework/gui/toolbar_config.h"

namespace vpq::test {

class TRecordingToolbarConfig : public orva::TORVAToolbarConfig {
 public:
  TRecordingToolbarConfig() : TORVAToolbarConfig(nullptr) {}
  void RestoreLayout(int moduleId) override {
    Calls.push_back("apply " + std::to_string(moduleId));
  }
  void SaveLayout(int moduleId) override { Calls.push_back("save " + std::to_string(moduleId)); }
  std::vector<std::string> Calls;
};

}  // namespace vpq::test
