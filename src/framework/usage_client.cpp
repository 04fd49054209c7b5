/*
 * Launches a separate program from a given folder with one file path as its argument, and reports
 * failure as false. The overload without parameters works out both paths from the running program
 * and passes them to the other one.
 */
#include "framework/usage_client.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "base/file_utils.h"
#include "framework/app_info.h"
#include "framework/sys_model_manager.h"

extern char** environ;

namespace orva::ORVAPQCommon {

bool StartUsageClient(const std::string& programFolder, const std::string& userFile) {
  const std::filesystem::path folder(programFolder);
  const std::filesystem::path client = folder / kUsageClientFile;
  std::error_code error;
  // The error-code overload turns an unreadable path into false instead of an exception.
  if (!std::filesystem::is_regular_file(client, error)) return false;
  std::string program = client.string();
  std::string argument = userFile;
  // The array points into the two local strings, which must outlive the spawn call; the null ends
  // the list.
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  pid_t pid = 0;
  // Changes the folder in the child only. These calls return an error number, so zero means the
  // next step may run.
  int failed = ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (failed == 0)
    failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  // Nobody waits for the client; its end is collected so that it leaves no zombie behind.
  std::thread([pid] {
    // The detached thread holds its own copy of pid, since the function may have returned by then.
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool StartUsageClient() {
  auto info = ORVAAppInfo::Current();
  if (!info) return false;
  return StartUsageClient(
      base::GetExePath(),
      base::IncludeTrailingPathDelimiter(info->GetCommonDataPath()) + kUserInfoFile);
}

}  // namespace orva::ORVAPQCommon
