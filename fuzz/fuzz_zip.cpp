// Zip archives from arbitrary bytes extracted into a folder: a bad archive is refused, and
// nothing is ever written outside the target folder, whatever the entry names say. A
// refused extraction leaves the folder empty, and the ceilings and the ratio bound keep a
// bomb small.

#include <fstream>
#include <string>

#include "base/exception.h"
#include "base/zip_file.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// root/in.zip and root/a/b/out/: names with ".." that escape would land in a, b or root.
struct TLayout {
  zeb::fuzz::TScratchFolder Root;
  fs::path Archive = Root.Path() / "in.zip";
  fs::path Out = Root.Path() / "a" / "b" / "out";
};

// Everything below folder must be a plain file or folder (a link could point anywhere).
void CheckInside(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it);
       it.increment(ec)) {
    if (ec) zeb::fuzz::Fail("cannot walk the extracted folder");
    if (it->is_symlink()) zeb::fuzz::Fail("extraction made a link: " + it->path().string());
  }
}

void CheckOnly(const fs::path& folder, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != name)
      zeb::fuzz::Fail("extraction wrote outside its folder: " + entry.path().string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TLayout layout;
  std::error_code ec;
  fs::remove_all(layout.Root.Path() / "a", ec);
  fs::create_directories(layout.Out);
  {
    std::ofstream out(layout.Archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    base::TZipFile zip;
    zip.SetLimits(16u << 20, 64u << 20);
    zip.SetRatioBound(100, 1u << 20);
    // The check must see the first bytes only, and its refusal must leave nothing behind.
    zip.SetEntryCheck([](const base::TZipEntry& entry, std::string_view head) {
      if (head.size() > base::TZipFile::kEntryHeadSize || head.size() > entry.Size())
        zeb::fuzz::Fail("the entry check was shown more than the first bytes");
      if (head.substr(0, 3) == "BAD") throw base::Exception("refused by its first bytes");
    });
    zip.Open(layout.Archive.string());
    if (zip.Count() <= 64) {
      try {
        zip.ExtractAll(layout.Out.string() + "/");
      } catch (const base::Exception&) {
        if (!fs::is_empty(layout.Out)) zeb::fuzz::Fail("a refused extraction left files behind");
        throw;
      }
      for (int i = 0; i < zip.Count(); ++i) {
        try {
          zip.ReadEntry(zip.Entry(i).Name());
        } catch (const base::Exception&) {
        }
      }
    }
  } catch (const base::Exception&) {
  }
  for (const auto& entry : fs::directory_iterator(layout.Root.Path())) {
    const auto name = entry.path().filename();
    if (name != "in.zip" && name != "a")
      zeb::fuzz::Fail("extraction wrote outside its folder: " + entry.path().string());
  }
  CheckOnly(layout.Root.Path() / "a", "b");
  CheckOnly(layout.Root.Path() / "a" / "b", "out");
  CheckInside(layout.Out);
  return 0;
}
