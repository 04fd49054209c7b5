#pragma once

// What a comparison looks at: the user's ticks in the four condition tables of the
// comparison model (project information, project settings, floor settings, element-type
// properties), answered for the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/engine_types.h"

namespace zeb {
class IZEBModel;
}

namespace vpq {

// One table of Code/NeedCompare rows, read at the moment of each question.
class TVPQTableCompareCondition {
 public:
  TVPQTableCompareCondition(std::shared_ptr<zeb::IZEBModel> model, std::string tableName);
  // Raises "没有对应的对比项，检查输入参数。" when the table has no row of the code.
  bool NeedCompare(std::string_view code) const;

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::string FTableName;
};

struct TVPQProjectInfoCompareCondition : TVPQTableCompareCondition {
  explicit TVPQProjectInfoCompareCondition(std::shared_ptr<zeb::IZEBModel> model);
};
struct TVPQProjectSettingCompareCondition : TVPQTableCompareCondition {
  explicit TVPQProjectSettingCompareCondition(std::shared_ptr<zeb::IZEBModel> model);
};
struct TVPQFloorCompareCondition : TVPQTableCompareCondition {
  explicit TVPQFloorCompareCondition(std::shared_ptr<zeb::IZEBModel> model);
};

// Element-type properties, cached at creation and kept in step with the table's
// "NeedCompare" edits.
class TVPQPropertyCompareCondition {
 public:
  using TOnChanged = std::function<void(void* sender)>;

  explicit TVPQPropertyCompareCondition(std::shared_ptr<zeb::IZEBModel> model);
  ~TVPQPropertyCompareCondition();
  TVPQPropertyCompareCondition(const TVPQPropertyCompareCondition&) = delete;
  TVPQPropertyCompareCondition& operator=(const TVPQPropertyCompareCondition&) = delete;

  // "SectionInfo" answers as "SectionTypeID"; a property without a row is not compared.
  bool NeedCompare(std::int32_t elementTypeId, std::string_view code) const;
  TOnChanged GetOnChanged() const { return FOnChanged; }
  void SetOnChanged(TOnChanged onChanged) { FOnChanged = std::move(onChanged); }

 private:
  std::weak_ptr<zeb::IZEBModel> FModel;
  zeb::TZEBHandlerId FSubscription = 0;
  bool FSubscribed = false;
  mutable std::mutex FLock;
  std::unordered_map<std::string, bool> FCache;
  TOnChanged FOnChanged;
};

class TORVAPQCompareConditions {
 public:
  explicit TORVAPQCompareConditions(std::shared_ptr<zeb::IZEBModel> model);

  bool NeedCompareProjInfo(std::string_view code) const { return FProjInfo.NeedCompare(code); }
  bool NeedCompareProjSetting(std::string_view code) const {
    return FProjSetting.NeedCompare(code);
  }
  bool NeedCompareFloor(std::string_view code) const { return FFloor.NeedCompare(code); }
  bool NeedCompareProperty(std::int32_t elementTypeId, std::string_view code) const {
    return FProperty->NeedCompare(elementTypeId, code);
  }
  std::shared_ptr<TVPQPropertyCompareCondition> GetPropertyCondition() const { return FProperty; }

 private:
  TVPQProjectInfoCompareCondition FProjInfo;
  TVPQProjectSettingCompareCondition FProjSetting;
  TVPQFloorCompareCondition FFloor;
  std::shared_ptr<TVPQPropertyCompareCondition> FProperty;
};

}  // namespace vpq
