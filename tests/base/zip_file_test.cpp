#include "base/zip_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <tuple>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/test_temp_folder.h"

namespace base {
namespace {

namespace fs = std::filesystem;

struct TRawEntry {
  std::string Name;
  std::string Content;
};

// Writes an archive with libzip directly, names stored exactly as given.
void MakeRawArchive(const std::string& path, const std::vector<TRawEntry>& entries,
                    zip_uint16_t method = ZIP_EM_NONE, const char* password = nullptr) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    zip_source_t* source =
        zip_source_buffer(archive, entry.Content.data(), entry.Content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_GUESS);
    ASSERT_GE(index, 0) << zip_strerror(archive);
    if (method != ZIP_EM_NONE)
      zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), method, password);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

std::string ZipRandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::size_t CountFiles(const std::string& folder) {
  std::size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it)
    ++count;
  return count;
}

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  return value;
}

// Compares each entry's local header with its central directory record (an archive without
// comment or zip64 records): the CRC-32, the stored and the unpacked size. Readers that walk
// the local headers go by them, and a member written before its size and CRC were known has
// its local header written again; empty when they agree.
std::string LocalHeaderMismatches(const std::string& archive) {
  const std::size_t end = archive.size() - 22;
  if (archive.compare(end, 4, "PK\x05\x06") != 0) return "no directory record at the end";
  const std::uint32_t entries = LittleEndian(archive, end + 10, 2);
  std::size_t at = LittleEndian(archive, end + 16, 4);
  std::string mismatches;
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (archive.compare(at, 4, "PK\x01\x02") != 0) return "damaged central directory";
    const std::size_t nameSize = LittleEndian(archive, at + 28, 2);
    const std::string name = archive.substr(at + 46, nameSize);
    const std::size_t local = LittleEndian(archive, at + 42, 4);
    if (archive.compare(local, 4, "PK\x03\x04") != 0) return name + ": no local header";
    for (const auto& [central, localAt, field] :
         {std::tuple{16, 14, "CRC"}, {20, 18, "stored size"}, {24, 22, "size"}})
      if (LittleEndian(archive, at + static_cast<std::size_t>(central), 4) !=
          LittleEndian(archive, local + static_cast<std::size_t>(localAt), 4))
        mismatches += name + ": " + field + "; ";
    at += 46 + nameSize + LittleEndian(archive, at + 30, 2) + LittleEndian(archive, at + 32, 2);
  }
  return mismatches;
}

TEST(ZipFile, RoundTripKeepsPathsAttributesAndChineseNames) {
  TTestTempFolder temp;
  const std::string model = temp.Write("src/ProjData.ZEB", ZipRandomBytes(5000));
  const std::string notes = temp.Write("src/记事本.txt", "项目备注\r\n");
  const std::string binary = std::string("\0\1\2zero bytes\0", 15);
  {
    TZipFile zip;
    zip.AddFile(model, "ProjData.ZEB");
    zip.AddFolderEntry("子目录", kFaDirectory | kFaHidden);
    zip.AddFile(notes, "子目录\\记事本.txt");  // '\' becomes '/'
    zip.AddBuffer("子目录/数据.bin", binary);
    EXPECT_THROW(zip.AddBuffer("projdata.zeb", "again"), EZipError);
    zip.SaveAs(temp / "Tower.KVT");
  }
  ASSERT_TRUE(IsZipFile(temp / "Tower.KVT"));

  TZipFile zip;
  zip.Open(temp / "Tower.KVT");
  ASSERT_EQ(zip.Count(), 4);
  const struct {
    const char* name;
    std::uint32_t attributes;
    bool folder;
  } expected[] = {
      {"ProjData.ZEB", kFaArchive, false},
      {"子目录/", kFaDirectory | kFaHidden, true},
      {"子目录/记事本.txt", kFaArchive, false},
      {"子目录/数据.bin", kFaArchive, false},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(zip.Entry(i).Name(), expected[i].name);
    EXPECT_EQ(zip.Entry(i).Attributes(), expected[i].attributes) << expected[i].name;
    EXPECT_EQ(zip.Entry(i).IsFolder(), expected[i].folder) << expected[i].name;
  }
  EXPECT_EQ(zip.Entry(0).Size(), 5000u);
  EXPECT_EQ(zip.IndexOf("projdata.zeb"), 0);
  EXPECT_EQ(zip.ReadEntry("子目录\\数据.bin"), binary);

  const std::string work = temp / "work/";
  zip.ExtractAll(work);
  EXPECT_EQ(TTestTempFolder::Read(work + "ProjData.ZEB"), TTestTempFolder::Read(model));
  EXPECT_EQ(TTestTempFolder::Read(work + "子目录/记事本.txt"), "项目备注\r\n");
  EXPECT_EQ(TTestTempFolder::Read(work + "子目录/数据.bin"), binary);
  EXPECT_EQ(CountFiles(work), 4u);

  // Saving an opened archive under a new name carries every entry over.
  zip.AddBuffer("extra.txt", "x");
  zip.SaveAs(temp / "Copy.KVT");
  TZipFile copy;
  copy.Open(temp / "Copy.KVT");
  EXPECT_EQ(copy.Count(), 5);
  EXPECT_EQ(copy.Entry(1).Attributes(), kFaDirectory | kFaHidden);
  EXPECT_EQ(copy.ReadEntry("ProjData.ZEB"), TTestTempFolder::Read(model));
}

