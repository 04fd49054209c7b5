#pragma once

// The system models: model files that ship with the program ("SysInfo.ZEB": dictionaries,
// default layouts and options) or hold the user's settings ("UserInfo.ZEB"). They are read
// from the common data folder (IORVAAppInfo::GetCommonDataPath), each loaded once and kept
// for the run. Changes reach the disk only through SaveSysModel.
//
// Where they come from: the build compiles the shipped models into <program folder>/data/
// (see data/README.md). Start-up calls InstallSysModels, which copies every file of that
// folder that the common data folder lacks. Files already there are the user's and are never
// replaced, except the models the program alone writes (kProgramOwnedModels): a copy an older
// build installed gives way to the shipped one. SysInfo.ZEB holds the user's edits, which a
// plain copy would lose: UpgradeSysInfo merges what a newer build ships into it instead.
// GetSysModel itself never copies: a missing file is an error.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBPropTable;
}  // namespace zeb

namespace orva {

inline constexpr char kSysInfoFile[] = "SysInfo.ZEB";
inline constexpr char kUserInfoFile[] = "UserInfo.ZEB";
// The private-property schema and the historic layout catalogue: the layouts of the drawn
// elements' property streams as this build reads and upgrades them. Nobody edits them.
inline constexpr const char* kProgramOwnedModels[] = {"EDOPropSchema.zeb", "EDOPropSchema_1254.zeb",
                                                      "EDOPropSchema_CAD.zeb"};
inline constexpr char kMsgUserInfoReplaced[] =
    "用户设置文件无法读取（%s），已改名保存为：\r\n%s\r\n程序已换用自带的用户设置文件。";
inline constexpr char kMsgSysInfoNotUpgraded[] =
    "系统信息文件无法升级（%s）：\r\n%"
    "s\r\n文件保持原样，本版本新增的命令提示、构件类型设置等系统数据将无法使用。";

// What UpgradeSysInfo did: whether it wrote the installed file, and the message for the user
// when it could not upgrade it (empty otherwise).
struct TORVASysInfoUpgrade {
  bool Written = false;
  std::string Message;
};

class TORVASysModelManager {
 public:
  // The process-wide manager, made on first use.
  static TORVASysModelManager& Instance();
  static void ReleaseInstance();

  // The model of that file name (any folder in it is ignored), loaded from the common data
  // folder on first request. A missing file raises EORVAFileNotExistException with the full
  // path and caches nothing.
  std::shared_ptr<zeb::IZEBModel> GetSysModel(const std::string& fileName);
  // Writes the cached model back over its file (read-only or not); nothing when the model
  // was never requested.
  void SaveSysModel(const std::string& fileName);

  // Copies every file below sourceFolder that targetFolder lacks, keeping relative paths, and
  // puts each program-owned model over an installed copy that differs (atomically; a copy
  // that cannot be replaced stays); answers the relative names written. Defaults:
  // <program folder>/data/ and the common data folder.
  static std::vector<std::string> InstallSysModels(const std::string& sourceFolder = {},
                                                   const std::string& targetFolder = {});

  // Brings an installed SysInfo.ZEB that an older build wrote up to the shipped one without
  // losing the user's edits: databases, tables and fields it lacks are added (a new field of
  // a row takes the value of the shipped row with the same key, else its default); tables of
  // dictionaries (all but the property tables, which hold the user's options) also get the
  // shipped rows whose key they lack. Nothing the user's file holds is changed or removed.
  // The file is replaced in one step and only when something was added; a file that cannot
  // be read or merged is left as it is and the answer carries the message naming it. Runs
  // before the model is first requested (a cached model is not refreshed). Defaults as for
  // InstallSysModels.
  static TORVASysInfoUpgrade UpgradeSysInfo(const std::string& sourceFolder = {},
                                            const std::string& targetFolder = {});

 private:
  static std::string KeyOf(const std::string& fileName);
  std::map<std::string, std::shared_ptr<zeb::IZEBModel>> FModels;
};

// Quick access to the user's settings: the property tables "Options" and "AuthorInfo" of
// database "DB" in UserInfo.ZEB. It keeps them from its creation on, so it sees every change
// made through the cached model.
class TORVAUserInfo {
 public:
  static TORVAUserInfo& Instance();
  static void ReleaseInstance();

  // Takes UserInfo.ZEB from the manager; raises EORVAFileBadFormatException when the model
  // lacks one of the two tables.
  TORVAUserInfo();

  const std::shared_ptr<zeb::IZEBPropTable>& Options() const { return FOptions; }
  const std::shared_ptr<zeb::IZEBPropTable>& AuthorInfo() const { return FAuthorInfo; }
  std::shared_ptr<zeb::IZEBModel> GetModel() const;
  void Save();

  // Opens the user's settings. When UserInfo.ZEB cannot be read (a damaged file, a missing
  // table) it is kept under a dated name beside it ("UserInfo.ZEB.<yyyy-mm-dd_hh-mm-ss>.bad"),
  // the shipped copy from shippedFolder (default <program folder>/data/) takes its place and
  // is opened; the answer is then the message telling the user so, else "". Raises when the
  // shipped copy cannot be opened either.
  static std::string OpenOrReplaceDamaged(const std::string& shippedFolder = {});

 private:
  std::shared_ptr<zeb::IZEBPropTable> FOptions;
  std::shared_ptr<zeb::IZEBPropTable> FAuthorInfo;
};

}  // namespace orva
