/*
 * Exercises TNFBEngineHost, which publishes a shared-memory block named after the process id and
 * loads the engine library found in a given folder, both for the lifetime of the object. The tests
 * open the block by name to see its bytes and ask IsEngineLoaded whether the library is in the
 * process. A process can have only one host at a time, so each test must let its host go before
 * the next one starts.
 */
#include "framework/test_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace orva {
namespace {

namespace fs = std::filesystem;

// The block as another process would read it; empty when there is none.
std::string ReadBlock() {
  // Without O_CREAT a missing block makes shm_open fail instead of being created by the look
  // itself; the tests take the empty string as proof that it is gone.
  const int fd = ::shm_open(TNFBEngineHost::SectionName(::getpid()).c_str(), O_RDONLY, 0);
  if (fd < 0) return {};
  std::string bytes(kNFBSectionSize, '\0');
  void* view = ::mmap(nullptr, kNFBSectionSize, PROT_READ, MAP_SHARED, fd, 0);
  std::memcpy(bytes.data(), view, kNFBSectionSize);
  ::munmap(view, kNFBSectionSize);
  ::close(fd);
  return bytes;
}

// Reads a little-endian number of up to 8 bytes, starting from its last byte. With size 2 the
// bytes 34 12 (hex) give first 0x12, then 0x1234.
std::uint64_t Value(const std::string& block, std::size_t offset, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(block[offset + static_cast<std::size_t>(i)]);
  }
  return value;
}

// A folder holding a stand-in engine: any small shared library under the engine's name.
class TEngineFolder {
 public:
  // The process id keeps parallel runs apart; the name keeps apart two folders that live in the
  // same test.
  explicit TEngineFolder(const std::string& name = "engine")
      : FPath(fs::temp_directory_path() / ("nfb_" + std::to_string(::getpid()) + "_" + name)) {
    fs::create_directories(FPath);
  }
  // Tests declare the folder before the host, so the host is destroyed first and has released the
  // library before its file is deleted.
  ~TEngineFolder() { fs::remove_all(FPath); }
  // Returns false when the library is absent or the target already exists, as copy_file does not
  // overwrite by default. Tests that look up zlibVersion depend on this library being zlib.
  bool AddEngine() {
    std::error_code ec;
    fs::copy_file("/lib/x86_64-linux-gnu/libz.so.1", FPath / kNFBEngineLibrary, ec);
    return !ec;
  }
  std::string Path() const { return FPath.string(); }
  std::string Engine() const { return (FPath / kNFBEngineLibrary).string(); }

 private:
  fs::path FPath;
};

TEST(TestHostTest, PublishesTheBlockForItsLifetime) {
  TEngineFolder folder;
  {
    TNFBEngineHost host(folder.Path());
    const std::string block = ReadBlock();
    ASSERT_EQ(block.size(), kNFBSectionSize);
    // Layout checked here: bytes 0 to 3 hold the filled length, 4 to 11 a value other than zero,
    // 12 to 19 the address of the resolver function, and the rest is zero.
    EXPECT_EQ(Value(block, 0, 4), kNFBFilledLength);
    EXPECT_NE(Value(block, 4, 8), 0u);
    EXPECT_EQ(Value(block, 12, 8),
              reinterpret_cast<std::uintptr_t>(&NFBEngineHostResolveSymbol));
    EXPECT_EQ(block.find_first_not_of('\0', 20), std::string::npos);
    EXPECT_FALSE(TNFBEngineHost::IsEngineLoaded(folder.Path()));
  }
  EXPECT_TRUE(ReadBlock().empty());
}

// A process id below `below` that no process has now.
long DeadProcessId(long below = 4194000) {
  // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH counts as
  // dead, because EPERM means a live process of another user.
  for (long pid = below - 1; pid > 1000; --pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return pid;
  }
  return -1;
}