TEST(ZipFile, IsZipFileTellsArchivesFromOtherFiles) {
  TTestTempFolder temp;
  TZipFile zip;
  zip.AddBuffer("a.txt", "hello");
  zip.SaveAs(temp / "good.zip");
  TZipFile empty;
  empty.SaveAs(temp / "empty-archive.zip");
  const std::string good = TTestTempFolder::Read(temp / "good.zip");
  temp.Write("truncated.zip", good.substr(0, good.size() / 2));
  temp.Write("empty.KVT", "");
  temp.Write("text.KVT", "<?xml version=\"1.0\"?><a/>");
  fs::create_directory(temp / "folder.zip");

  const struct {
    const char* name;
    bool zip;
  } cases[] = {{"good.zip", true},    {"empty-archive.zip", true}, {"truncated.zip", false},
               {"empty.KVT", false},  {"text.KVT", false},         {"folder.zip", false},
               {"missing.zip", false}};
  for (const auto& c : cases) EXPECT_EQ(IsZipFile(temp / c.name), c.zip) << c.name;

  TZipFile reopened;
  reopened.Open(temp / "empty-archive.zip");
  EXPECT_EQ(reopened.Count(), 0);
}

TEST(ZipFile, DamagedArchivesRaiseAndLeaveNoPartialFile) {
  TTestTempFolder temp;
  const std::string content = ZipRandomBytes(200000);  // incompressible: stored nearly as is
  {
    TZipFile zip;
    zip.AddBuffer("first.txt", "intact");
    zip.AddBuffer("big.bin", content);
    zip.SaveAs(temp / "good.zip");
  }
  std::string bytes = TTestTempFolder::Read(temp / "good.zip");
  temp.Write("truncated.zip", bytes.substr(0, bytes.size() - 30));
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0xFF);
  temp.Write("flipped.zip", bytes);

  TZipFile truncated;
  EXPECT_THROW(truncated.Open(temp / "truncated.zip"), EZipError);
  EXPECT_THROW(truncated.Open(temp / "missing.zip"), EZipError);

  TZipFile flipped;
  flipped.Open(temp / "flipped.zip");
  try {
    flipped.ExtractAll(temp / "out");
    FAIL() << "damaged data were extracted";
  } catch (const EZipError& e) {
    EXPECT_NE(std::string(e.what()).find("big.bin"), std::string::npos) << e.what();
  }
  // Neither big.bin nor a temporary of it, and the refused extraction took first.txt back.
  EXPECT_EQ(CountFiles(temp / "out"), 0u);
  EXPECT_THROW(flipped.ReadEntry("big.bin"), EZipError);
  EXPECT_EQ(flipped.ReadEntry("first.txt"), "intact");
}

// Sets the uncompressed size of every record of the named entry (local header and
// central directory) to size: an archive that lies about what it unpacks to.
void StateSize(std::string& bytes, const std::string& name, std::uint32_t size) {
  struct TRecord {
    const char* Signature;
    std::size_t SizeAt, NameLengthAt, NameAt;
  };
  for (const TRecord r : {TRecord{"PK\3\4", 22, 26, 30}, TRecord{"PK\1\2", 24, 28, 46}}) {
    for (std::size_t at = bytes.find(r.Signature); at != std::string::npos;
         at = bytes.find(r.Signature, at + 4)) {
      const auto length =
          static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at + r.NameLengthAt]));
      if (bytes.compare(at + r.NameAt, length, name) != 0 || length != name.size()) continue;
      std::memcpy(bytes.data() + at + r.SizeAt, &size, 4);
    }
  }
}

// Sets the CRC-32 of every record of the named entry (local header and central directory).
void StateCrc(std::string& bytes, const std::string& name, std::uint32_t crc) {
  for (const auto& [signature, crcAt, nameLengthAt, nameAt] :
       {std::tuple{"PK\3\4", 14, 26, 30}, std::tuple{"PK\1\2", 16, 28, 46}}) {
    for (std::size_t at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 4)) {
      const auto length =
          static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at + nameLengthAt]));
      if (length != name.size() || bytes.compare(at + nameAt, length, name) != 0) continue;
      std::memcpy(bytes.data() + at + crcAt, &crc, 4);
    }
  }
}

