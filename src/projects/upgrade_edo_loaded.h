#pragma once

// The upgrade work that needs the loaded elements: after an older takeoff project was upgraded
// in memory and its element container loaded, room wall finishes are split by room (projects
// of 9.27 or older) and the parts of composites (swing windows, dormers, stairs, balconies)
// move to their composite element's floor with their elevations kept (9.48 or older). With a
// packer the upgraded model is saved and the project file repacked; the comparison hands over
// none, so there the repairs stay in memory and no file is written. A project that was not
// upgraded (OldVersion -1) is left alone. Destruction resets the shared upgrade record.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace orva {
class IORVAProjectFileService;
}

namespace mxt {

class TMXTEDOContainer;
class TMXTElementDrawObj;
class TMXTUpgradeProjectLog;

// The workspace file of a takeoff project, packed beside the model.
inline constexpr char kProjectWorkspaceFile[] = "ProjData.wsp";
inline constexpr char kMsgUpgradeDone[] =
    "工程升级完成。\r\n\r\n是否要查看工程升级原则和结果？\r\n(结果文件存储路径)：\r\n%s";

class TMXTUpgradeProjectEdoLoaded {
 public:
  TMXTUpgradeProjectEdoLoaded(std::shared_ptr<orva::IORVAProjectFileService> packer,
                              std::string modelFile, std::string projectFile, zeb::IZEBModel& model,
                              TMXTEDOContainer& container);
  ~TMXTUpgradeProjectEdoLoaded();
  TMXTUpgradeProjectEdoLoaded(const TMXTUpgradeProjectEdoLoaded&) = delete;
  TMXTUpgradeProjectEdoLoaded& operator=(const TMXTUpgradeProjectEdoLoaded&) = delete;

  void Execute();
  // Offers the upgrade log to the user, when one was written.
  void ShowResult();

  // Whether an upgrade from oldVersion to target crossed a version that made stored
  // quantities invalid.
  static bool QuantitiesInvalidated(std::int32_t oldVersion, std::int32_t target);
  // The files SaveAndPack packs (";"-joined full paths) after it removed or kept the quantity
  // files; "" without model or project file.
  std::string PackList();

 private:
  void FixPartFloor(TMXTElementDrawObj& part, TMXTElementDrawObj& composite);
  void FixElevation(TMXTElementDrawObj& part, const char* name);
  void FixHeight(TMXTElementDrawObj& part, const char* name);
  void SaveAndPack();
  double FloorElevation(std::int32_t floorID) const;

  TMXTEDOContainer& FContainer;
  zeb::IZEBModel& FModel;
  std::int32_t FTargetVersion;
  std::int32_t FOldVersion;
  std::string FProjectFile;
  std::string FModelFile;
  TMXTUpgradeProjectLog* FLog = nullptr;
  std::shared_ptr<orva::IORVAProjectFileService> FPacker;
};

}  // namespace mxt
