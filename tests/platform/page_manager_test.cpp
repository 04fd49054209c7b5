/*
 * Exercises the paged block store from single pages up to damaged files and failing writes. Pages
 * are addressed by ids that stay fixed while their place in the file may change: index pages list
 * map pages, and map pages translate ids into offsets. Tests mark pages with a number through
 * WriteTag and look for it with ReadTag after frees, reopens, cache drops and failures. Destroying
 * a TPageManager closes its file, so inner scopes decide when bytes are final. Further tests cover
 * copies held in a file's view and the read-write lock.
 */
#include "platform/page_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/stream.h"
#include "platform/block_store_test_file.h"

namespace zeb {
namespace {

using test::TFailKind;
using test::TTestFile;

// Ids are this base plus the index page shifted left by 19, the slot by 10 and the entry within
// the map page. Entry 679 of slot 1 on index page 0 is kIdBase + 1024 + 679; entry number 1023 is
// the map page itself.
constexpr std::int32_t kIdBase = 8388608;

// No bounds are checked, so four bytes must exist from offset on.
std::int32_t I32At(const std::string& bytes, std::size_t offset) {
  return detail::GetI32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
}

// Low byte first, independent of the machine: 12 is appended as 0C 00 00 00.
void AppendI32(std::string& s, std::int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An index page as a new file holds it: nothing in use, order 0..408, empty slots.
std::string FreshIndexPage() {
  // A four-byte count and 409 two-byte order numbers take 822 bytes. The slots of 8 bytes begin at
  // 824 and fill the page exactly: 824 + 409 * 8 = 4096. The final resize supplies the gap and the
  // empty slots as zeros.
  std::string page;
  AppendI32(page, 0);
  for (int s = 0; s < 409; ++s) {
    page.push_back(static_cast<char>(s & 0xFF));
    page.push_back(static_cast<char>(s >> 8));
  }
  page.resize(4096, '\0');
  return page;
}

// The tag sits right behind the 16-byte page header of type, id and two links, so writing it
// leaves the chain alone. Modified has to be called while the page is held, as it is what marks
// the change for writing; the guard lets the page go on return.
void WriteTag(TPageManager& pm, std::int32_t id, std::int32_t tag) {
  TPageGuard page(pm, id);
  detail::PutI32(page.Buffer() + 16, tag);
  page->Modified();
}

std::int32_t ReadTag(TPageManager& pm, std::int32_t id) {
  TPageGuard page(pm, id);
  return detail::GetI32(page.Buffer() + 16);
}

// Turns the outcome into a text that can be compared directly. A call that succeeds gives "(no
// error)", which then shows up in the mismatch; exceptions of other types pass through.
template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const EBlockStoreException& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(PageManagerTest, NewFileIsHeaderGlobalAreaAndTwoIndexPagesThenOneMiBAfterClose) {
  TTestFile file;
  {
    TPageManager pm(file, 12, true);
    // While open, the file is no longer than its content: a 20-byte header, 12 bytes of global
    // data and two index pages of 4096 make 8224. Closing rounds it up to 1 MiB, the reserved size
    // named in the header.
    EXPECT_EQ(file.Size(), 8224);
    EXPECT_EQ(pm.PageCount(), 0);
  }
  std::string expected = "HQB00001";
  AppendI32(expected, 12);
  AppendI32(expected, 8224);
  AppendI32(expected, 1048576);
  expected.append(12, '\0');
  expected += FreshIndexPage() + FreshIndexPage();
  expected.resize(1048576, '\0');
  EXPECT_EQ(file.Bytes(), expected);
  EXPECT_EQ(TPageManager::ReadGlobalDataSize(file), 12);
}

TEST(PageManagerTest, FirstPageAndItsMapPageHaveTheExpectedIdsAndBytes) {
  TTestFile file;
  {
    TPageManager pm(file, 12, true);
    const std::int32_t id = pm.AllocPage(TPageType::Block, 0, 0);
    // The free entries of a map page form a stack, 0 at the bottom and 679 on top, and allocation
    // takes the top one. The map page is created first at 8224, so the ordinary page lands 4096
    // bytes later.
    EXPECT_EQ(id, kIdBase + 679);
    EXPECT_EQ(pm.PageOffset(id), 8224 + 4096);
    WriteTag(pm, id, 0x01020304);
  }
  std::string expected = "HQB00001";
  AppendI32(expected, 12);
  AppendI32(expected, 8224 + 8192);
  AppendI32(expected, 1048576);
  expected.append(12, '\0');
  std::string index0 = FreshIndexPage();
  index0[0] = 1;                                                     // one map page in use
  // 8224 is 0x2020, stored as 20 20 00 00. The explicit length 8 is required because the literal
  // contains zero bytes, at which the string would otherwise end.
  index0.replace(824, 8, std::string("\x01\0\0\0\x20\x20\0\0", 8));  // slot 0: 1 used, at 8224
  expected += index0 + FreshIndexPage();
  std::string map;  // map page: header, stack 0..679, entry 679 -> 12320
  AppendI32(map, 5);
  AppendI32(map, kIdBase + 1023);
  AppendI32(map, 0);
  AppendI32(map, 0);
  // Taking entry 679 leaves its number in the stack area; the used count in the index slot tells
  // how much of the stack is still free. Header, stack and entries fill the page: 16 + 680 * 2 +
  // 680 * 4 = 4096, so entry 679 is its last four bytes.
  for (int e = 0; e < 680; ++e) {
    map.push_back(static_cast<char>(e & 0xFF));
    map.push_back(static_cast<char>(e >> 8));
  }
  map.append(4 * 679, '\0');
  AppendI32(map, 12320);
  ASSERT_EQ(map.size(), 4096u);
  std::string page;
  AppendI32(page, 3);
  AppendI32(page, kIdBase + 679);
  AppendI32(page, 0);
  AppendI32(page, 0);
  AppendI32(page, 0x01020304);
  page.resize(4096, '\0');
  expected += map + page;
  expected.resize(1048576, '\0');
  EXPECT_EQ(file.Bytes(), expected);
}

// AllocPage takes the id before and the id after the new page, with 0 for an open end, and updates
// both neighbours. Inserting w between x and y and freeing it again must give back the links x and
// y had before.
TEST(PageManagerTest, AllocAndFreeKeepTheChainLinked) {
  TTestFile file;
  TPageManager pm(file, 0, true);
  const std::int32_t x = pm.AllocPage(TPageType::BPTreeNode, 0, 0);
  const std::int32_t y = pm.AllocPage(TPageType::BPTreeNode, x, 0);
  const std::int32_t w = pm.AllocPage(TPageType::BPTreeNode, x, y);
  // Returns copies of the links and releases the page on return, so that no page is still held
  // when FreePage runs below.
  auto links = [&](std::int32_t id) {
    TPageGuard p(pm, id);
    return std::pair(p->PrevPage(), p->NextPage());
  };
  EXPECT_EQ(links(x), std::pair(0, w));
  EXPECT_EQ(links(w), std::pair(x, y));
  EXPECT_EQ(links(y), std::pair(w, 0));
  pm.FreePage(w);
  EXPECT_EQ(links(x), std::pair(0, y));
  EXPECT_EQ(links(y), std::pair(x, 0));
  // The freed w is named as the neighbour. It has to be rejected before a page is taken, which the
  // count below confirms: x, y and their map page.
  EXPECT_EQ(MessageOf([&] { pm.AllocPage(TPageType::Block, w, 0); }), kMsgPageNotFound);
  EXPECT_EQ(pm.PageCount(), 3);  // nothing was allocated by the failed call
}

// The file is kept without gaps. The order is map page, a, b, c, so freeing a moves c to a's
// offset and the map entry of c follows. The count falls from 4 to 3 and then to 2, because map
// pages are counted as well.
TEST(PageManagerTest, FreeingMovesTheLastPageIntoTheHoleAndKeepsItsId) {
  TTestFile file;
  TPageManager pm(file, 0, true);
  const std::int32_t a = pm.AllocPage(TPageType::Block, 0, 0);
  const std::int32_t b = pm.AllocPage(TPageType::Block, 0, 0);
  const std::int32_t c = pm.AllocPage(TPageType::Block, 0, 0);
  WriteTag(pm, b, 2);
  WriteTag(pm, c, 3);
  const std::int64_t offA = pm.PageOffset(a);
  const std::int64_t offB = pm.PageOffset(b);
  pm.FreePage(a);
  // An id that no longer names a page has the offset 0, which ReadState further down uses to tell
  // live ids from freed ones.
  EXPECT_EQ(pm.PageOffset(a), 0);
  EXPECT_EQ(pm.PageOffset(c), offA);
  EXPECT_EQ(ReadTag(pm, c), 3);
  EXPECT_EQ(pm.PageCount(), 3);
  pm.FreePage(b);  // now the last page: nothing moves
  EXPECT_EQ(pm.PageOffset(c), offA);
  EXPECT_EQ(pm.PageCount(), 2);
  EXPECT_NE(offB, offA);
  EXPECT_EQ(MessageOf([&] { pm.LockPage(a); }), kMsgPageNotFound);
}

TEST(PageManagerTest, MovedMapPageStaysReachableAndIsFreedWithItsLastEntry) {
  TTestFile file;
  std::vector<std::int32_t> ids;
  {
    TPageManager pm(file, 0, true);
    // One map page has 680 entries, so the 681st allocation opens a second map page. In the file
    // that page stands just before ids[680], which sets up the two moves below.
    for (int i = 0; i < 681; ++i) {
      ids.push_back(pm.AllocPage(TPageType::Block, 0, 0));
      WriteTag(pm, ids.back(), i);
    }
    EXPECT_EQ(ids[680], kIdBase + (1 << 10) + 679);  // slot 1 of index page 0
  }
  // Reopened, so that the map pages are clean when the moves change them.
  std::int64_t offsetOf6 = 0;
  {
    TPageManager pm(file, 0, false);
    const std::int64_t offsetOf5 = pm.PageOffset(ids[5]);
    offsetOf6 = pm.PageOffset(ids[6]);
    pm.FreePage(ids[5]);  // the last page (ids[680]) moves here; the map page is now last
    EXPECT_EQ(pm.PageOffset(ids[680]), offsetOf5);
    pm.FreePage(ids[6]);  // now the map page itself moves
    EXPECT_EQ(ReadTag(pm, ids[680]), 680);
  }
  // Without global data index page 0 begins at 20. Slot 1 is 8 bytes after slot 0, and its second
  // half is the offset of the map page, which must now be the place ids[6] had.
  EXPECT_EQ(I32At(file.Bytes(), 20 + 824 + 8 + 4), offsetOf6);  // slot 1's map page offset
  {
    TPageManager pm(file, 0, false);
    for (int i = 0; i < 681; ++i) {
      if (i == 5 || i == 6) continue;
      ASSERT_EQ(ReadTag(pm, ids[i]), i);
    }
    // The last entry of slot 1 goes, and its map page with it. Of 681 pages three have been freed,
    // which leaves 678 and the one remaining map page.
    pm.FreePage(ids[680]);
    EXPECT_EQ(pm.PageCount(), 1 + 678);
  }
  const std::string bytes = file.Bytes();
  EXPECT_EQ(I32At(bytes, 20), 1);                // one map page in use again
  EXPECT_EQ(I32At(bytes, 20 + 824 + 8), 0);      // slot 1: no entries
  EXPECT_EQ(I32At(bytes, 20 + 824 + 8 + 4), 0);  // and no map page
  EXPECT_EQ(I32At(bytes, 20 + 4) & 0xFFFF, 0);   // order: slot 0 first ...
  EXPECT_EQ(I32At(bytes, 20 + 4) >> 16, 1);      // ... slot 1 first of the free ones
  EXPECT_EQ(bytes.size(), 3u * 1048576);         // 679 pages need 3 MiB
  TPageManager pm(file, 0, false);               // and the map is whole
}

TEST(PageManagerTest, BadArgumentsRaiseTheirMessages) {
  TTestFile file;
  TPageManager pm(file, 16, true);
  const std::int32_t id = pm.AllocPage(TPageType::Block, 0, 0);
  char buffer[16] = {};
  // The calls cover id 0, an unused entry, an index page beyond the two that exist and a map
  // page's own id. With 16 bytes of global data, offset 12 and length 8 would end at 20. The
  // 17-byte write exceeds buffer too, so its range must be checked before bytes are copied.
  const std::vector<std::pair<std::function<void()>, const char*>> cases = {
      {[&] { pm.LockPage(0); }, kMsgPageNotFound},
      {[&] { pm.LockPage(id - 1); }, kMsgPageNotFound},
      {[&] { pm.LockPage(kIdBase + (2 << 19)); }, kMsgPageNotFound},
      {[&] { pm.LockPage(kIdBase + 1023); }, kMsgPageNotFound},  // a map page's own id
      {[&] { pm.FreePage(0); }, kMsgPageNotFound},
      {[&] { pm.AllocPage(TPageType::Map, 0, 0); }, kMsgBadPageType},
      {[&] { pm.ReadGlobalData(12, buffer, 8); }, kMsgGlobalDataOutOfRange},
      {[&] { pm.WriteGlobalData(-1, buffer, 1); }, kMsgGlobalDataOutOfRange},
      {[&] { pm.WriteGlobalData(0, buffer, 17); }, kMsgGlobalDataOutOfRange},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(MessageOf(call), message);
  // None of the refused calls may have moved or freed the page: 20 + 16 + 8192 puts the map page
  // at 8228 and the page itself at 12324.
  EXPECT_EQ(pm.PageOffset(id), 8212 + 16 + 4096);
}

TEST(PageManagerTest, GlobalDataSurvivesReopenOnAFileStream) {
  const std::string path = ::testing::TempDir() + "page_manager_global.hqb";
  {
    // The manager is declared after the stream and is therefore destroyed before it, which it
    // needs because closing still writes to the stream.
    base::TFileStream stream(path, base::TFileMode::Create);
    TPageManager pm(stream, 8, true);
    const std::int32_t root[2] = {1234, -5};
    pm.WriteGlobalData(0, root, 8);
  }
  base::TFileStream stream(path, base::TFileMode::OpenReadWrite);
  EXPECT_EQ(stream.Size(), 1048576);
  EXPECT_EQ(TPageManager::ReadGlobalDataSize(stream), 8);
  TPageManager pm(stream, 8, false);
  std::int32_t root[2] = {};
  pm.ReadGlobalData(0, root, 8);
  EXPECT_EQ(root[0], 1234);
  EXPECT_EQ(root[1], -5);
}

// Whether the system gives huge pages to memory that asks for them, compacting for them
// where it must.
bool HugePagesOnRequest() {
  // These settings list their choices with the active one in brackets: "always [madvise] never"
  // gives "madvise". A file that cannot be read gives an empty line and so an empty setting, which
  // counts as no huge pages.
  auto setting = [](const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const auto open = line.find('[');
    const auto close = line.find(']');
    return open == std::string::npos || close == std::string::npos
               ? std::string()
               : line.substr(open + 1, close - open - 1);
  };
  const std::string enabled = setting("/sys/kernel/mm/transparent_hugepage/enabled");
  const std::string defrag = setting("/sys/kernel/mm/transparent_hugepage/defrag");
  // The choice "defer" is left out on purpose of this test: it puts compaction off to the
  // background, so a request may not get its huge page at once.
  return (enabled == "always" || enabled == "madvise") &&
         (defrag == "always" || defrag == "madvise" || defrag == "defer+madvise");
}

// The part of a file's view held as a private copy shows the file's bytes, and every later
// write, shrink and growth through the layer, as the view of the file itself does.
TEST(PagedFileTest, ACopyInTheViewShowsWhatTheFileHoldsAfterEveryChange) {
  constexpr std::size_t kMiB = 1 << 20;
  const std::string path = ::testing::TempDir() + "paged_file_copy.bin";
  std::string bytes(5 * kMiB + 100, '\0');
  // The pattern repeats after 251 bytes, which does not divide the page size, so neighbouring
  // pages differ and a page shown in the wrong place is noticed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  {
    base::TFileStream out(path, base::TFileMode::Create);
    out.WriteBuffer(bytes.data(), bytes.size());
  }
  base::TFileStream stream(path, base::TFileMode::OpenReadWrite);
  TStreamPagedFile file(stream);
  // The view is longer than the file so that later growth falls inside it.
  const std::size_t length = 64 * kMiB;
  const std::uint8_t* view = file.ViewFile(length);
  ASSERT_NE(view, nullptr);
  // Captures by reference, so it compares with the present content of bytes and follows view when
  // that is pointed at the second view further down.
  const auto shows = [&](std::size_t from, std::size_t to) {
    return std::string(reinterpret_cast<const char*>(view) + from, to - from) ==
           bytes.substr(from, to - from);
  };

  EXPECT_FALSE(file.CopyIntoView(view + 1, 0, kMiB)) << "not the layer's view";
  EXPECT_FALSE(file.CopyIntoView(view, static_cast<std::int64_t>(length), kMiB));
  const std::size_t before = detail::BytesCopiedIntoViews();
  // The range from 4096 to 4 MiB + 4096 touches three huge pages of 2 MiB, and whole ones are
  // copied, which gives the 6 MiB expected below. The copy may be declined where huge pages are
  // not to be had; the view has to show the right bytes in both cases.
  const bool copied = file.CopyIntoView(view, 4096, 4 * kMiB);  // its first three huge pages
  if (HugePagesOnRequest()) {
    EXPECT_TRUE(copied);
  }
  if (copied) {
    EXPECT_EQ(detail::BytesCopiedIntoViews(), before + 6 * kMiB);
  }
  EXPECT_TRUE(shows(0, bytes.size()));

  // A write across the border of two copied parts, one inside and one past the copies.
  const std::string mark(20, '\xAB');
  // Ten bytes fall on each side of the 2 MiB border, so the write has to reach two copies.
  file.WriteAt(2 * kMiB - 10, mark.data(), mark.size());
  bytes.replace(2 * kMiB - 10, mark.size(), mark);
  file.WriteAt(5 * kMiB + 50, mark.data(), mark.size());
  bytes.replace(5 * kMiB + 50, mark.size(), mark);
  EXPECT_TRUE(shows(0, bytes.size()));

  // Cut back into a copied part and grown again: the lost bytes read as zeros.
  file.SetSize(3 * kMiB + 5);
  file.SetSize(static_cast<std::int64_t>(bytes.size()));
  std::fill(bytes.begin() + 3 * kMiB + 5, bytes.end(), '\0');
  EXPECT_TRUE(shows(0, bytes.size()));
  file.WriteAt(4 * kMiB, mark.data(), mark.size());
  bytes.replace(4 * kMiB, mark.size(), mark);
  // Growth by a write past a copied part's end, into one not copied.
  file.WriteAt(static_cast<std::int64_t>(bytes.size()), mark.data(), mark.size());
  bytes += mark;
  EXPECT_TRUE(shows(0, bytes.size()));
  // Reading through the file checks that the writes reached it and not just the copies.
  std::string onDisk(bytes.size(), '\0');
  file.ReadAt(0, onDisk.data(), onDisk.size());
  EXPECT_EQ(onDisk, bytes);

  file.ReleaseView(view, length);
  EXPECT_EQ(detail::BytesCopiedIntoViews(), before) << "the copies went with the view";

  // A view ending inside a huge page keeps that page the file's.
  TStreamPagedFile shorter(stream);
  // 3 MiB + 4096 covers the first huge page fully but ends within the second, the one from 2 to 4
  // MiB. The first may be copied as before, while a request for the second must be refused.
  const std::size_t shortLength = 3 * kMiB + 4096;
  view = shorter.ViewFile(shortLength);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(shorter.CopyIntoView(view, 0, kMiB), copied);
  EXPECT_FALSE(shorter.CopyIntoView(view, 2 * kMiB, kMiB));
  EXPECT_TRUE(shows(0, shortLength));
  shorter.ReleaseView(view, shortLength);
}

// Writes made while the copies are being made, to parts copied, being copied and not yet
// copied, all show in the view.
TEST(PagedFileTest, WritesWhileTheViewIsCopiedAllShowInIt) {
  constexpr std::size_t kMiB = 1 << 20;
  constexpr std::size_t kSize = 8 * kMiB;
  const std::string path = ::testing::TempDir() + "paged_file_copy_race.bin";
  {
    base::TFileStream out(path, base::TFileMode::Create);
    const std::string zeros(kSize, '\0');
    out.WriteBuffer(zeros.data(), zeros.size());
  }
  base::TFileStream stream(path, base::TFileMode::OpenReadWrite);
  TStreamPagedFile file(stream);
  const std::uint8_t* view = file.ViewFile(kSize);
  ASSERT_NE(view, nullptr);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::mt19937 random(7);
    std::string piece(1000, '\0');
    // The writer goes on until copying is done and at least 2000 rounds have run, so there are
    // plenty of writes even if copying finishes first. Pieces hold values from 1 to 250, which
    // cannot be mistaken for the zeros the file starts with.
    for (std::uint32_t round = 1; !done.load() || round < 2000; ++round) {
      std::fill(piece.begin(), piece.end(), static_cast<char>(round % 250 + 1));
      // The start stays below the size less 1000, so a piece does not grow the file or leave the
      // view.
      const auto at = static_cast<std::int64_t>(random() % (kSize - piece.size()));
      file.WriteAt(at, piece.data(), piece.size());
    }
  });
  // Steps of half a MiB ask for the same 2 MiB page four times in a row, 16 calls in all, while
  // the other thread keeps writing.
  for (std::size_t at = 0; at < kSize; at += kMiB / 2)
    file.CopyIntoView(view, static_cast<std::int64_t>(at), kMiB / 2);
  done = true;
  // Joining first makes both sides stand still; comparing while the writer runs would see
  // differences that are no error.
  writer.join();
  std::string onDisk(kSize, '\0');
  file.ReadAt(0, onDisk.data(), onDisk.size());
  EXPECT_TRUE(std::memcmp(onDisk.data(), view, kSize) == 0);
  file.ReleaseView(view, kSize);
}

// A closed file of 5 pages with G = 8, the base of the damage cases.
std::string SmallClosedFile(std::vector<std::int32_t>* ids = nullptr) {
  // The bytes are taken after the inner scope has closed the manager, hence in their closed form.
  // The pages carry the tags 100 to 104 in order of allocation, and their ids go to the caller if
  // it asks for them.
  TTestFile file;
  {
    TPageManager pm(file, 8, true);
    for (int i = 0; i < 5; ++i) {
      const std::int32_t id = pm.AllocPage(TPageType::Block, 0, 0);
      WriteTag(pm, id, 100 + i);
      if (ids) ids->push_back(id);
    }
  }
  return file.Bytes();
}

TEST(PageManagerTest, DamagedOrForeignFilesAreRefusedAndLeftAsTheyWere) {
  std::vector<std::int32_t> ids;
  const std::string good = SmallClosedFile(&ids);
  constexpr std::size_t kIndex = 28;           // index page 0
  constexpr std::size_t kMap = 28 + 8192;      // the map page
  constexpr std::size_t kFirst = kMap + 4096;  // the first ordinary page
  auto put = [](std::string& s, std::size_t at, std::int32_t v) {
    detail::PutI32(reinterpret_cast<std::uint8_t*>(s.data()) + at, v);
  };
  struct TCase {
    const char* Name;
    std::function<void(std::string&)> Damage;
    std::int32_t GlobalSize;
    const char* Message;
  };
  // One place is changed per case. The five pages use entries 679 down to 675, so a slot count of
  // 4 is one too few, and giving entry 679 the offset of entry 678 makes two ids share a page.
  // Offset 6 of the index page is the second order number; setting its 1 to 0 names slot 0 twice.
  const std::vector<TCase> cases = {
      {"empty file", [](std::string& s) { s.clear(); }, 8, kMsgBadFileVersion},
      {"foreign magic", [](std::string& s) { s[3] = 'X'; }, 8, kMsgBadFileVersion},
      {"left open by a crash", [](std::string& s) { s[3] = '~'; }, 8, kMsgFileNotClosed},
      {"other global size", [](std::string&) {}, 120, kMsgBadGlobalDataSize},
      {"truncated", [](std::string& s) { s.resize(kFirst + 3 * 4096); }, 8, kMsgFileDamaged},
      {"end offset off the page grid", [&](std::string& s) { put(s, 12, I32At(s, 12) - 2); }, 8,
       kMsgFileDamaged},
      {"reserved size below the end", [&](std::string& s) { put(s, 16, 4096); }, 8,
       kMsgFileDamaged},
      {"index count above 409", [&](std::string& s) { put(s, kIndex, 410); }, 8, kMsgFileDamaged},
      {"order names a slot twice", [&](std::string& s) { s[kIndex + 6] = 0; }, 8, kMsgFileDamaged},
      {"slot count disagrees with the map page", [&](std::string& s) { put(s, kIndex + 824, 4); },
       8, kMsgFileDamaged},
      {"two entries name one page",
       [&](std::string& s) { put(s, kMap + 1376 + 4 * 679, I32At(s, kMap + 1376 + 4 * 678)); }, 8,
       kMsgFileDamaged},
      {"map page with a foreign id", [&](std::string& s) { put(s, kMap + 4, 77); }, 8,
       kMsgFileDamaged},
      {"end offset hides a page", [&](std::string& s) { put(s, 12, I32At(s, 12) - 4096); }, 8,
       kMsgFileDamaged},
  };
  for (const TCase& c : cases) {
    std::string bytes = good;
    c.Damage(bytes);
    TTestFile file(bytes);
    EXPECT_EQ(MessageOf([&] { TPageManager pm(file, c.GlobalSize, false); }), c.Message) << c.Name;
    // Refusing must also not write: neither an attempted repair nor the mark of an open file may
    // show in the bytes.
    EXPECT_EQ(file.Bytes(), bytes) << c.Name;
  }
  // A page whose header names another page is refused when it is locked.
  std::string bytes = good;
  // The second ordinary page belongs to ids[1], and the id is at offset 4 of its header. Opening
  // still succeeds, so this mismatch is first noticed when the page is locked, while its neighbour
  // remains readable.
  put(bytes, kFirst + 4096 + 4, ids[0]);
  TTestFile file(bytes);
  TPageManager pm(file, 8, false);
  EXPECT_EQ(ReadTag(pm, ids[0]), 100);
  EXPECT_EQ(MessageOf([&] { pm.LockPage(ids[1]); }), kMsgFileDamaged);
}

TEST(PageManagerTest, ReadingLeavesTheFileUntouchedAndWritingMarksItOpenUntilClose) {
  std::vector<std::int32_t> ids;
  const std::string good = SmallClosedFile(&ids);
  TTestFile file(good);
  {
    TPageManager pm(file, 8, false);
    EXPECT_EQ(ReadTag(pm, ids[2]), 102);
  }
  EXPECT_EQ(file.Writes(), 0);
  EXPECT_EQ(file.Bytes(), good);
  {
    TPageManager pm(file, 8, false);
    const std::int32_t v = 7;
    // The first change marks the file as open before the manager is closed, which is why a copy of
    // the bytes taken at this moment is refused.
    pm.WriteGlobalData(0, &v, 4);
    TTestFile snapshot(file.Bytes());  // what a crash now would leave
    EXPECT_EQ(MessageOf([&] { TPageManager again(snapshot, 8, false); }), kMsgFileNotClosed);
  }
  TPageManager pm(file, 8, false);
  EXPECT_EQ(ReadTag(pm, ids[4]), 104);
}

// The threads of this process.
std::size_t PageTestThreadCount() {
  // Linux lists one directory for each thread of the process here.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// A store that is only read starts no thread; the writer starts with the first page released
// dirty and writes it before close.
TEST(PageManagerTest, WriterThreadWritesReleasedDirtyPagesBeforeClose) {
  std::vector<std::int32_t> ids;
  TTestFile closed(SmallClosedFile(&ids));
  // Counted before the manager exists, so that threads the process already had do not matter.
  const std::size_t threads = PageTestThreadCount();
  {
    TPageManager pm(closed, 8, false);
    EXPECT_EQ(ReadTag(pm, ids[2]), 102);
    EXPECT_EQ(PageTestThreadCount(), threads);
  }
  TTestFile file;
  TPageManager pm(file, 0, true);
  for (int i = 0; i < 4; ++i) WriteTag(pm, pm.AllocPage(TPageType::Block, 0, 0), i);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Marker and four pages; the map page follows when released, the index pages stay held.
  while (file.Writes() < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(file.Writes(), 5);
}

// Pages in chains with tags, kept beside the file as the expected state.
struct TPageModel {
  // Three chains from the start, each in page order. Tags has an entry for every live page, so its
  // size is the number of ordinary pages.
  std::vector<std::vector<std::int32_t>> Chains = std::vector<std::vector<std::int32_t>>(3);
  std::map<std::int32_t, std::int32_t> Tags;
};

// Walks the chains and compares tag and both links with the model, holding one page at a time. A
// failed ASSERT leaves this helper but not the test that called it.
void ExpectMatches(TPageManager& pm, const TPageModel& model) {
  std::size_t count = 0;
  for (const auto& chain : model.Chains) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      TPageGuard p(pm, chain[i]);
      ASSERT_EQ(detail::GetI32(p.Buffer() + 16), model.Tags.at(chain[i]));
      ASSERT_EQ(p->PrevPage(), i > 0 ? chain[i - 1] : 0);
      ASSERT_EQ(p->NextPage(), i + 1 < chain.size() ? chain[i + 1] : 0);
      ++count;
    }
  }
  // The smallest number of map pages that can hold the entries, rounded up: 680 pages need 1 and
  // 681 need 2. More may exist when frees leave map pages partly filled, hence the comparison with
  // at least.
  const std::int32_t maps = (static_cast<std::int32_t>(count) + 679) / 680;
  EXPECT_GE(pm.PageCount(), static_cast<std::int32_t>(count) + maps);
}

TEST(PageManagerTest, RandomAllocFreeAcrossReopensWithASmallCacheMatchesTheModel) {
  TTestFile file;
  TPageModel model;
  std::mt19937 rng(20240611);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto pm = std::make_unique<TPageManager>(file, 4, true, 16, 2);
  std::int32_t nextTag = 1;
  for (int op = 0; op < 4000; ++op) {
    // Rolls below 65 allocate at first, those up to 89 free and the rest retag. That gains about
    // 40 pages per 100 steps, some 880 by step 2200, so a second map page comes into use. Later 30
    // allocate against 60 that free, and the store shrinks.
    const bool growing = op < 2200;
    const std::size_t total = model.Tags.size();
    const unsigned roll = rng() % 100;
    auto& chain = model.Chains[pick(3)];
    if (total == 0 || roll < (growing ? 65u : 30u)) {
      // The position may be one past the last page, so new pages also go to the end. At either end
      // the missing neighbour is given as 0.
      const std::size_t at = pick(chain.size() + 1);
      const std::int32_t prev = at > 0 ? chain[at - 1] : 0;
      const std::int32_t next = at < chain.size() ? chain[at] : 0;
      const std::int32_t id = pm->AllocPage(TPageType::Block, prev, next);
      chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), id);
      model.Tags[id] = nextTag;
      WriteTag(*pm, id, nextTag++);
    } else if (!chain.empty() && roll < 90) {
      const std::size_t at = pick(chain.size());
      pm->FreePage(chain[at]);
      // The tag is erased while chain[at] still holds the freed id; after the chain's erase that
      // place holds another page or none.
      model.Tags.erase(chain[at]);
      chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (!chain.empty()) {
      const std::int32_t id = chain[pick(chain.size())];
      model.Tags[id] = nextTag;
      WriteTag(*pm, id, nextTag++);
    }
    if (op % 500 == 499) {
      ExpectMatches(*pm, model);
      // The old manager has to be gone before the new one is built. Assigning directly would open
      // the file first and close the old manager afterwards.
      pm.reset();
      pm = std::make_unique<TPageManager>(file, 4, false, 16, 2);
      ExpectMatches(*pm, model);
    }
  }
  for (auto& chain : model.Chains) {
    while (!chain.empty()) {
      pm->FreePage(chain.back());
      chain.pop_back();
    }
  }
  EXPECT_EQ(pm->PageCount(), 0);
  pm.reset();
  const std::string bytes = file.Bytes();
  // With the pages gone the map pages are gone too, and the end offset is back at 20 + 4 + 8192 =
  // 8216.
  EXPECT_EQ(I32At(bytes, 12), 8216);
  EXPECT_EQ(bytes.size(), 1048576u);
}