// Deflated members are read whole and inflated in one call: one that does not unpack to its
// stated size and CRC is refused as damaged, by every way of reading it, and leaves nothing.
TEST(ZipFile, DeflatedMembersNotMatchingTheirSizeOrCrcAreRefused) {
  TTestTempFolder temp;
  std::string rows;
  while (rows.size() < 200000) rows += "element rows " + std::to_string(rows.size()) + "\n";
  MakeRawArchive(temp / "good.zip", {{"rows.txt", rows}});
  {
    TZipFile good;
    good.Open(temp / "good.zip");
    ASSERT_LT(good.Entry(0).CompressedSize(), rows.size()) << "the member is to be deflated";
    EXPECT_TRUE(good.ReadEntry("rows.txt") == rows);
  }
  const std::string intact = TTestTempFolder::Read(temp / "good.zip");
  struct TCase {
    const char* Fault;
    std::function<void(std::string&)> Damage;
  };
  const TCase cases[] = {
      {"another CRC", [](std::string& bytes) { StateCrc(bytes, "rows.txt", 0x12345678); }},
      {"ends before its stated size",
       [&](std::string& bytes) {
         StateSize(bytes, "rows.txt", static_cast<std::uint32_t>(rows.size() + 1));
       }},
      {"runs past its stated size",
       [&](std::string& bytes) {
         StateSize(bytes, "rows.txt", static_cast<std::uint32_t>(rows.size() - 1));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fault);
    std::string bytes = intact;
    c.Damage(bytes);
    const std::string file = temp.Write(std::string("bad.zip"), bytes);
    TZipFile zip;
    zip.Open(file);
    try {
      zip.ReadEntry("rows.txt");
      ADD_FAILURE() << "read";
    } catch (const EZipError& e) {
      EXPECT_EQ(e.Fault(), EZipFault::Damaged) << e.what();
    }
    EXPECT_THROW(zip.ExtractAll(temp / "out/"), EZipError);
    EXPECT_FALSE(fs::exists(temp / "out/rows.txt"));
  }
}

// A zip bomb: entries that unpack to far more than the archive holds. Stated sizes beyond
// a ceiling are refused before anything is written; content running past its stated size
// is refused while unpacking; either way the target folder is left as it was.
TEST(ZipFile, UnpackingStaysWithinItsCeilings) {
  TTestTempFolder temp;
  const std::string zeros(3u << 20, '\0');
  MakeRawArchive(temp / "bomb.zip",
                 {{"a/small.txt", "fine"}, {"a/one.bin", zeros}, {"two.bin", zeros}}, ZIP_EM_NONE);
  struct TCase {
    std::uint64_t Entry, Total;
    const char* Expected;
  };
  const TCase cases[] = {
      {2u << 20, 64u << 20,
       "is refused: it unpacks to 3145728 bytes, more than the limit of 2097152 bytes for one "
       "entry"},
      {4u << 20, 5u << 20,
       "is refused: its entries unpack to more than the limit of 5242880 bytes"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    TZipFile zip;
    zip.SetLimits(c.Entry, c.Total);
    zip.Open(temp / "bomb.zip");
    try {
      zip.ExtractAll(temp / "out/");
      ADD_FAILURE() << "the bomb was unpacked";
    } catch (const EZipError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(temp / "out")) << "refused before anything was made";
    // Reading into memory has the same ceilings.
    if (c.Entry < zeros.size()) {
      EXPECT_THROW(zip.ReadEntry("a/one.bin"), EZipError);
    } else {
      EXPECT_EQ(zip.ReadEntry("a/one.bin").size(), zeros.size());
      EXPECT_THROW(zip.ReadEntry("two.bin"), EZipError);
    }
  }
  // One entry at a time, the total still counts what came before.
  TZipFile zip;
  zip.SetLimits(4u << 20, 5u << 20);
  zip.Open(temp / "bomb.zip");
  zip.Extract("a/one.bin", temp / "single/");
  EXPECT_THROW(zip.Extract("two.bin", temp / "single/"), EZipError);
  EXPECT_FALSE(fs::exists(temp / "single/two.bin"));

  // An entry that states 1000 bytes but holds 3 MiB.
  std::string lying = TTestTempFolder::Read(temp / "bomb.zip");
  StateSize(lying, "a/one.bin", 1000);
  temp.Write("lying.zip", lying);
  TZipFile liar;
  liar.Open(temp / "lying.zip");
  EXPECT_THROW(liar.ExtractAll(temp / "lied/"), EZipError);
  EXPECT_EQ(CountFiles(temp / "lied"), 0u);
  EXPECT_THROW(liar.ReadEntry("a/one.bin"), EZipError);
}

// Two entries that name one file: which one is meant would be a guess, so the archive is
// refused on opening, naming the entry. libzip will not write one name twice, so the
// exact duplicate is made by renaming a second entry in the bytes.
TEST(ZipFile, DuplicateEntryNamesAreRefused) {
  TTestTempFolder temp;
  struct TCase {
    const char* Why;
    std::vector<TRawEntry> Entries;
    const char* Named;
  };
  const TCase cases[] = {
      {"same bytes", {{"ProjData.ZEB", "first"}, {"ProjData.ZEX", "second"}}, "ProjData.ZEB"},
      {"other case", {{"ProjData.ZEB", "first"}, {"projdata.zeb", "second"}}, "projdata.zeb"},
      {"other separator", {{"图纸/一层.txt", "1"}, {"图纸\\一层.txt", "2"}}, "图纸/一层.txt"},
      {"folder and file", {{"Docs/", ""}, {"Docs", "file"}}, "Docs"},
      {"GBK and UTF-8", {{Utf8ToGbk("记事本.txt"), "gbk"}, {"记事本.txt", "utf8"}}, "记事本.txt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    const std::string path = temp / "dup.zip";
    MakeRawArchive(path, c.Entries);
    std::string bytes = TTestTempFolder::Read(path);
    for (std::size_t at = bytes.find("ProjData.ZEX"); at != std::string::npos;
         at = bytes.find("ProjData.ZEX", at))
      bytes[at + 11] = 'B';
    temp.Write("dup.zip", bytes);
    TZipFile zip;
    try {
      zip.Open(path);
      ADD_FAILURE() << "opened";
    } catch (const EZipError& e) {
      EXPECT_EQ(e.Fault(), EZipFault::Duplicate);
      EXPECT_EQ(e.EntryName(), c.Named);
      EXPECT_NE(std::string(e.what()).find("[" + std::string(c.Named) + "] more than once"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(zip.Count(), 0) << "a refused archive leaves nothing to extract";
  }
}

// Bombs under the ceilings: a run of zeros deflates about 1:1000, which no real entry
// reaches. Past the floor the ratio refuses the entry before anything is written; below
// it, and for data that does not shrink, unpacking goes on.
TEST(ZipFile, RatioBoundRefusesBombsBeforeAnythingIsWritten) {
  TTestTempFolder temp;
  const std::string zeros(8u << 20, '\0');
  const std::string noise = ZipRandomBytes(3u << 20);
  MakeRawArchive(temp / "bomb.zip", {{"small.txt", "fine"}, {"zeros.bin", zeros}});
  MakeRawArchive(temp / "noise.zip", {{"noise.bin", noise}});
  struct TCase {
    const char* Archive;
    std::uint64_t Ratio, Floor;
    bool Refused;
  };
  const TCase cases[] = {
      {"bomb.zip", 100, 1u << 20, true},
      {"bomb.zip", 100, 16u << 20, false},  // below the floor
      {"bomb.zip", TZipFile::kNoRatioBound, 0, false},
      {"noise.zip", 2, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Archive) + " ratio " + std::to_string(c.Ratio) + " floor " +
                 std::to_string(c.Floor));
    fs::remove_all(temp / "out");
    TZipFile zip;
    zip.SetRatioBound(c.Ratio, c.Floor);
    zip.Open(temp / c.Archive);
    if (!c.Refused) {
      zip.ExtractAll(temp / "out/");
      continue;
    }
    try {
      zip.ExtractAll(temp / "out/");
      ADD_FAILURE() << "the bomb was unpacked";
    } catch (const EZipError& e) {
      EXPECT_EQ(e.Fault(), EZipFault::Ratio);
      EXPECT_EQ(e.EntryName(), "zeros.bin");
      EXPECT_EQ(e.Size(), zeros.size());
      EXPECT_EQ(e.Bound(), zip.Entry(1).CompressedSize());
      EXPECT_LT(e.Bound(), zeros.size() / 500) << "zeros shrink about 1:1000";
    }
    EXPECT_FALSE(fs::exists(temp / "out"));
    EXPECT_THROW(zip.ReadEntry("zeros.bin"), EZipError);
    EXPECT_EQ(zip.ReadEntry("small.txt"), "fine");
  }
}

// The check sees the first bytes (all of a short entry, none of an empty one) before the
// rest is unpacked; what it refuses is not written, what it passes arrives whole. An entry
// that runs past its stated size is still refused with a check set.
TEST(ZipFile, EntryCheckSeesTheFirstBytesBeforeTheRest) {
  TTestTempFolder temp;
  const std::string big = "GOOD" + ZipRandomBytes(300000);
  MakeRawArchive(temp / "a.zip",
                 {{"empty.txt", ""}, {"short.txt", "abc"}, {"big.bin", big}, {"bad.bin", "BAD!"}});
  std::vector<std::pair<std::string, std::string>> seen;
  TZipFile zip;
  zip.SetEntryCheck([&](const TZipEntry& entry, std::string_view head) {
    seen.emplace_back(entry.Name(), std::string(head));
    if (head.substr(0, 3) == "BAD") throw EZipError("refused by the check");
  });
  zip.Open(temp / "a.zip");
  EXPECT_THROW(zip.ExtractAll(temp / "out/"), EZipError);
  EXPECT_EQ(CountFiles(temp / "out"), 0u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"empty.txt", ""},
      {"short.txt", "abc"},
      {"big.bin", big.substr(0, TZipFile::kEntryHeadSize)},
      {"bad.bin", "BAD!"}};
  EXPECT_EQ(seen, expected);
  zip.ExtractAll(temp / "some/", [](const TZipEntry& entry) { return entry.Name() != "bad.bin"; });
  EXPECT_EQ(TTestTempFolder::Read(temp / "some/big.bin"), big);
  EXPECT_EQ(TTestTempFolder::Read(temp / "some/short.txt"), "abc");
  EXPECT_FALSE(fs::exists(temp / "some/bad.bin"));

  std::string lying = TTestTempFolder::Read(temp / "a.zip");
  StateSize(lying, "big.bin", 10);
  temp.Write("lying.zip", lying);
  TZipFile liar;
  liar.SetEntryCheck([](const TZipEntry&, std::string_view) {});
  liar.Open(temp / "lying.zip");
  EXPECT_THROW(liar.ReadEntry("big.bin"), EZipError);
}

// What the entries state they unpack to must fit in the target's free space before
// anything is written. The sizes here are stated only: the check comes before the lie
// could show.
TEST(ZipFile, FreeSpaceIsCheckedBeforeExtracting) {
  TTestTempFolder temp;
  struct statvfs info {};
  ASSERT_EQ(::statvfs(temp.Path().c_str(), &info), 0);
  const std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
  constexpr std::uint32_t kStated = 3u << 30;
  std::vector<TRawEntry> entries;
  for (std::uint64_t i = 0; i <= free / kStated + 1; ++i)
    entries.push_back({"part" + std::to_string(i) + ".bin", "x"});
  MakeRawArchive(temp / "huge.zip", entries);
  std::string bytes = TTestTempFolder::Read(temp / "huge.zip");
  for (const auto& entry : entries) StateSize(bytes, entry.Name, kStated);
  temp.Write("huge.zip", bytes);

  TZipFile zip;
  zip.SetLimits(UINT64_MAX, UINT64_MAX);
  zip.Open(temp / "huge.zip");
  try {
    zip.ExtractAll(temp / "out/");
    ADD_FAILURE() << "extracted";
  } catch (const EZipError& e) {
    EXPECT_EQ(e.Fault(), EZipFault::NoSpace);
    EXPECT_EQ(e.Size(), std::uint64_t{kStated} * entries.size());
    EXPECT_GT(e.Size(), e.Bound());
  }
  EXPECT_EQ(CountFiles(temp / "out"), 0u);
}

TEST(ZipFile, HostileEntryNamesAreRefusedAndNothingIsWritten) {
  TTestTempFolder temp;
  const char* hostile[] = {"../evil", "/abs", "a/../../x", "..\\x", "C:\\x", "c:x", "sub/..", ""};
  for (const char* name : hostile) {
    const std::string archive = temp / "hostile.zip";
    MakeRawArchive(archive, {{"good.txt", "fine"}, {name, "payload"}});
    const std::string target = temp / "target/deep/";
    fs::create_directories(target);

    TZipFile zip;
    zip.Open(archive);
    try {
      zip.ExtractAll(target);
      ADD_FAILURE() << "extracted " << name;
    } catch (const EZipError& e) {
      EXPECT_NE(std::string(e.what()).find("[" + NormalizePath(name) + "]"), std::string::npos)
          << e.what();
    }
    EXPECT_THROW(zip.Extract(name, target), EZipError) << name;
    EXPECT_EQ(CountFiles(temp / "target"), 1u) << name;  // only the empty "deep" folder
    EXPECT_EQ(CountFiles(temp.Path()), 3u) << name;      // hostile.zip, target, target/deep
    fs::remove_all(temp / "target");
  }
  EXPECT_THROW(TZipFile().AddBuffer("../up", "x"), EZipError);
}

TEST(ZipFile, ExtractionDoesNotPassThroughSymbolicLinks) {
  TTestTempFolder temp;
  MakeRawArchive(temp / "a.zip", {{"sub/file.txt", "payload"}, {"link.txt", "replaced"}});
  fs::create_directories(temp / "outside");
  fs::create_directories(temp / "target");
  fs::create_directory_symlink(temp / "outside", temp / "target/sub");
  temp.Write("outside.txt", "keep");
  fs::create_symlink(temp / "outside.txt", temp / "target/link.txt");

  TZipFile zip;
  zip.Open(temp / "a.zip");
  EXPECT_THROW(zip.ExtractAll(temp / "target"), EZipError);
  EXPECT_TRUE(fs::is_empty(temp / "outside"));
  // A link at a file's own name is replaced, never written through.
  zip.Extract("link.txt", temp / "target");
  EXPECT_EQ(TTestTempFolder::Read(temp / "outside.txt"), "keep");
  EXPECT_EQ(TTestTempFolder::Read(temp / "target/link.txt"), "replaced");
  EXPECT_FALSE(fs::is_symlink(temp / "target/link.txt"));
}

TEST(ZipFile, PasswordProtectedEntries) {
  TTestTempFolder temp;
  const std::string password = "!7qmR*KtWp";
  const std::string rules = ZipRandomBytes(3000) + "规则库";
  {
    TZipFile zip(password);
    zip.AddBuffer("123.zeb", rules);
    zip.SaveAs(temp / "CalcRules.cr");
  }
  // An archive made elsewhere with the traditional PKWARE scheme.
  MakeRawArchive(temp / "legacy.cr", {{"456.zeb", rules}}, ZIP_EM_TRAD_PKWARE, password.c_str());

  for (const char* name : {"CalcRules.cr", "legacy.cr"}) {
    TZipFile zip(password);
    zip.Open(temp / name);
    ASSERT_EQ(zip.Count(), 1) << name;
    EXPECT_TRUE(zip.Entry(0).Encrypted()) << name;
    const std::string folder = temp / "MXTCalcRule";
    zip.Extract(zip.Entry(0).Name(), folder);
    EXPECT_EQ(TTestTempFolder::Read(folder + "/" + zip.Entry(0).Name()), rules) << name;

    for (const std::string& wrong : {std::string(), std::string("wrong password")}) {
      TZipFile locked(wrong);
      locked.Open(temp / name);
      EXPECT_THROW(locked.ReadEntry(locked.Entry(0).Name()), EZipError)
          << name << " with '" << wrong << "'";
    }
  }
  EXPECT_FALSE(TTestTempFolder::Read(temp / "CalcRules.cr").find("规则库") != std::string::npos);
}

TEST(ZipFile, FailedSaveKeepsTheOldArchive) {
  TTestTempFolder temp;
  {
    TZipFile zip;
    zip.AddBuffer("old.txt", "old");
    zip.SaveAs(temp / "Tower.KVT");
  }
  const std::string before = TTestTempFolder::Read(temp / "Tower.KVT");
  const std::string source = temp.Write("member.txt", "member");
  TZipFile zip;
  zip.AddBuffer("new.txt", "new");
  zip.AddFile(source, "member.txt");
  fs::remove(source);  // vanishes between adding and saving
  EXPECT_THROW(zip.SaveAs(temp / "Tower.KVT"), EZipError);
  EXPECT_EQ(TTestTempFolder::Read(temp / "Tower.KVT"), before);
  EXPECT_EQ(CountFiles(temp.Path()), 1u);  // no temporary left beside it
  EXPECT_THROW(zip.AddFile(temp / "missing.txt", "m.txt"), EZipError);
}

// Members are deflated piece by piece (several MiB on threads) into one deflate stream:
// the archive must read back through our reader and through the standard unzip tool, with
// or without a password (the tool reads no AES entries), whatever the content does at the pieces'
// edges.
TEST(ZipFile, LargeMembersDeflatedInPiecesReadBackEverywhere) {
  constexpr std::size_t kMiB = 1 << 20;
  // Text whose repeats run across the 1 MiB cuts, so matches reach back over them.
  std::string text;
  for (int i = 0; text.size() < 9 * kMiB + 123; ++i)
    text +=
        "row " + std::to_string(i % 977) + " 清单 quantity " + std::to_string(i * 7 % 131) + "\n";
  text.resize(9 * kMiB + 123);
  std::string mixed = ZipRandomBytes(6 * kMiB);
  std::memset(mixed.data() + kMiB - 5000, 0, 3 * kMiB);  // zeros over two cuts
  const std::vector<std::pair<std::string, std::string>> members = {
      {"text.bin", text},
      {"mixed.bin", mixed},
      {"whole.bin", std::string(4 * kMiB, 'x')},     // ends exactly at a cut
      {"random.bin", ZipRandomBytes(4 * kMiB + 1)},  // does not compress
      {"small.txt", "one piece"},
      {"one.txt", "x"},
      {"empty.txt", ""},
  };
  for (const std::string password : {"", "pW#9"}) {
    SCOPED_TRACE("password '" + password + "'");
    TTestTempFolder temp;
    {
      TZipFile zip(password);
      for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& [name, bytes] = members[i];
        // Half from files on disk, half from memory.
        if (i % 2 == 0)
          zip.AddFile(temp.Write("src_" + name, bytes), name);
        else
          zip.AddBuffer(name, bytes);
      }
      zip.SaveAs(temp / "Big.KVT");
    }
    // The sources written from memory and the archive: nothing the save wrote aside is left.
    EXPECT_EQ(CountFiles(temp.Path()), (members.size() + 1) / 2 + 1);
    TZipFile zip(password);
    zip.Open(temp / "Big.KVT");
    ASSERT_EQ(zip.Count(), static_cast<int>(members.size()));
    for (const auto& [name, bytes] : members) {
      const std::string back = zip.ReadEntry(name);
      EXPECT_TRUE(back == bytes) << name << ": " << back.size() << " bytes back of "
                                 << bytes.size();
    }
    EXPECT_LT(zip.Entry(zip.IndexOf("text.bin")).CompressedSize(), text.size() / 4);
    EXPECT_EQ(LocalHeaderMismatches(TTestTempFolder::Read(temp / "Big.KVT")), "");
    // The standard tool reads no AES entries: it checks the archive without a password.
    if (!password.empty() || std::system("command -v unzip >/dev/null 2>&1") != 0) continue;
    const std::string test = "unzip -tqq '" + std::string(temp / "Big.KVT") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(test.c_str()), 0) << test;
  }
}

// A save whose archive cannot be written whole (here the file size limit stops it inside a
// large member, while that member is still being deflated) fails, keeps the old archive and
// leaves no temporary behind, with or without a password.
TEST(ZipFile, SaveStoppedInsideALargeMemberKeepsTheOldArchive) {
  constexpr std::size_t kMiB = 1 << 20;
  // Does not compress: the archive passes the limit some pieces into the member.
  const std::string large = ZipRandomBytes(24 * kMiB + 77);
  for (const std::string password : {"", "pW#9"}) {
    SCOPED_TRACE("password '" + password + "'");
    TTestTempFolder temp;
    {
      TZipFile zip;
      zip.AddBuffer("old.txt", "old");
      zip.SaveAs(temp / "Tower.KVT");
    }
    const std::string before = TTestTempFolder::Read(temp / "Tower.KVT");
    TZipFile zip(password);
    zip.AddBuffer("first.txt", "first");
    zip.AddBuffer("large.bin", large);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = 3 * kMiB;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    bool failed = false;
    try {
      zip.SaveAs(temp / "Tower.KVT");
    } catch (const EZipError&) {
      failed = true;
    }
    std::signal(SIGXFSZ, signal);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(TTestTempFolder::Read(temp / "Tower.KVT"), before);
    EXPECT_EQ(CountFiles(temp.Path()), 1u);
    // The same entries save once the archive fits.
    zip.SaveAs(temp / "Tower.KVT");
    TZipFile back(password);
    back.Open(temp / "Tower.KVT");
    EXPECT_TRUE(back.ReadEntry("large.bin") == large);
  }
}

// Members that are zip archives themselves (a side's takeoff file kept in a comparison) are
// stored as they are, small or large, from disk or from memory; other members are still
// deflated, and everything reads back whole.
TEST(ZipFile, MembersThatAreArchivesAreStoredNotDeflatedAgain) {
  constexpr std::size_t kMiB = 1 << 20;
  // Compressible bytes behind a local file header: only the first four bytes tell.
  auto archiveLike = [](std::size_t size) {
    std::string bytes("PK\x03\x04", 4);
    while (bytes.size() < size) bytes += "takeoff rows ";
    bytes.resize(size);
    return bytes;
  };
  struct TCase {
    std::string Name, Bytes;
    bool FromFile;
    zip_uint16_t Method;
  };
  const std::vector<TCase> cases = {
      {"BackUpProjectA.MXT9", archiveLike(5 * kMiB), true, ZIP_CM_STORE},
      {"BackUpProjectB.MXT9", archiveLike(5 * kMiB), false, ZIP_CM_STORE},
      {"small.MXT9", archiveLike(300), true, ZIP_CM_STORE},
      {"near.bin", "PK\x03\x05" + archiveLike(300), false, ZIP_CM_DEFLATE},
      {"rows.txt", archiveLike(5 * kMiB).substr(4), true, ZIP_CM_DEFLATE},
  };
  TTestTempFolder temp;
  {
    TZipFile zip;
    for (const auto& c : cases) {
      if (c.FromFile)
        zip.AddFile(temp.Write("src_" + c.Name, c.Bytes), c.Name);
      else
        zip.AddBuffer(c.Name, c.Bytes);
    }
    zip.SaveAs(temp / "S.KVT");
  }
  int code = 0;
  zip_t* archive = zip_open((temp / "S.KVT").c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(archive, nullptr) << code;
  TZipFile zip;
  zip.Open(temp / "S.KVT");
  for (const auto& c : cases) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat(archive, c.Name.c_str(), 0, &st), 0) << c.Name;
    EXPECT_EQ(st.comp_method, c.Method) << c.Name;
    EXPECT_TRUE(zip.ReadEntry(c.Name) == c.Bytes) << c.Name;
  }
  zip_discard(archive);
}

// A save over a large archive gives the new one its name at once and leaves nothing else in
// the folder once the old one is gone, which happens after the save returned; a reader that
// had the old one open still reads it whole.
TEST(ZipFile, SaveOverALargeArchiveLeavesOnlyTheNewOne) {
  constexpr std::size_t kMiB = 1 << 20;
  // Stored as it is (it begins as an archive does), so the archive is as large.
  const auto member = [](char fill) {
    return std::string("PK\x03\x04", 4) + std::string(17 * kMiB, fill);
  };
  TTestTempFolder temp;
  const std::string path = temp / "Tower.KVT";
  {
    TZipFile zip;
    zip.AddBuffer("store.bin", member('a'));
    zip.SaveAs(path);
  }
  const std::string before = TTestTempFolder::Read(path);
  const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  for (const char fill : {'b', 'c'}) {
    TZipFile zip;
    zip.AddBuffer("store.bin", member(fill));
    zip.SaveAs(path);
    TZipFile back;
    back.Open(path);
    EXPECT_TRUE(back.ReadEntry("store.bin") == member(fill));
  }
  std::string old(before.size(), '\0');
  EXPECT_EQ(::pread(held, old.data(), old.size(), 0), static_cast<ssize_t>(old.size()));
  ::close(held);
  EXPECT_TRUE(old == before);
  for (int wait = 0; wait < 500 && CountFiles(temp.Path()) > 1; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(CountFiles(temp.Path()), 1u);
}

TEST(ZipFile, ReadsGbkNamesOfWindowsArchives) {
  TTestTempFolder temp;
  MakeRawArchive(temp / "win.zip", {{Utf8ToGbk("记事本.txt"), "x"}, {"plain.txt", "y"}});
  TZipFile zip;
  zip.Open(temp / "win.zip");
  EXPECT_EQ(zip.Entry(0).Name(), "记事本.txt");
  EXPECT_EQ(zip.ReadEntry("记事本.txt"), "x");
}


// Entries unpacked into memory hold what a file would, are checked as a file is (stated size,
// CRC, the entry check), take no room on disk, and a damaged one refuses the whole unpacking,
// on one thread or several, with nothing left written.
TEST(ZipFile, EntriesUnpackedIntoMemoryAreCheckedAsFilesAre) {
  constexpr std::size_t kMiB = 1 << 20;
  std::string rows;
  while (rows.size() < 300000) rows += "quantity rows " + std::to_string(rows.size()) + "\n";
  const std::string stored = ZipRandomBytes(9 * kMiB);
  const auto toMemoryAll = [](const TZipEntry&) { return true; };
  // Small archives unpack one entry after another, large ones side by side.
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "side by side" : "one after the other");
    TTestTempFolder temp;
    std::vector<TRawEntry> entries = {{"model.bin", "the model"}, {"a.qty", rows}};
    if (large) {
      entries.push_back({"b.qty", stored});
      entries.push_back({"c.qty", stored.substr(kMiB)});
    }
    entries.push_back({"empty.qty", ""});
    {
      // Random bytes stored as they are, the rest deflated.
      int code = 0;
      zip_t* archive = zip_open((temp / "good.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
      ASSERT_NE(archive, nullptr);
      for (const auto& entry : entries) {
        zip_source_t* source =
            zip_source_buffer(archive, entry.Content.data(), entry.Content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.Name.c_str(), source, 0);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        const bool store = entry.Name == "b.qty" || entry.Name == "c.qty";
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
      }
      ASSERT_EQ(zip_close(archive), 0);
    }
    const auto toMemory = [](const TZipEntry& entry) { return entry.Name().ends_with(".qty"); };
    {
      TZipFile zip;
      zip.Open(temp / "good.zip");
      const TZipFile::TEntryImages images = zip.ExtractAll(temp / "out/", {}, toMemory);
      // An entry of no bytes stays a file.
      ASSERT_EQ(images.size(), entries.size() - 2);
      for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].Name, entries[i + 1].Name);
        const TMemoryImage& image = *images[i].Image;
        EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(image.Data()), image.Size()) ==
                    entries[i + 1].Content)
            << images[i].Name;
      }
      EXPECT_EQ(CountFiles(temp / "out"), 2u);
      EXPECT_EQ(TTestTempFolder::Read(temp / "out/model.bin"), "the model");
      EXPECT_TRUE(fs::exists(temp / "out/empty.qty"));
    }
    const std::string intact = TTestTempFolder::Read(temp / "good.zip");
    struct TCase {
      const char* Fault;
      const char* Entry;
      std::function<void(std::string&)> Damage;
    };
    std::vector<TCase> cases = {
        {"another CRC", "a.qty", [](std::string& bytes) { StateCrc(bytes, "a.qty", 0x1234567); }},
        {"ends before its stated size", "a.qty",
         [&](std::string& bytes) {
           StateSize(bytes, "a.qty", static_cast<std::uint32_t>(rows.size() + 1));
         }},
        {"runs past its stated size", "a.qty",
         [&](std::string& bytes) {
           StateSize(bytes, "a.qty", static_cast<std::uint32_t>(rows.size() - 1));
         }},
    };
    if (large) {
      cases.push_back({"stored, ends before its stated size", "b.qty", [&](std::string& bytes) {
                         StateSize(bytes, "b.qty", static_cast<std::uint32_t>(stored.size() + 1));
                       }});
      cases.push_back({"a stored byte flipped", "c.qty", [&](std::string& bytes) {
                         const std::size_t at = bytes.rfind(stored.substr(5 * kMiB, 64));
                         bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
                       }});
    }
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Fault);
      std::string bytes = intact;
      c.Damage(bytes);
      TZipFile zip;
      zip.Open(temp.Write("bad.zip", bytes));
      try {
        zip.ExtractAll(temp / "refused/", {}, toMemory);
        ADD_FAILURE() << "a damaged entry was unpacked";
      } catch (const EZipError& e) {
        EXPECT_EQ(e.Fault(), EZipFault::Damaged) << e.what();
        EXPECT_EQ(e.EntryName(), c.Entry) << e.what();
      }
      EXPECT_EQ(CountFiles(temp / "refused"), 0u);
    }
    // The entry check sees the first bytes of an entry unpacked into memory too.
    TZipFile checked;
    checked.Open(temp / "good.zip");
    checked.SetEntryCheck([](const TZipEntry& entry, std::string_view head) {
      if (entry.Name() == "a.qty" && head.starts_with("quantity rows"))
        throw EZipError("refused by its head", EZipFault::Damaged, entry.Name());
    });
    EXPECT_THROW(checked.ExtractAll(temp / "checked/", {}, toMemory), EZipError);
    EXPECT_EQ(CountFiles(temp / "checked"), 0u);
  }
  // A large entry's first bytes are shown to the check (and refused) before it is inflated.
  TTestTempFolder temp;
  MakeRawArchive(temp / "big.zip", {{"big.qty", std::string(40 * kMiB, '\0')}});
  TZipFile big;
  big.Open(temp / "big.zip");
  std::string seen;
  big.SetEntryCheck([&](const TZipEntry& entry, std::string_view head) {
    seen = head;
    throw EZipError("refused by its head", EZipFault::Damaged, entry.Name());
  });
  EXPECT_THROW(big.ExtractAll(temp / "out/", {}, toMemoryAll), EZipError);
  EXPECT_EQ(seen, std::string(TZipFile::kEntryHeadSize, '\0'));
}

}  // namespace
}  // namespace base

