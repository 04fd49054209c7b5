#pragma once

// A progress bar that keeps what it was told, for tests of long steps.

#include <string>
#include <vector>

#include "framework/progress_bar.h"

namespace vpq::test {

struct TRecordedProgress : orva::IORVAProgressBarIntf {
  bool IsRunning() const override { return true; }
  void Start(int max) override { Max = max; }
  void End() override {}
  void SetPosition(int) override {}
  void Step() override {}
  void ShowText(const std::string& text) override { Texts.push_back(text); }
  int Max = -1;
  std::vector<std::string> Texts;
};

}  // namespace vpq::test
