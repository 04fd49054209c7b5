#include "framework/project_file_members.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/memory_image.h"
#include "base/zip_file.h"
#include "framework/app_exceptions.h"
#include "framework/base_project.h"
#include "framework/project_file.h"
#include "framework/project_file_mgr.h"
#include "framework/system_model_source.h"
#include "framework_test_util.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

std::string Noise(std::size_t size) {
  std::mt19937 random(11);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The bytes of a real model file.
std::string ModelBytes(const test::TSandbox& box) {
  TSystemModelSource source;
  source.AddText("database DB\ntable T\nfield ID Key\ncolumns ID\nvalues 1\n", "model.txt");
  const std::string path = box / "model/ProjData.ZEB";
  fs::create_directories(box / "model");
  test::Engine()->GetSaver()->Save(path, *source.Build(*test::Engine()));
  return test::ReadAll(path);
}

// A model file header claiming streamSize inflated bytes over body.
std::string ModelWithClaim(const std::string& body, std::uint64_t streamSize) {
  std::string bytes("\x89ZEB\r\n\x1A\n", 8);
  const std::uint32_t format = 1, crc = 0;
  const std::uint64_t stored = body.size();
  bytes.append(reinterpret_cast<const char*>(&format), 4);
  bytes.append(reinterpret_cast<const char*>(&stored), 8);
  bytes.append(reinterpret_cast<const char*>(&streamSize), 8);
  bytes.append(reinterpret_cast<const char*>(&crc), 4);
  return bytes + body;
}

// A closed quantity file: its magic, then its header and pages (zeros here).
std::string QtyBytes() {
  return "HQB00001" + std::string(4096, '\0');
}

// A deflated archive of the entries (names as given).
void MakeArchive(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
  base::TZipFile zip;
  for (const auto& [name, bytes] : entries) zip.AddBuffer(name, bytes);
  zip.SaveAs(path);
}

// Only what a kind of container holds is unpacked and listed, so a stranger entry is
// neither written to the temporary folder nor saved back.
TEST(ProjectFileMembers, OnlyKnownMembersAreUnpackedAndSavedBack) {
  test::TSandbox box;
  const std::string model = ModelBytes(box);
  MakeArchive(box / "Tower.KVT", {{"ProjData.ZEB", model},
                                  {"junk.bin", Noise(100000)},
                                  {"记事本.txt", "备注"},
                                  {"Docs/plan.txt", "plan"}});
  {
    TORVAProjectFile file(box / "Tower.KVT", false);
    file.SetMemberKinds(ORVAProjectMembers::BaseMembers());
    file.Open(true);
    EXPECT_EQ(file.GetCount(), 2);
    EXPECT_EQ(test::ReadAll(*file.FindMemberFile("projdata.zeb")), model);
    EXPECT_FALSE(fs::exists(file.WorkFolder() + "junk.bin"));
    EXPECT_FALSE(fs::exists(file.WorkFolder() + "Docs"));
    file.SaveAs(box / "Saved.KVT");
    file.Close();
  }
  EXPECT_EQ(test::ZipEntryNames(box / "Saved.KVT"),
            (std::vector<std::string>{"ProjData.ZEB", "记事本.txt"}));

  MakeArchive(box / "Side.MXT9", {{"ProjData.ZEB", model},
                                  {"ProjData_ 0.Qty", QtyBytes()},
                                  {"ProjV.Log", "9.1"},
                                  {"evil.so", Noise(1000)}});
  TORVAProjectFileMgr manager(box / "Side.MXT9", false, true, "", nullptr);
  manager.Open();
  EXPECT_EQ(manager.GetCount(), 3);
  EXPECT_TRUE(manager.FindMemberFile("ProjData_ 0.Qty"));
  EXPECT_FALSE(manager.FindMemberFile("evil.so"));
  EXPECT_FALSE(fs::exists(manager.WorkFolder() + "evil.so"));
}

// Crafted containers are refused from what their directory states or from a member's first
// bytes, before the member is unpacked; the message names the container and the member, and
// no work folder is left.
TEST(ProjectFileMembers, BombsAndForgeriesAreRefusedNamingTheMember) {
  test::TSandbox box;
  const std::string model = ModelBytes(box);
  struct TCase {
    const char* Why;
    std::vector<std::pair<std::string, std::string>> Entries;
    std::string Expected;
    bool ByHand = false;  // our own writer refuses a name twice
  };
  // 16 MiB of zeros deflate to some 16 KiB: past the floor, a ratio near 1000.
  const std::string zeros(16u << 20, '\0');
  const TCase cases[] = {
      {"zeros past the ratio",
       {{"ProjData.ZEB", model}, {"ProjV.Log", zeros}},
       "成员[ProjV.Log]由"},
      {"a model that is no model file",
       {{"ProjData.ZEB", "PK\x03\x04" + Noise(5000)}},
       "文件[ProjData.ZEB]不是ZEB模型文件"},
      {"a model stream padded to 1 GiB",
       {{"ProjData.ZEB", ModelWithClaim(Noise(100000), std::uint64_t{1} << 30)}},
       "模型文件[ProjData.ZEB]已损坏或不完整：解压后大小1073741824字节不可信"},
      {"a model whose body is cut",
       {{"ProjData.ZEB", model.substr(0, model.size() - 1)}},
       "模型文件[ProjData.ZEB]已损坏或不完整"},
      {"a quantity file without its magic",
       {{"ProjData.ZEB", model}, {"ProjData_ 3.Qty", std::string(5000, 'Q')}},
       "成员[ProjData_ 3.Qty]已损坏或不完整"},
      {"a member twice",
       {{"ProjData.ZEB", model}, {"PROJDATA.ZEB", model}},
       "成员[PROJDATA.ZEB]出现了不止一次",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    const std::string path = box / "jobs/Bad.MXT9";
    fs::create_directories(box / "jobs");
    if (c.ByHand) {
      test::WriteAll(path, test::RawZip(c.Entries));
    } else {
      MakeArchive(path, c.Entries);
    }
    TORVAProjectFileMgr manager(path, false, true, "", nullptr);
    try {
      manager.Open();
      ADD_FAILURE() << "opened";
    } catch (const EORVAFileBadFormatException& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("[" + path + "]文件格式错误：", 0), 0u) << text;
      EXPECT_NE(text.find(c.Expected), std::string::npos) << text;
    }
    EXPECT_FALSE(manager.Opened());
    EXPECT_TRUE(box.TempEntries().empty()) << "a work folder was left";
  }
}

// On demand, a member is unpacked when it is first asked for, checked as on a full open;
// a save unpacks the rest first, so nothing is lost.
TEST(ProjectFileMembers, OnDemandUnpacksWhatIsAskedFor) {
  test::TSandbox box;
  const std::string model = ModelBytes(box);
  MakeArchive(box / "BackUp.MXT9", {{"ProjData.ZEB", model},
                                    {"ProjData_ 0.Qty", QtyBytes()},
                                    {"ProjData_ 1.Qty", "not a store"},
                                    {"ProjV.Log", "9.1"}});
  TORVAProjectFile file(box / "BackUp.MXT9", false);
  file.SetMemberKinds(ORVAProjectMembers::TakeoffMembers());
  file.SetUnpackOnDemand(true);
  file.Open(true);
  EXPECT_EQ(file.GetCount(), 4);
  EXPECT_TRUE(fs::is_empty(file.WorkFolder())) << "nothing is unpacked on opening";
  EXPECT_EQ(test::ReadAll(*file.FindMemberFile("ProjData.ZEB")), model);
  EXPECT_EQ(test::ReadAll(*file.FindMemberFile("ProjData_ 0.Qty")), QtyBytes());
  EXPECT_FALSE(fs::exists(file.WorkFolder() + "ProjV.Log"));
  try {
    file.FindMemberFile("ProjData_ 1.Qty");
    ADD_FAILURE() << "a damaged member was unpacked";
  } catch (const EORVAFileBadFormatException& e) {
    EXPECT_NE(std::string(e.what()).find("成员[ProjData_ 1.Qty]已损坏或不完整"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(file.WorkFolder() + "ProjData_ 1.Qty"));
  file.Close();
}

// A side opened only to be read holds its quantity files in memory: they are checked on
// opening as files are and listed where their files would be, but written only for whoever
// asks for the file (or a save); the container stays as it was. One damaged deep inside,
// found only by unpacking it whole, refuses the open naming it, as a file would, and leaves
// no work folder; it is never read as an empty store.
TEST(ProjectFileMembers, QuantityFilesHeldInMemory) {
  test::TSandbox box;
  const std::string qty0 = QtyBytes() + Noise(3000), qty1 = QtyBytes() + "second part";
  const std::string archive = test::RawZip(
      {{"ProjV.Log", "9.1"}, {"ProjData_ 0.Qty", qty0}, {"ProjData_ 1.Qty", qty1}});
  test::WriteAll(box / "Side.MXT9", archive);
  const auto view = [](const base::TMemoryImage& image) {
    return std::string(reinterpret_cast<const char*>(image.Data()), image.Size());
  };
  {
    TORVAProjectFileMgr manager(box / "Side.MXT9", false, true, "", nullptr);
    manager.SetQtyStoresInMemory(true);
    manager.Open();
    const std::string folder = manager.WorkFolder();
    EXPECT_EQ(manager.GetCount(), 3);
    EXPECT_EQ(manager.IndexOfFile("ProjData_ 1.Qty"), 2);
    ASSERT_TRUE(manager.MemberImage("projdata_ 1.qty"));
    EXPECT_EQ(view(*manager.MemberImage("projdata_ 1.qty")), qty1);
    EXPECT_FALSE(fs::exists(folder + "ProjData_ 1.Qty"));
    EXPECT_FALSE(manager.MemberImage("ProjV.Log"));
    EXPECT_EQ(test::ReadAll(folder + "ProjV.Log"), "9.1");
    // Whoever asks for the file gets one, and the member is read from it from then on.
    EXPECT_EQ(manager.FindMemberFile("ProjData_ 0.Qty"), folder + "ProjData_ 0.Qty");
    EXPECT_EQ(test::ReadAll(folder + "ProjData_ 0.Qty"), qty0);
    EXPECT_FALSE(manager.MemberImage("ProjData_ 0.Qty"));
    manager.SaveAs(box / "Copy.MXT9");
    base::TZipFile copy;
    copy.Open(box / "Copy.MXT9");
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.ReadEntry("ProjData_ 1.Qty"), qty1);
    manager.Close();
    EXPECT_FALSE(fs::exists(folder));
  }
  EXPECT_EQ(test::ReadAll(box / "Side.MXT9"), archive);

  std::string damaged = archive;
  const std::size_t at = damaged.find("second part");
  damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
  test::WriteAll(box / "Damaged.MXT9", damaged);
  TORVAProjectFileMgr manager(box / "Damaged.MXT9", false, true, "", nullptr);
  manager.SetQtyStoresInMemory(true);
  try {
    manager.Open();
    ADD_FAILURE() << "opened";
  } catch (const EORVAFileBadFormatException& e) {
    EXPECT_NE(std::string(e.what()).find("成员[ProjData_ 1.Qty]已损坏或不完整"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(manager.Opened());
  EXPECT_TRUE(box.TempEntries().empty()) << "a work folder was left";
}

}  // namespace
}  // namespace orva
