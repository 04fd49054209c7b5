#pragma once

// A strategy whose "window" only records what it was given, for tests of the command states
// that drive the strategies without the program's windows.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/show_edo_strategy.h"

namespace vpq::test {

class TRecordingShowEdoForm : public IVPQShowEdoForm {
 public:
  bool IsShown() const override { return Shown; }
  std::string Caption() const override { return Title; }
  TVPQShowEdoFormAppearance Bounds() const override { return Box; }
  void SetCaptionText(const std::string& caption) override { Title = caption; }
  void SetWindowBounds(int left, int top, int width, int height) override {
    Box = {"", left, top, width, height};
  }
  void ShowWindow() override { Shown = true; }
  void HideWindow() override { Shown = false; }

  bool Shown = false;
  std::string Title;
  TVPQShowEdoFormAppearance Box;
};

// Filters as the program's strategies do, keeps the picks and shows its window while it holds
// any.
class TRecordingShowEdoStrategy : public TVPQShowEdoStrategy {
 public:
  explicit TRecordingShowEdoStrategy(TVPQShowEdoKind kind) : FKind(kind) {}

  TVPQShowEdoKind Kind() const override { return FKind; }
  void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& /*database*/,
                    mxt::TMXT2008Project* /*project*/, std::uint8_t tag,
                    std::vector<mxt::TMXTElementDrawObj*> elements,
                    mxt::TMXTEDOQtyManager* /*qtyStore*/, std::int32_t /*entType*/) override {
    FilterElements(elements);
    if (FKind == TVPQShowEdoKind::Expressions) KeepSmallestEdoID(elements);
    Elements = std::move(elements);
    Tag = tag;
    if (!FForm) {
      FForm = std::make_unique<TRecordingShowEdoForm>();
      FForm->Title = FormTitle();
      SetForm(FForm.get());
    }
    if (Elements.empty()) {
      FForm->HideWindow();
      return;
    }
    FForm->ShowWindow();
    FormShown();
  }
  // What the user's closing the window does.
  void Close() {
    FForm->HideWindow();
    FormClosed();
  }

  std::vector<mxt::TMXTElementDrawObj*> Elements;
  std::uint8_t Tag = 0;

 private:
  TVPQShowEdoKind FKind;
  std::unique_ptr<TRecordingShowEdoForm> FForm;
};

// Installs the recording strategies while it lives.
class TRecordingShowEdoMaker {
 public:
  TRecordingShowEdoMaker() {
    SetShowEdoStrategyMaker(
        [](TVPQShowEdoKind kind) { return std::make_unique<TRecordingShowEdoStrategy>(kind); });
  }
  ~TRecordingShowEdoMaker() { SetShowEdoStrategyMaker(nullptr); }
  TRecordingShowEdoMaker(const TRecordingShowEdoMaker&) = delete;
  TRecordingShowEdoMaker& operator=(const TRecordingShowEdoMaker&) = delete;
};

}  // namespace vpq::test
