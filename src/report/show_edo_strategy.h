#pragma once

// Showing the quantities or the quantity expressions of drawn elements picked in a model view:
// a command state collects the picks and hands them, through a context, to a strategy that
// owns the window showing them. The strategies are made by kind through a maker the program
// installs; without one the stand-in strategy only keeps the picks (the windows are not built
// yet).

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

// The window a strategy shows, as far as its callers see it.
class IVPQShowEdoForm {
 public:
  virtual ~IVPQShowEdoForm() = default;
  virtual bool IsShown() const = 0;
  virtual std::string Caption() const = 0;
  virtual TVPQShowEdoFormAppearance Bounds() const = 0;
};

class TVPQShowEdoStrategy {
 public:
  using TFormCloseEvent = std::function<void()>;
  using TFormShowEvent = std::function<void(IVPQShowEdoForm& form)>;

  virtual ~TVPQShowEdoStrategy() = default;
  virtual TVPQShowEdoKind Kind() const = 0;
  virtual void ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) = 0;
  // Drops what the window never shows: axis grids, auxiliary axes, regions and types 150
  // and 151.
  virtual void FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements);
  // tag: kept by the expression window; entType -1 lets the window choose the type.
  virtual void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                            mxt::TMXT2008Project* project, std::uint8_t tag,
                            std::vector<mxt::TMXTElementDrawObj*> elements,
                            mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) = 0;
  // Nil before the first showing.
  virtual IVPQShowEdoForm* GetForm() const = 0;
  // The window calls OnFormClose when the user closes it, OnFormShow when it shows (its
  // owner then places it).
  TFormCloseEvent OnFormClose;
  TFormShowEvent OnFormShow;
};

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

// Keeps the picks and the appearance; its "window" is shown while it holds picks. It stands
// in until the quantity and expression windows exist.
class TVPQShowEdoKeepStrategy : public TVPQShowEdoStrategy, public IVPQShowEdoForm {
 public:
  explicit TVPQShowEdoKeepStrategy(TVPQShowEdoKind kind) : FKind(kind) {}

  TVPQShowEdoKind Kind() const override { return FKind; }
  void ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) override;
  void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                    mxt::TMXT2008Project* project, std::uint8_t tag,
                    std::vector<mxt::TMXTElementDrawObj*> elements,
                    mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) override;
  IVPQShowEdoForm* GetForm() const override;
  // What the user would close: the picks are dropped and OnFormClose runs.
  void Close();

  bool IsShown() const override { return FShown; }
  std::string Caption() const override { return FCaption; }
  TVPQShowEdoFormAppearance Bounds() const override { return FBounds; }
  const std::vector<mxt::TMXTElementDrawObj*>& Elements() const { return FElements; }
  std::uint8_t Tag() const { return FTag; }
  int ShowCount() const { return FShowCount; }

 private:
  TVPQShowEdoKind FKind;
  bool FMade = false;
  bool FShown = false;
  std::string FCaption;
  TVPQShowEdoFormAppearance FBounds;
  std::vector<mxt::TMXTElementDrawObj*> FElements;
  std::uint8_t FTag = 0;
  int FShowCount = 0;
};

// The classified quantity window as the quantity strategy drives it; the window calls
// OnFormClose when the user closes it (it is hidden, not destroyed) and OnFormShow when it
// shows.
class IVPQShowEdoQtyWindow : public IVPQShowEdoForm {
 public:
  // Shows the elements; repick lets the window choose the element type anew.
  virtual void ShowEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos, bool repick,
                        mxt::TMXTEDOContainer* container) = 0;
  virtual void ShowWindow() = 0;
  virtual void HideWindow() = 0;
  virtual void SetCaptionText(const std::string& caption) = 0;
  virtual void SetWindowBounds(int left, int top, int width, int height) = 0;

  std::function<void()> OnFormClose;
  std::function<void()> OnFormShow;
};

using TVPQShowEdoQtyWindowMaker = std::function<std::unique_ptr<IVPQShowEdoQtyWindow>(
    const std::shared_ptr<zeb::IZEBDatabase>& database, mxt::TMXTEDOQtyManager* qtyStore,
    std::int32_t entType)>;

// Shows picked elements in the classified quantity window, made on first use by the maker
// and kept; a pick left empty by the filter hides it.
class TVPQShowEdoQtyStrategy : public TVPQShowEdoStrategy {
 public:
  explicit TVPQShowEdoQtyStrategy(TVPQShowEdoQtyWindowMaker maker);
  ~TVPQShowEdoQtyStrategy() override;

  TVPQShowEdoKind Kind() const override { return TVPQShowEdoKind::Quantities; }
  void ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) override;
  // Also drops virtual walls (walls of Type 255).
  void FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements) override;
  void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                    mxt::TMXT2008Project* project, std::uint8_t tag,
                    std::vector<mxt::TMXTElementDrawObj*> elements,
                    mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) override;
  IVPQShowEdoForm* GetForm() const override { return FQtyForm.get(); }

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
// The windows' package installs its strategies here; nil puts back the stand-in.
void SetShowEdoStrategyMaker(TVPQShowEdoStrategyMaker maker);
std::unique_ptr<TVPQShowEdoStrategy> MakeShowEdoStrategy(TVPQShowEdoKind kind);

}  // namespace vpq
