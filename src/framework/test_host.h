#pragma once

// The host side of an outside test-automation engine. Before any form exists the program
// publishes an export block in POSIX shared memory named after its process id, so that an
// engine can find the program's load address and a symbol resolver, and it loads the engine
// library when one is installed next to the program. Without the library the program runs
// as usual.
//
// Blocks of runs that were killed stay in shared memory; each start removes those whose
// process is gone.
//
// Export block ("/NFB.{09491275-8671-4C09-9404-76E78D4AF883}.<pid>", 4096 bytes,
// little-endian): offset 0, 4 bytes: the length of the filled part (20); offset 4, 8 bytes:
// the program's load address; offset 12, 8 bytes: the address of NFBEngineHostResolveSymbol;
// the rest is zero. Addresses are 64-bit here, so they take 8 bytes each.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/exception.h"

namespace orva {

class ENFBException : public base::Exception {
 public:
  using base::Exception::Exception;
};

inline constexpr char kNFBSectionPrefix[] = "/NFB.{09491275-8671-4C09-9404-76E78D4AF883}.";
inline constexpr std::size_t kNFBSectionSize = 4096;
inline constexpr std::uint32_t kNFBFilledLength = 20;
// The engine's file name; it is looked for in the program's own folder only.
inline constexpr char kNFBEngineLibrary[] = "libNFBEngine.so";
inline constexpr char kMsgNFBPublished[] = "NFB 导出信息已被基址 %d，路径为 %s 的模块初始化";

// What a test engine may ask a model view about what it shows (its selection). Errors are
// raised as exceptions whose message the engine receives.
class IGLViewerDataProvider {
 public:
  virtual ~IGLViewerDataProvider() = default;
  // A query the provider does not know leaves text as it was.
  virtual void GetText(std::int32_t query, std::string& text) = 0;
  virtual std::int32_t GetValue(std::int32_t query) = 0;
  virtual std::string GetExtraText(std::int32_t query) = 0;
};

class TNFBEngineHost {
 public:
  // Publishes the export block, then loads the engine from programFolder (empty: the folder
  // of the running program). Raises ENFBException when this process has published already.
  explicit TNFBEngineHost(const std::string& programFolder = {});
  // Unloads the engine, then removes the block.
  ~TNFBEngineHost();
  TNFBEngineHost(const TNFBEngineHost&) = delete;
  TNFBEngineHost& operator=(const TNFBEngineHost&) = delete;

  static std::string SectionName(long processId);
  // Removes the blocks of this user's processes that ended without removing theirs (a killed
  // run): a block counts as left over when its process no longer exists and nobody holds
  // its lock. folder: where the system keeps shared memory. Answers how many went.
  static int ReclaimLeftOverBlocks(const std::string& folder = "/dev/shm");
  // Whether an engine library of that folder is loaded in the process.
  static bool IsEngineLoaded(const std::string& programFolder);

  // The data providers of the model views that exist now, oldest first: each view adds its
  // own while it lives, and this is where an engine finds them. GUI thread only.
  static void AddViewerDataProvider(IGLViewerDataProvider* provider);
  static void RemoveViewerDataProvider(IGLViewerDataProvider* provider);
  static std::vector<IGLViewerDataProvider*> ViewerDataProviders();

 private:
  void Publish();
  void LoadEngine();
  void UnloadEngine();

  std::string FFolder;
  std::string FName;
  int FMapping = -1;
};

}  // namespace orva

// The resolver an engine calls: the address the loaded module moduleName exports as
// symbolName, or null.
extern "C" void* NFBEngineHostResolveSymbol(const char* moduleName, const char* symbolName);
