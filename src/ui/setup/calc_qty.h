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
// Said when the user wants to check the base points but the base-point form is not there.
inline constexpr char kMsgNoBasePointForm[] =
    "暂不能设置基准点：两个算量工程须使用同一原点，构件才能按位置对应。";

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
};

namespace VPQSetOriginPointFrm {
// The form's maker installs itself here; nil (the default) means there is no form.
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
  // "定义基准点": nothing without a base-point form.
  void SetOriginPoint();
  // "计算": true closes the dialog with OK; false keeps it open (the user chose to check the
  // base points, which runs SetOriginPoint, or says that they cannot be set yet).
  bool ConfirmCalc();

 private:
  vpq::TVPQProject& FProject;
};

}  // namespace setup
