#pragma once

// Showing the quantities or the quantity expressions of drawn elements picked in a model view:
// a command state collects the picks and hands them, through a context, to a strategy that
// owns the window showing them. The strategies are made by kind through a maker the program
// installs at start-up (the windows are Qt forms, above this library).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBDatabase;
}

namespace mxt {
class TMXT2008Project;
class TMXTEDOContainer;
class TMXTEDOQtyManager;
class TMXTElementDrawObj;
}  // namespace mxt

namespace vpq {

inline constexpr char kShowEdoQtyCaption[] = "查看构件图元工程量";
inline constexpr char kShowEdoExprCaption[] = "查看构件图元工程量计算式";

enum class TVPQShowEdoKind : std::uint8_t { Quantities, Expressions };

// Caption goes in front of the window's own title; the bounds are in pixels.
struct TVPQShowEdoFormAppearance {
  std::string Caption;
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The window a strategy shows, as far as the strategy and its callers see it.
class IVPQShowEdoForm {
 public:
  virtual ~IVPQShowEdoForm() = default;
  virtual bool IsShown() const = 0;
  virtual std::string Caption() const = 0;
  // Caption empty; left, top, width and height of the window.
  virtual TVPQShowEdoFormAppearance Bounds() const = 0;
  virtual void SetCaptionText(const std::string& caption) = 0;
  virtual void SetWindowBounds(int left, int top, int width, int height) = 0;
  virtual void ShowWindow() = 0;
  virtual void HideWindow() = 0;
};

class TVPQShowEdoStrategy {
 public:
  using TFormCloseEvent = std::function<void()>;
  using TFormShowEvent = std::function<void(IVPQShowEdoForm& form)>;

  virtual ~TVPQShowEdoStrategy();
  virtual TVPQShowEdoKind Kind() const = 0;
  // With a window: its title becomes the appearance's caption followed by the window's own
  // title (FormTitle), its bounds those of the appearance. Without one, nothing.
  virtual void ApplyAppearance(const TVPQShowEdoFormAppearance& appearance);
  // Drops what no window shows (FilterShowEdoElements).
  virtual void FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements);
  // tag: kept by the expression window; entType -1 lets the window choose the type.
  virtual void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                            mxt::TMXT2008Project* project, std::uint8_t tag,
                            std::vector<mxt::TMXTElementDrawObj*> elements,
                            mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) = 0;
  // The window the strategy shows; nil before its first showing.
  virtual IVPQShowEdoForm* GetForm() const { return FForm; }
  // "查看构件图元工程量" or "查看构件图元工程量计算式", by Kind.
  std::string FormTitle() const;

  // Set by the command state. The window reaches them through FormClosed and FormShown, so
  // that a handler changed or cleared later is the one that runs.
  TFormCloseEvent OnFormClose;
  TFormShowEvent OnFormShow;
  // What the window calls from its close handling and its show handling.
  void FormClosed();
  void FormShown();

 protected:
  // The derived strategy makes the window once and keeps it; the base only points at it. The
  // window's close and show handling calls FormClosed and FormShown.
  void SetForm(IVPQShowEdoForm* form) { FForm = form; }

 private:
  IVPQShowEdoForm* FForm = nullptr;
};

// A wall (type 0) whose Type is 255: it bounds rooms but is no element of quantities.
bool IsVirtualWallEDO(const mxt::TMXTElementDrawObj& edo);
// Removes, from the last pick to the first, what neither window shows: nil entries, axis
// grids (74), auxiliary axes (75), regions (78), types 150 and 151, and virtual walls.
void FilterShowEdoElements(std::vector<mxt::TMXTElementDrawObj*>& elements);
// Keeps only the picks whose drawn-element id (the id of the ElementDrawObj row, -1 without
// one) is the smallest of the list: the expression window shows one element.
void KeepSmallestEdoID(std::vector<mxt::TMXTElementDrawObj*>& elements);

// Drives one strategy (not owned).
class TVPQShowEdoContext {
 public:
  void SetStrategy(TVPQShowEdoStrategy* strategy) { FStrategy = strategy; }
  TVPQShowEdoStrategy* GetStrategy() const { return FStrategy; }
  void ApplyAppearance(const TVPQShowEdoFormAppearance& appearance);
  void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                    mxt::TMXT2008Project* project, std::uint8_t tag,
                    std::vector<mxt::TMXTElementDrawObj*> elements,
                    mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType);

 private:
  TVPQShowEdoStrategy* FStrategy = nullptr;
};

// The quantity-expression viewer as its strategy drives it; the windows' package makes it.
class IVPQShowEdoExprWindow : public IVPQShowEdoForm {
 public:
  virtual void ShowEDO(mxt::TMXTElementDrawObj* edo) = 0;
  virtual void HideRulePanel() = 0;
};