namespace base {
namespace {

// Archives of several large entries unpack on threads, each with its own handle: every entry
// comes back whole, with or without a password; a damaged one is refused by its name (the
// first in entry order when two are) and the refused extraction leaves nothing behind.
TEST(ZipFile, LargeArchivesExtractSideBySideAsOneAfterTheOther) {
  constexpr std::size_t kMiB = 1 << 20;
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 5; ++i) {
    std::string bytes = ZipRandomBytes(5 * kMiB + static_cast<std::size_t>(i));
    // ZipRandomBytes repeats its seed: each part's bytes are turned differently.
    for (char& c : bytes) c = static_cast<char>(c ^ (i * 29));
    members.emplace_back("part_" + std::to_string(i) + ".bin", std::move(bytes));
  }
  members.emplace_back("small.txt", "beside the large ones");
  for (const std::string password : {"", "pW#9"}) {
    SCOPED_TRACE("password '" + password + "'");
    TTestTempFolder temp;
    {
      TZipFile zip(password);
      for (const auto& [name, bytes] : members) zip.AddBuffer(name, bytes);
      zip.SaveAs(temp / "Big.MXT9");
    }
    TZipFile zip(password);
    zip.Open(temp / "Big.MXT9");
    zip.ExtractAll(temp / "out/");
    EXPECT_EQ(CountFiles(temp / "out"), members.size());
    for (const auto& [name, bytes] : members)
      EXPECT_TRUE(TTestTempFolder::Read(temp / ("out/" + name)) == bytes) << name;
    if (!password.empty()) continue;

    // Random bytes are stored as they are: a byte flipped in the middle of parts 1 and 3.
    std::string archive = TTestTempFolder::Read(temp / "Big.MXT9");
    for (int part : {3, 1}) {
      const std::string& bytes = members[static_cast<std::size_t>(part)].second;
      const std::size_t at = archive.find(bytes.substr(bytes.size() / 2, 64));
      ASSERT_NE(at, std::string::npos) << part;
      archive[at] = static_cast<char>(archive[at] ^ 0xFF);
      temp.Write("Damaged.MXT9", archive);
      TZipFile damaged;
      damaged.Open(temp / "Damaged.MXT9");
      try {
        damaged.ExtractAll(temp / "refused/");
        FAIL() << "a damaged entry was extracted";
      } catch (const EZipError& e) {
        const std::string named = "part_" + std::to_string(part) + ".bin";
        EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
      }
      EXPECT_EQ(CountFiles(temp / "refused"), 0u);
    }
  }
}

}  // namespace
}  // namespace base
