/*
 * Gathers the regular files lying directly in a folder, gives them one common time and adds them
 * in sorted order to a freshly written container, so that neither directory order nor file dates
 * vary the result.
 */
#include "sample_container.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "framework/project_file_mgr.h"

namespace samplegen {

namespace {
namespace fs = std::filesystem;

// 2026-01-01 00:00:00 UTC.
constexpr time_t kMemberTime = 1767225600;
}  // namespace

void PackTakeoffContainer(const std::string& folder, const std::string& fileName) {
  std::vector<fs::path> members;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) members.push_back(entry.path());
  // directory_iterator promises no order, and the members are added in the order of this list.
  std::sort(members.begin(), members.end());
  const timespec times[2] = {{kMemberTime, 0}, {kMemberTime, 0}};
  for (const auto& member : members)
    if (::utimensat(AT_FDCWD, member.c_str(), times, 0) != 0)
      throw std::runtime_error("samplegen: cannot set the time of " + member.string());
  // A container left from an earlier run would be unpacked over the folder.
  fs::remove(fileName);
  // Created only after the old container is gone.
  orva::TORVAProjectFileMgr manager(fileName, false, false, folder, nullptr);
  manager.Open();
  for (const auto& member : members) manager.AddFile(member.string(), false);
  manager.SaveAs(fileName);
}

}  // namespace samplegen
