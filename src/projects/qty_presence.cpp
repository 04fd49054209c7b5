#include "projects/qty_presence.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/format.h"
#include "framework/project_file_mgr.h"
#include "projects/qty_store.h"

namespace mxt {

namespace {

constexpr char kMsgQtyFileMissing[] = "工程量文件“%s”不存在（软件版本%s的工程应有此文件）";
constexpr char kMsgQtyFilesMissing[] = "工程量文件“%s”等均不存在（软件版本%s的工程应有这些文件）";
constexpr char kMsgQtyFileEmpty[] = "工程量文件“%s”为空";

bool PresenceFileIsEmpty(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size == 0;
}

}  // namespace

std::string QtyFilesProblem(const orva::TORVAProjectFileMgr& fileMgr,
                            const std::string& softwareVersion) {
  const auto reader = TMXTEDOQtyManagerFactory::CreateForBuild(softwareVersion);
  const std::vector<std::string> names = reader->FileNames("ProjData.Qty", true);
  bool anyPresent = false;
  for (const auto& name : names) {
    if (fileMgr.IndexOfFile(name) < 0) continue;
    anyPresent = true;
    // A part held in memory has bytes (an empty one stays a file) and is not written out here.
    if (fileMgr.MemberImage(name)) continue;
    if (PresenceFileIsEmpty(fileMgr.FindMemberFile(name).value_or("")))
      return base::Format(kMsgQtyFileEmpty, {name});
  }
  if (anyPresent || names.empty()) return {};
  // A one-file build needs its one file; a split store reads with parts missing but not
  // with all of them.
  return base::Format(names.size() == 1 ? kMsgQtyFileMissing : kMsgQtyFilesMissing,
                      {names.front(), softwareVersion.empty() ? "（空）" : softwareVersion});
}

}  // namespace mxt
