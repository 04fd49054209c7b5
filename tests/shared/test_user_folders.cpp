// Every test program runs with data, documents, settings and temporary folders of its own,
// made before main() and removed when it ends. The program reads and writes shipped models,
// settings and projects below the user's real folders; test programs that run side by side
// (and the user's own copy of the program) would otherwise see each other's files there, a
// test could pass only because another one happened to install what it reads first, and two
// runs of one test would share its fixed names below the temporary folder.
// Tests that need a fresh folder for one case still point these variables elsewhere.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class TTestUserFolders {
 public:
  TTestUserFolders() : FOwner(::getpid()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/zebtest-user-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("Cannot make the test program's user folders");
      std::abort();
    }
    FRoot = pattern;
    Point("XDG_DATA_HOME", "/data");
    Point("XDG_DOCUMENTS_DIR", "/docs");
    Point("TAVELORIX_CONFIG_DIR", "/config");
    Point("TMPDIR", "/tmp");
  }
  ~TTestUserFolders() {
    // A forked child that ends through exit() must not remove its parent's folders.
    if (::getpid() != FOwner) return;
    std::error_code ec;
    std::filesystem::remove_all(FRoot, ec);
  }
  TTestUserFolders(const TTestUserFolders&) = delete;
  TTestUserFolders& operator=(const TTestUserFolders&) = delete;

 private:
  void Point(const char* name, const char* sub) {
    const std::string folder = FRoot + sub;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::setenv(name, folder.c_str(), 1);
  }

  pid_t FOwner;
  std::string FRoot;
};

const TTestUserFolders gTestUserFolders;

}  // namespace