// What the viewer is made with; the close and show events are the strategy's.
struct TVPQShowEdoExprWindowArgs {
  std::shared_ptr<zeb::IZEBDatabase> Database;
  mxt::TMXT2008Project* Project = nullptr;
  std::uint8_t Tag = 0;
  mxt::TMXTEDOQtyManager* QtyStore = nullptr;
  std::function<void()> OnFormClose;
  std::function<void()> OnFormShow;
};
using TVPQShowEdoExprWindowMaker =
    std::function<std::unique_ptr<IVPQShowEdoExprWindow>(const TVPQShowEdoExprWindowArgs& args)>;

// Shows the expressions of one picked element: of the picks that the viewer can show, the one
// with the smallest drawn-element id. The viewer is made on the first showing and kept.
class TVPQShowEdoExprStrategy : public TVPQShowEdoStrategy {
 public:
  explicit TVPQShowEdoExprStrategy(TVPQShowEdoExprWindowMaker maker);
  ~TVPQShowEdoExprStrategy() override;

  TVPQShowEdoKind Kind() const override { return TVPQShowEdoKind::Expressions; }
  // Also hides the viewer's rule panel.
  void ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) override;
  // The shared filtering, then only the smallest drawn-element id (KeepSmallestEdoID).
  void FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements) override;
  void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                    mxt::TMXT2008Project* project, std::uint8_t tag,
                    std::vector<mxt::TMXTElementDrawObj*> elements,
                    mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) override;
  IVPQShowEdoExprWindow* ExprForm() const { return FExprForm.get(); }
  const std::vector<mxt::TMXTElementDrawObj*>& Elements() const { return FElements; }

 private:
  TVPQShowEdoExprWindowMaker FMaker;
  std::shared_ptr<zeb::IZEBDatabase> FDatabase;
  std::vector<mxt::TMXTElementDrawObj*> FElements;
  std::unique_ptr<IVPQShowEdoExprWindow> FExprForm;
};

// The classified quantity window as the quantity strategy drives it; it is hidden, not
// destroyed, when the user closes it.
class IVPQShowEdoQtyWindow : public IVPQShowEdoForm {
 public:
  // Shows the elements; repick lets the window choose the element type anew.
  virtual void ShowEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos, bool repick,
                        mxt::TMXTEDOContainer* container) = 0;
};

// What the quantity window is made with; the close and show events are the strategy's.
struct TVPQShowEdoQtyWindowArgs {
  std::shared_ptr<zeb::IZEBDatabase> Database;
  mxt::TMXTEDOQtyManager* QtyStore = nullptr;
  std::int32_t EntType = -1;
  std::function<void()> OnFormClose;
  std::function<void()> OnFormShow;
};
using TVPQShowEdoQtyWindowMaker =
    std::function<std::unique_ptr<IVPQShowEdoQtyWindow>(const TVPQShowEdoQtyWindowArgs& args)>;

// Shows picked elements in the classified quantity window, made on the first showing and
// kept; a pick the filter leaves empty hides it.
class TVPQShowEdoQtyStrategy : public TVPQShowEdoStrategy {
 public:
  explicit TVPQShowEdoQtyStrategy(TVPQShowEdoQtyWindowMaker maker);
  ~TVPQShowEdoQtyStrategy() override;

  TVPQShowEdoKind Kind() const override { return TVPQShowEdoKind::Quantities; }
  void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                    mxt::TMXT2008Project* project, std::uint8_t tag,
                    std::vector<mxt::TMXTElementDrawObj*> elements,
                    mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) override;

  IVPQShowEdoQtyWindow* QtyForm() const { return FQtyForm.get(); }
  const std::vector<mxt::TMXTElementDrawObj*>& Elements() const { return FElements; }
  std::int32_t EntType() const { return FEntType; }

 private:
  TVPQShowEdoQtyWindowMaker FMaker;
  std::shared_ptr<zeb::IZEBDatabase> FDatabase;
  std::vector<mxt::TMXTElementDrawObj*> FElements;
  std::int32_t FEntType = -1;
  std::unique_ptr<IVPQShowEdoQtyWindow> FQtyForm;
};

using TVPQShowEdoStrategyMaker =
    std::function<std::unique_ptr<TVPQShowEdoStrategy>(TVPQShowEdoKind kind)>;
// The program installs the strategies of its windows here at start-up.
void SetShowEdoStrategyMaker(TVPQShowEdoStrategyMaker maker);
// Nil while no maker is installed: the command state then shows nothing.
std::unique_ptr<TVPQShowEdoStrategy> MakeShowEdoStrategy(TVPQShowEdoKind kind);

}  // namespace vpq
