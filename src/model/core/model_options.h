#pragma once

// The display options of the element model, answered from the first row of the table
// "Options" of the system model (SysInfo.ZEB) or of the user's settings (UserInfo.ZEB).
// Both models are shared by every project of the process; start-up hands them over with
// MXTOptions::SetSystemModels once the system model manager has loaded them. Until then
// (and for a missing table or field) every option reads false, apart from
// GetAlwaysShowOtherFloors, which is always true.

#include <memory>
#include <mutex>
#include <string_view>

namespace zeb {
class IZEBModel;
}

namespace mxt {

class TOptionsObject {
 public:
  TOptionsObject(std::shared_ptr<zeb::IZEBModel> sysInfo, std::shared_ptr<zeb::IZEBModel> userInfo)
      : FSysInfo(std::move(sysInfo)), FUserInfo(std::move(userInfo)) {}
  virtual ~TOptionsObject() = default;

 protected:
  static bool ReadOption(const std::shared_ptr<zeb::IZEBModel>& model, std::string_view field);
  std::shared_ptr<zeb::IZEBModel> FSysInfo;
  std::shared_ptr<zeb::IZEBModel> FUserInfo;
};

class TOtherOptions : public TOptionsObject {
 public:
  using TOptionsObject::TOptionsObject;
  bool GetCancelSelectedWhenSelectAgain() const {
    return ReadOption(FSysInfo, "CancelSelectedWhenSelectAgain");
  }
  bool GetAlwaysShowOtherFloors() const { return true; }
  bool GetDisplayOtherFloor() const { return ReadOption(FSysInfo, "DisplayOtherFloor"); }
  bool GetShowEDONameWithID() const { return ReadOption(FUserInfo, "ShowEDONameWithID"); }
  bool GetShowEntName() const { return ReadOption(FUserInfo, "ShowEntName"); }
  bool GetUseSingleLineFont() const { return ReadOption(FSysInfo, "UseSingleLineFont"); }
};

class TMXTOptions {
 public:
  // The other options, made on first use from the system models.
  std::shared_ptr<TOtherOptions> GetOtherOptions();

 private:
  friend void SetOptionModels(TMXTOptions&, std::shared_ptr<zeb::IZEBModel>,
                              std::shared_ptr<zeb::IZEBModel>);
  std::mutex FLock;
  std::shared_ptr<zeb::IZEBModel> FSysInfo;
  std::shared_ptr<zeb::IZEBModel> FUserInfo;
  std::shared_ptr<TOtherOptions> FOtherOptions;
};

namespace MXTOptions {
// The process's options.
TMXTOptions& GetOptions();
// Hands over the system models; the option objects are made again on next use.
void SetSystemModels(std::shared_ptr<zeb::IZEBModel> sysInfo,
                     std::shared_ptr<zeb::IZEBModel> userInfo);
}  // namespace MXTOptions

}  // namespace mxt