// Pages read ahead between changes (retags still in the cache, frees that move the file's
// last page, new pages, ids that name nothing) must never show an old version of a page.
TEST(PageManagerTest, ReadAheadAmidChangesNeverShowsAnOldPage) {
  TTestFile file;
  std::mt19937 rng(77);
  auto pm = std::make_unique<TPageManager>(file, 4, true, 16, 2);
  std::vector<std::int32_t> live;
  std::map<std::int32_t, std::int32_t> tags;
  std::int32_t nextTag = 1;
  auto alloc = [&] {
    const std::int32_t id = pm->AllocPage(TPageType::Block, 0, 0);
    live.push_back(id);
    tags[id] = nextTag;
    WriteTag(*pm, id, nextTag++);
  };
  for (int i = 0; i < 80; ++i) alloc();
  pm.reset();
  pm = std::make_unique<TPageManager>(file, 4, false, 16, 2);
  // Ids that name no page, to which freed ones are added as the test runs. A freed id may be given
  // out again and then name a live page, so reading ahead has to cope with both.
  std::vector<std::int32_t> gone = {0, 12345, kIdBase + 99999};
  for (int op = 0; op < 3000; ++op) {
    const unsigned roll = rng() % 100;
    if (roll < 35) {
      std::vector<std::int32_t> ahead;
      for (std::size_t n = rng() % 24; n > 0; --n)
        ahead.push_back(rng() % 5 ? live[rng() % live.size()] : gone[rng() % gone.size()]);
      // About half of the lists are sorted, the others stay in random order and may contain
      // duplicates.
      if (rng() % 2) std::sort(ahead.begin(), ahead.end());
      pm->ReadAhead(ahead);
    } else if (roll < 55) {
      const std::int32_t id = live[rng() % live.size()];
      tags[id] = nextTag;
      WriteTag(*pm, id, nextTag++);
    } else if (roll < 65 && live.size() > 20) {
      const std::size_t at = rng() % live.size();
      pm->FreePage(live[at]);
      tags.erase(live[at]);
      gone.push_back(live[at]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (roll < 72) {
      alloc();
    } else {
      const std::int32_t id = live[rng() % live.size()];
      ASSERT_EQ(ReadTag(*pm, id), tags[id]) << "op " << op;
    }
    if (op % 600 == 599) {
      pm.reset();
      pm = std::make_unique<TPageManager>(file, 4, false, 16, 2);
    }
  }
  for (const auto& [id, tag] : tags) ASSERT_EQ(ReadTag(*pm, id), tag);
}

// Dropping the cache's pages frees the slabs that hold no page in use. A page held meanwhile
// stays where it is (a freed slab under it would be read after being unmapped), a page
// changed and not yet written keeps its change, and pages read after the drop, or read ahead
// into a cache that lost its last slab, come back with their content.
TEST(PageManagerTest, DroppedCachedPagesComeBackAndHeldOrChangedOnesStay) {
  TTestFile file;
  auto pm = std::make_unique<TPageManager>(file, 4, true);
  std::vector<std::int32_t> ids;
  std::map<std::int32_t, std::int32_t> tags;
  // 700 pages are more than the 680 entries of one map page, so map pages take part in the
  // dropping and rereading as well.
  for (std::int32_t i = 0; i < 700; ++i) {
    ids.push_back(pm->AllocPage(TPageType::Block, 0, 0));
    tags[ids.back()] = i + 1;
    WriteTag(*pm, ids.back(), i + 1);
  }
  pm.reset();
  pm = std::make_unique<TPageManager>(file, 4, false);
  std::mt19937 rng(5);
  for (int round = 0; round < 4; ++round) {
    // Fill the cache past its small first slabs, through locks and through reading ahead.
    for (std::size_t i = 0; i < ids.size(); i += 2) ASSERT_EQ(ReadTag(*pm, ids[i]), tags[ids[i]]);
    pm->ReadAhead(std::vector<std::int32_t>(ids.begin() + 1, ids.begin() + 300));
    // A different page is held in each round, from ids[600] down to ids[597].
    const std::int32_t heldId = ids[600 - round];
    TPageGuard held(*pm, heldId);
    const std::int32_t changedId = ids[rng() % ids.size()];
    if (changedId != heldId) {
      tags[changedId] += 1000;
      WriteTag(*pm, changedId, tags[changedId]);
    }
    pm->DropCachedPages();
    ASSERT_EQ(detail::GetI32(held.Buffer() + 16), tags[heldId]) << "round " << round;
    tags[heldId] += 5000;
    // Changed through the pointer that was obtained before the drop. The new value must be found
    // by the loop below, so the buffer has to be the page itself and not a leftover copy.
    detail::PutI32(held.Buffer() + 16, tags[heldId]);
    held->Modified();
    // Released ahead of the second drop, so that this time no page of the test keeps a slab in
    // use.
    held.Release();
    for (const auto& [id, tag] : tags) ASSERT_EQ(ReadTag(*pm, id), tag) << "round " << round;
    pm->DropCachedPages();
    pm->ReadAhead(ids);
    for (std::size_t i = 0; i < ids.size(); i += 7) ASSERT_EQ(ReadTag(*pm, ids[i]), tags[ids[i]]);
  }
  pm.reset();
  pm = std::make_unique<TPageManager>(file, 4, false);
  for (const auto& [id, tag] : tags) ASSERT_EQ(ReadTag(*pm, id), tag);
}

// Old state: 30 tagged pages and global data; the session frees some, allocates more,
// retags a few and changes the global data.
struct TStoreState {
  std::map<std::int32_t, std::int32_t> Tags;
  std::int32_t Global = 0;
  // Compares tags and global data together, so a mixture of old pages and new global data equals
  // neither state.
  bool operator==(const TStoreState&) const = default;
};

// Ids without a page are passed over, since reading their tag would raise an error. One list of
// ids can thus describe the store before and after the session.
TStoreState ReadState(TPageManager& pm, const std::vector<std::int32_t>& ids) {
  TStoreState state;
  for (std::int32_t id : ids) {
    if (pm.PageOffset(id) != 0) state.Tags[id] = ReadTag(pm, id);
  }
  pm.ReadGlobalData(0, &state.Global, 4);
  return state;
}

TEST(PageManagerTest, FailedWriteOrSyncLeavesTheOldOrNewFileOrARefusedOne) {
  TTestFile baseFile;
  std::vector<std::int32_t> ids;
  TStoreState oldState;
  {
    TPageManager pm(baseFile, 4, true);
    for (int i = 0; i < 30; ++i) {
      ids.push_back(pm.AllocPage(TPageType::Block, 0, 0));
      WriteTag(pm, ids.back(), i);
    }
    const std::int32_t g = 1;
    pm.WriteGlobalData(0, &g, 4);
    oldState = ReadState(pm, ids);
  }
  const std::string oldBytes = baseFile.Bytes();
  std::vector<std::int32_t> allIds = ids;
  auto session = [&](TPageManager& pm) {
    // Frees ids 0, 3, 6 up to 27, ten pages. The retags below hit 1, 7, 13, 19 and 25, none of
    // them a multiple of 3, so a freed page is not touched.
    for (int i = 0; i < 30; i += 3) pm.FreePage(ids[i]);
    for (int i = 0; i < 20; ++i) {
      const std::int32_t id = pm.AllocPage(TPageType::Block, 0, 0);
      WriteTag(pm, id, 1000 + i);
      // An allocation may get a freed id back, so ids already listed are not added twice.
      if (std::find(allIds.begin(), allIds.end(), id) == allIds.end()) allIds.push_back(id);
    }
    for (int i = 1; i < 30; i += 6) WriteTag(pm, ids[i], 2000 + i);
    const std::int32_t g = 2;
    pm.WriteGlobalData(0, &g, 4);
  };
  TStoreState newState;
  {
    TTestFile file(oldBytes);
    TPageManager pm(file, 4, false);
    session(pm);
    // A run without failures yields the state that a completed session must leave.
    newState = ReadState(pm, allIds);
  }
  for (TFailKind kind : {TFailKind::Write, TFailKind::Sync}) {
    for (bool crash : {true, false}) {
      // The n-th write or sync is made to fail, beginning with the first. The loop ends at the n
      // that the session no longer reaches, so each of its operations is failed once without their
      // number being known here.
      for (int n = 1;; ++n) {
        TTestFile file(oldBytes);
        file.FailAt(kind, n, crash);
        bool reported = false;
        try {
          TPageManager pm(file, 4, false);
          session(pm);
          // Closed explicitly so that an error during closing arrives here as an exception; a
          // destructor cannot normally report one.
          pm.Close();
        } catch (const std::exception&) {
          reported = true;
        }
        if (!file.Failed()) break;
        EXPECT_TRUE(reported) << "n=" << n;
        // The bytes left by the failure are opened as a separate file without injected failures.
        // They must show the whole old or the whole new state, or be refused as not closed;
        // another message fails the test.
        TTestFile after(file.Bytes());
        try {
          TPageManager pm(after, 4, false);
          const TStoreState state = ReadState(pm, allIds);
          EXPECT_TRUE(state == oldState || state == newState)
              << "n=" << n << " crash=" << crash << " kind=" << static_cast<int>(kind);
        } catch (const EBlockStoreException& e) {
          EXPECT_STREQ(e.what(), kMsgFileNotClosed) << "n=" << n;
        }
      }
    }
  }
}

TEST(ReadWriteLockerTest, WritersExcludeEveryoneReadersOnlyWriters) {
  struct TCase {
    bool HoldWrite;
    bool TakeWrite;
    bool Waits;
  };
  // Covers the four combinations of the lock held and the lock asked for. Two readers are the one
  // pair that may overlap.
  for (const TCase c : {TCase{true, false, true}, TCase{true, true, true}, TCase{false, true, true},
                        TCase{false, false, false}}) {
    TReadWriteLocker locker;
    c.HoldWrite ? locker.BeginWrite() : locker.BeginRead();
    std::atomic<bool> got{false};
    std::thread other([&] {
      c.TakeWrite ? locker.BeginWrite() : locker.BeginRead();
      // Set between taking and giving back the lock, so a true value proves that the lock was
      // obtained.
      got = true;
      c.TakeWrite ? locker.EndWrite() : locker.EndRead();
    });
    // The other thread gets 50 ms: long enough to take a free lock, while one that has to wait
    // must still be without it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(got.load(), !c.Waits) << c.HoldWrite << c.TakeWrite;
    // Given back before the join, as a waiting thread could not finish otherwise. The check above
    // does not end the test on failure, so the thread is joined in that case too.
    c.HoldWrite ? locker.EndWrite() : locker.EndRead();
    other.join();
    EXPECT_TRUE(got.load());
  }
}

}  // namespace
}  // namespace zeb
