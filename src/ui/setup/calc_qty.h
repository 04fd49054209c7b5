#pragma once

// What the compare-calculation dialog ("对比计算") decides, without its window: the floor
// pair rows it lists with the keys a run computes them by, the base-point question before a
// run and the base points taken back from the base-point form.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom/vector2d.h"

namespace vpq {
class TVPQProject;
}

namespace setup {

inline constexpr char kMsgCheckBasePoints[] =
    "为保证对比关系的正确，我们建议您在计算前，先检查基准点设置是否正确，是否检查？";

// The base-point form as the dialog uses it.
class IVPQSetOriginPointForm {
 public:
  virtual ~IVPQSetOriginPointForm() = default;
  virtual void SetBasePoints(const geom::THVNVector2d& a, const geom::THVNVector2d& b) = 0;
  // The modal result (base::kMrOk on OK).
  virtual int ShowModal() = 0;
  virtual geom::THVNVector2d BasePointA() const = 0;
  virtual geom::THVNVector2d BasePointB() const = 0;
  virtual bool IsSelectSimilarArea() const = 0;
  // Called with 0 at the start of every show, before the form's views take the sides'
  // elements (the sketch map lets go of them there); nil for none.
  virtual void SetOnBeforeShow(std::function<void(int)> handler) { (void)handler; }
};

// One base-point form per open comparison: the result page makes it when it is made and frees
// it when it goes, through the maker the program installs (the page does not know the form's
// window).
namespace VPQSetOriginPointFrm {
using TFormMaker = std::function<std::shared_ptr<IVPQSetOriginPointForm>(vpq::TVPQProject&)>;
void SetFormMaker(TFormMaker maker);
bool HasFormMaker();
// Makes the comparison's form and keeps it as the active one; nil without a maker.
std::shared_ptr<IVPQSetOriginPointForm> CreateActiveForm(vpq::TVPQProject& project);
// Lets go of the form when it is the active one.
void FreeActiveForm(const std::shared_ptr<IVPQSetOriginPointForm>& form);
// A provider answers in place of the kept form (tests put a form of their own here); nil, the
// default, leaves the kept one.
void SetActiveFormProvider(std::function<std::shared_ptr<IVPQSetOriginPointForm>()> provider);
std::shared_ptr<IVPQSetOriginPointForm> GetActiveForm();
}  // namespace VPQSetOriginPointFrm

class TVPQCalcQty {
 public:
  // One row of Business.FloorRelation: its Description and the key of its pair (the codes of
  // its audit floors, "+", the codes of its submitted floors).
  struct TFloorRow {
    std::string Description;
    std::string Key;
  };

  explicit TVPQCalcQty(vpq::TVPQProject& project) : FProject(project) {}

  std::vector<TFloorRow> ReadFloors() const;
  // "定义基准点": the comparison's base-point form (one made for this show when the result
  // page keeps none); nothing where no form can be made.
  void SetOriginPoint();
  // "计算": true closes the dialog with OK; false keeps it open (the user chose to check the
  // base points, which runs SetOriginPoint).
  bool ConfirmCalc();

 private:
  void ShowOriginForm(IVPQSetOriginPointForm& form);

  vpq::TVPQProject& FProject;
};

}  // namespace setup
