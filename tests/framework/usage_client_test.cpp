// The usage-statistics client beside the program: started with the user-information file in
// the program's folder when it is there, ignored when it is missing or cannot run.

#include "framework/usage_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace orva {
namespace {

namespace fs = std::filesystem;

std::string ReadWhenWritten(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find('\n') != std::string::npos) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(UsageClient, StartsTheClientBesideTheProgramWithTheUserFile) {
  const fs::path folder =
      fs::temp_directory_path() / ("usage_client_" + std::to_string(::getpid()));
  fs::create_directories(folder / "bin");
  const fs::path program = folder / "bin";
  const fs::path client = program / ORVAPQCommon::kUsageClientFile;
  const fs::path seen = folder / "seen.txt";
  const std::string userFile = (folder / "data" / "UserInfo.ZEB").string();

  // No client: nothing is started.
  EXPECT_FALSE(ORVAPQCommon::StartUsageClient(program.string() + "/", userFile));

  // The client tells where it ran and what it was given.
  std::ofstream(client) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$PWD\" \"$#\" \"$1\" > '"
                        << seen.string() << "'\n";
  ::chmod(client.c_str(), 0700);
  ASSERT_TRUE(ORVAPQCommon::StartUsageClient(program.string() + "/", userFile));
  EXPECT_EQ(ReadWhenWritten(seen), program.string() + "|1|" + userFile + "\n");

  // A client that cannot run is ignored.
  ::chmod(client.c_str(), 0600);
  EXPECT_FALSE(ORVAPQCommon::StartUsageClient(program.string() + "/", userFile));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace orva