TEST(TestHostTest, AStartRemovesTheBlocksOfKilledRuns) {
  const long dead = DeadProcessId();
  const long deadToo = DeadProcessId(dead);
  // The second search starts below the first result, so the ids differ. If the first found none,
  // its -1 makes the second return -1 as well, and this one check covers both.
  ASSERT_GT(deadToo, 0);
  struct TCase {
    std::string Name;
    bool Locked;
    bool Stays;
  };
  const std::vector<TCase> cases = {
      {TNFBEngineHost::SectionName(dead), false, false},               // killed run
      {TNFBEngineHost::SectionName(::getppid()), false, true},         // its process lives
      {TNFBEngineHost::SectionName(deadToo), true, true},              // someone holds it
      {TNFBEngineHost::SectionName(dead) + "x", false, true},          // not a block of ours
      {"/NFB.other." + std::to_string(dead), false, true},             // another program's
  };
  std::vector<int> locks;
  for (const TCase& c : cases) {
    const int fd = ::shm_open(c.Name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << c.Name;
    ASSERT_EQ(::ftruncate(fd, kNFBSectionSize), 0);
    // A flock lock belongs to this open of the block, so another open counts as a rival even
    // within the same process. The descriptors stay open until the end to keep the lock; for the
    // unlocked blocks, being open must not prevent removal.
    if (c.Locked) ::flock(fd, LOCK_EX | LOCK_NB);
    locks.push_back(fd);
  }
  {
    TEngineFolder folder;
    TNFBEngineHost host(folder.Path());
    for (const TCase& c : cases) {
      const int fd = ::shm_open(c.Name.c_str(), O_RDONLY, 0);
      EXPECT_EQ(fd >= 0, c.Stays) << c.Name;
      if (fd >= 0) ::close(fd);
    }
  }
  for (const TCase& c : cases) ::shm_unlink(c.Name.c_str());
  for (int fd : locks) ::close(fd);
}

TEST(TestHostTest, ASecondPublicationInTheProcessFails) {
  TEngineFolder folder;
  TNFBEngineHost host(folder.Path());
  try {
    TNFBEngineHost second(folder.Path());
    FAIL() << "a second block was published";
  } catch (const ENFBException& e) {
    // rfind with position 0 matches only at the start, so this compares the beginning of the
    // message and leaves the rest free.
    EXPECT_EQ(std::string(e.what()).rfind("NFB 导出信息已被基址 ", 0), 0u) << e.what();
  }
  // The first block is untouched.
  EXPECT_EQ(Value(ReadBlock(), 0, 4), kNFBFilledLength);
}

TEST(TestHostTest, ABlockLeftByAKilledProcessOfTheSameIdIsReplaced) {
  const std::string name = TNFBEngineHost::SectionName(::getpid());
  // O_EXCL makes the test fail if an earlier test left its block behind. The descriptor is closed
  // without a lock, so nobody holds the leftover when the host starts.
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kNFBSectionSize), 0);
  ::close(fd);
  TEngineFolder folder;
  TNFBEngineHost host(folder.Path());
  EXPECT_EQ(Value(ReadBlock(), 0, 4), kNFBFilledLength);
}

TEST(TestHostTest, LoadsTheEngineOfItsFolderAndFreesEveryReference) {
  TEngineFolder folder;
  ASSERT_TRUE(folder.AddEngine());
  {
    TNFBEngineHost host(folder.Path());
    EXPECT_TRUE(TNFBEngineHost::IsEngineLoaded(folder.Path()));
    // The engine took more references of itself.
    ::dlopen(folder.Engine().c_str(), RTLD_NOW);
    ::dlopen(folder.Engine().c_str(), RTLD_NOW);
    // Both the module and the symbol must be known: a wrong name for either gives null.
    EXPECT_NE(NFBEngineHostResolveSymbol(folder.Engine().c_str(), "zlibVersion"), nullptr);
    EXPECT_EQ(NFBEngineHostResolveSymbol(folder.Engine().c_str(), "NoSuchSymbol"), nullptr);
    EXPECT_EQ(NFBEngineHostResolveSymbol("libNoSuchModule.so", "zlibVersion"), nullptr);
  }
  // dlopen counts references, and the two extra calls above are never closed by the test. The
  // host's destructor has to drop them too; a single dlclose would leave the library loaded.
  EXPECT_FALSE(TNFBEngineHost::IsEngineLoaded(folder.Path()));
}

TEST(TestHostTest, AnEngineNamedByTheEnvironmentIsNeverLoaded) {
  TEngineFolder engineFolder;
  ASSERT_TRUE(engineFolder.AddEngine());
  TEngineFolder emptyFolder("empty");
  ::setenv("NFBEngine", engineFolder.Engine().c_str(), 1);
  {
    // The variable names a library that does exist, so it stays out only because the host looks in
    // its own, empty folder.
    TNFBEngineHost host(emptyFolder.Path());
    EXPECT_FALSE(TNFBEngineHost::IsEngineLoaded(engineFolder.Path()));
  }
  ::unsetenv("NFBEngine");
}

}  // namespace
}  // namespace orva
