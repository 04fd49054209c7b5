/*
 * Hosts the NFB engine library inside the running process. A host publishes a small shared-memory
 * block, named after the process id, that holds the program's load address and the address of the
 * symbol resolver, and then loads the library. A file lock held on the block for the host's life
 * tells a live block from an abandoned one. Destruction goes the other way: library first, block
 * last. The list of viewer data providers is shared by the whole process and does not depend on a
 * host.
 */
#include "framework/test_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/file_utils.h"
#include "base/format.h"

namespace orva {

namespace {

// Writes the lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01. Going byte by byte also allows offsets that are not aligned, such as the 64-bit value at 12.
void PutU32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutU64(unsigned char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetU64(const unsigned char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// Asks the loader which module contains a function of this program and answers that module's load
// address, or 0 when it is not found.
std::uint64_t ProgramBase() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&NFBEngineHostResolveSymbol), &info) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

std::string ModuleFileOf(std::uint64_t base) {
  Dl_info info{};
  if (base == 0 || ::dladdr(reinterpret_cast<void*>(base), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  return info.dli_fname;
}

std::string EnginePath(const std::string& folder) {
  return base::IncludeTrailingPathDelimiter(folder) + kNFBEngineLibrary;
}

// Holds plain pointers and frees none of them; a provider stays listed until it is removed.
std::vector<IGLViewerDataProvider*>& LiveViewerProviders() {
  static std::vector<IGLViewerDataProvider*> providers;
  return providers;
}

}  // namespace

TNFBEngineHost::TNFBEngineHost(const std::string& programFolder)
    : FFolder(programFolder.empty() ? base::GetExePath() : programFolder),
      FName(SectionName(static_cast<long>(::getpid()))) {
  // The block must exist before the library is loaded, because the library's own start-up code
  // runs inside dlopen.
  ReclaimLeftOverBlocks();
  Publish();
  LoadEngine();
}

TNFBEngineHost::~TNFBEngineHost() {
  UnloadEngine();
  // Set only after a complete Publish, so only a block this host owns is unlinked. Closing the
  // descriptor also gives up the lock.
  if (FMapping >= 0) {
    ::close(FMapping);
    ::shm_unlink(FName.c_str());
  }
}

std::string TNFBEngineHost::SectionName(long processId) {
  return kNFBSectionPrefix + std::to_string(processId);
}

// Removes blocks of this user whose process is gone and answers how many. Names with anything but
// digits after the prefix are skipped, as are numbers too large for a long. A folder that cannot
// be opened gives 0.
int TNFBEngineHost::ReclaimLeftOverBlocks(const std::string& folder) {
  // Section names begin with a slash that the directory entries lack; it is put back before
  // shm_open.
  const std::string prefix = std::string(kNFBSectionPrefix).substr(1);
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    long pid = 0;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    try {
      pid = std::stol(digits);
    } catch (...) {
      continue;
    }
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
    // A live process may still be between creating its block and locking it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string section = "/" + name;
    const int fd = ::shm_open(section.c_str(), O_RDONLY, 0);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::shm_unlink(section.c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

void TNFBEngineHost::Publish() {
  // The lock belongs to the open file and not to the process, so a second host in this same
  // process also fails to get it and is refused below.
  int existing = ::shm_open(FName.c_str(), O_RDONLY, 0);
  // Shared memory outlives a process that was killed, and a later process may get its id:
  // a block whose publisher no longer holds its lock is left over and is replaced.
  if (existing >= 0 && ::flock(existing, LOCK_EX | LOCK_NB) == 0) {
    ::close(existing);
    ::shm_unlink(FName.c_str());
    existing = -1;
  }
  if (existing >= 0) {
    // Stays 0 when the block cannot be mapped; the message then has an empty module name.
    std::uint64_t base = 0;
    void* view = ::mmap(nullptr, kNFBSectionSize, PROT_READ, MAP_SHARED, existing, 0);
    if (view != MAP_FAILED) {
      base = GetU64(static_cast<const unsigned char*>(view) + 4);
      ::munmap(view, kNFBSectionSize);
    }
    ::close(existing);
    throw ENFBException(
        base::Format(kMsgNFBPublished, {static_cast<std::int64_t>(base), ModuleFileOf(base)}));
  }
  // Readable and writable by this user only: the block carries addresses of the process.
  const int mapping = ::shm_open(FName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (mapping < 0) throw ENFBException("NFB: " + std::string(std::strerror(errno)));
  // Stays failed when the resize fails, so one branch cleans up after both errors.
  void* view = MAP_FAILED;
  if (::ftruncate(mapping, kNFBSectionSize) == 0) {
    view = ::mmap(nullptr, kNFBSectionSize, PROT_READ | PROT_WRITE, MAP_SHARED, mapping, 0);
  }
  if (view == MAP_FAILED) {
    // Copied first, since the clean-up calls may change errno.
    const std::string reason = std::strerror(errno);
    ::close(mapping);
    ::shm_unlink(FName.c_str());
    throw ENFBException("NFB: " + reason);
  }
  auto* block = static_cast<unsigned char*>(view);
  std::memset(block, 0, kNFBSectionSize);
  // Layout: the filled length at 0 (4 bytes), the program base at 4 and the resolver's address at
  // 12 (8 bytes each).
  PutU32(block, kNFBFilledLength);
  PutU64(block + 4, ProgramBase());
  PutU64(block + 12, reinterpret_cast<std::uintptr_t>(&NFBEngineHostResolveSymbol));
  ::munmap(view, kNFBSectionSize);
  // Held for the host's life: it tells a live block from a left-over one.
  ::flock(mapping, LOCK_EX | LOCK_NB);
  FMapping = mapping;
}

bool TNFBEngineHost::IsEngineLoaded(const std::string& programFolder) {
  // RTLD_NOLOAD finds the library only if it is already loaded, yet success still adds a
  // reference, which the dlclose below returns.
  void* handle = ::dlopen(EnginePath(programFolder).c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

// Does not raise: a missing library is passed over silently and a failed load is only reported on
// stderr. The handle is not kept, as UnloadEngine finds the library again by its path.
void TNFBEngineHost::LoadEngine() {
  if (IsEngineLoaded(FFolder)) return;
  const std::string path = EnginePath(FFolder);
  if (!base::FileExists(path)) return;
  if (::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::fprintf(stderr, "NFBEngine not Exist!\n");
  }
}

void TNFBEngineHost::UnloadEngine() {
  const std::string path = EnginePath(FFolder);
  // Every reference goes, however many loads took one; a library that cannot be unloaded
  // stops the loop.
  for (int i = 0; i < 1024; ++i) {
    // Each pass takes one reference and drops two, so the count falls by one: after three loads,
    // the fourth probe finds nothing.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return;
    ::dlclose(handle);
    ::dlclose(handle);
  }
}

void TNFBEngineHost::AddViewerDataProvider(IGLViewerDataProvider* provider) {
  auto& providers = LiveViewerProviders();
  if (provider && std::find(providers.begin(), providers.end(), provider) == providers.end())
    providers.push_back(provider);
}

void TNFBEngineHost::RemoveViewerDataProvider(IGLViewerDataProvider* provider) {
  auto& providers = LiveViewerProviders();
  providers.erase(std::remove(providers.begin(), providers.end(), provider), providers.end());
}

std::vector<IGLViewerDataProvider*> TNFBEngineHost::ViewerDataProviders() {
  // Answers a copy, so the caller can walk it while providers are added or removed.
  return LiveViewerProviders();
}

}  // namespace orva

// Looks only in modules that are already loaded and answers null for any failure. Its own
// reference is returned, so the address is good only while something else keeps the module loaded.
extern "C" void* NFBEngineHostResolveSymbol(const char* moduleName, const char* symbolName) {
  if (moduleName == nullptr || symbolName == nullptr) return nullptr;
  void* module = ::dlopen(moduleName, RTLD_LAZY | RTLD_NOLOAD);
  if (module == nullptr) return nullptr;
  void* address = ::dlsym(module, symbolName);
  ::dlclose(module);
  return address;
}
