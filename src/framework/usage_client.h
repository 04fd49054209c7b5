#pragma once

// The usage-statistics client: a separate program that may be installed beside this one and
// reads the user-information file. The program starts it when it starts and when its main
// window closes; a client that is missing or cannot be started is ignored.

#include <string>

namespace orva::ORVAPQCommon {

// The client's file name in the program's folder.
inline constexpr char kUsageClientFile[] = "RivOvudoZivodo.exe";

// Starts programFolder + kUsageClientFile, when that file exists, with userFile as its one
// argument and programFolder as its working folder. The client runs on its own: nothing waits
// for it. True when it was started.
bool StartUsageClient(const std::string& programFolder, const std::string& userFile);
// The same for the running program's folder and the user-information file of its common
// data folder.
bool StartUsageClient();

}  // namespace orva::ORVAPQCommon
