// A comparison whose side B was generated damaged, opened as the program opens it: the open
// is refused with the report of the drawn elements that could not be built.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/zlib_stream.h"
#include "compare/collect_calc.h"
#include "compare/sample_comparison.h"
#include "compare/vpq_project.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "platform/model_stream.h"
#include "platform/page_manager.h"
#include "projects/detect_section.h"
#include "projects/takeoff_project.h"
#include "samplegen/sample_writer.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

class DamagedSide : public test::TSampleComparison {
 protected:
  // The open's hooks as the other tests of this program find them.
  void SetUp() override {
    test::TSampleComparison::SetUp();
    FHooks = mxt::MXT2008Project::Hooks();
  }
  void TearDown() override {
    mxt::MXT2008Project::SetHooks(FHooks);
    test::TSampleComparison::TearDown();
  }
  // Generates the sample with side B damaged by kind; the output folder.
  fs::path Generate(const std::string& kind) {
    const fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "samplegen";
    const fs::path output = Box / kind;
    const std::string command =
        generator.string() + " --damage " + kind + " " + output.string() + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return output;
  }
  // The refusal's report of opening the comparison in output; "" when it opened.
  static std::string RefusalReport(const fs::path& output, std::string& message) {
    try {
      orva::ORVAProjectClass<TVPQProject>()(output / "Sample.KVT", nullptr, true, true);
    } catch (const orva::EORVAReportedException& e) {
      message = e.what();
      return e.Report();
    } catch (const std::exception& e) {
      message = e.what();
    }
    return "";
  }

 private:
  mxt::TMXTProjectHooks FHooks;
};

// A balcony (a composite) whose own shape does not decode, nor does that of its slab, one of
// its two parts: the slab's row is to be deleted, and the balcony waits until it is; its
// parapet, the other part, was built.
TEST_F(DamagedSide, ACompositeWhoseShapeDoesNotDecodeWaitsForItsParts) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  const fs::path output = Generate("compositeshape");

  // Only side B has the damaged balcony (both have the sample's own, "YT-2"): the drawn ids
  // of the balcony and of its parts by name.
  std::map<std::string, std::string> ids;
  for (const char* side : {"A", "B"}) {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load((output / side / "ProjData.ZEB").string(), *model);
    auto draws = model->FindTable("Business", "ElementDrawObj");
    int balconies = 0;
    for (int i = 0; i < draws->Count(); ++i) {
      auto row = draws->Item(i);
      auto element = row->Ref("~ElementID");
      if (element->GetAsString("Description").rfind("YT-1", 0) != 0) continue;
      const bool balcony = element->GetAsInteger("ElementTypeID") == 66;
      balconies += balcony;
      if (balcony || !row->IsNull("CompositeEDOPID"))
        ids[element->GetAsString("Description")] = std::to_string(row->ID());
    }
    EXPECT_EQ(balconies, std::string(side) == "B" ? 1 : 0) << side;
  }
  ASSERT_EQ(ids.size(), 3u);

  std::string message;
  const std::string report = RefusalReport(output, message);
  EXPECT_NE(message.find((output / "B.MXT9").string()), std::string::npos) << message;
  EXPECT_NE(message.find("构件数据已损坏"), std::string::npos) << message;
  ASSERT_TRUE(report.starts_with("报告名称:创建图元阶段：错误图元列表\r\n")) << report;
  std::vector<std::string> findings;
  for (const auto& line : base::SplitString(report, '\n'))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      findings.push_back(line);
  ASSERT_EQ(findings.size(), 2u) << report;
  // The finding of a drawn element by its id, "" when none.
  auto findingOf = [&](const std::string& name) {
    for (const auto& line : findings)
      if (line.find(':' + ids.at(name) + ' ') != std::string::npos) return line;
    return std::string();
  };
  EXPECT_NE(findingOf("YT-1").find(" 阳台 YT-1 "), std::string::npos) << report;
  EXPECT_NE(findingOf("YT-1").find(" 建议先修复其他错误图元 未修复"), std::string::npos) << report;
  EXPECT_NE(findingOf("YT-1-板").find(" 板 YT-1-板 "), std::string::npos) << report;
  EXPECT_NE(findingOf("YT-1-板").find(" 删除数据 未修复"), std::string::npos) << report;
  EXPECT_EQ(findingOf("YT-1-栏板"), "") << report;
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

// A side holding a drawn element that names a missing element: declined, the comparison is
// refused with the engine's message; agreed, the reference is removed in the side's working
// copy and the comparison opens with that drawn element gone. The file stays as it was.
TEST_F(DamagedSide, ADanglingSideIsRepairedWithConsentAndTheComparisonOpens) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  mxt::InstallDetectHooks();
  const fs::path output = Generate("dangling");
  const std::string bytes = mxt::test::ReadBytes(output / "B.MXT9");
  int draws = 0;
  {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load((output / "B" / "ProjData.ZEB").string(), *model);
    draws = model->FindTable("Business", "ElementDrawObj")->Count();
  }

  Dialogs->QueueAnswer(base::kMrNo);
  std::string message;
  EXPECT_EQ(RefusalReport(output, message), "");
  EXPECT_NE(message.find("[987654]在其主表中不存在"), std::string::npos) << message;
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("修复请点\"是\"，不修复请点\"否\""), std::string::npos)
      << Dialogs->Texts()[0];

  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  {
    auto opened = orva::ORVAProjectClass<TVPQProject>()(output / "Sample.KVT", nullptr, true, true);
    auto* project = dynamic_cast<TVPQProject*>(opened.get());
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->GetProjectB(), nullptr);
    EXPECT_EQ(project->GetProjectB()->GetModel()->FindTable("Business", "ElementDrawObj")->Count(),
              draws - 1);
  }
  EXPECT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_EQ(mxt::test::ReadBytes(output / "B.MXT9"), bytes);
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

// Side A holding the dangling reference and side B no archive at all: the open deals with A
// first, as it takes the sides one after the other (their models load side by side).
// Declined, A's failure is the refusal and B is never diagnosed; agreed, A opens repaired and
// B's container is the refusal.
TEST_F(DamagedSide, SideAIsDealtWithBeforeSideBsContainer) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  mxt::InstallDetectHooks();
  const fs::path output = Generate("dangling");
  fs::copy_file(output / "B.MXT9", output / "A.MXT9", fs::copy_options::overwrite_existing);
  {
    std::ofstream broken(output / "B.MXT9", std::ios::binary | std::ios::trunc);
    broken << "not an archive";
  }

  Dialogs->QueueAnswer(base::kMrNo);
  std::string message;
  EXPECT_EQ(RefusalReport(output, message), "");
  EXPECT_NE(message.find("[987654]在其主表中不存在"), std::string::npos) << message;
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("修复请点\"是\"，不修复请点\"否\""), std::string::npos)
      << Dialogs->Texts()[0];

  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  message.clear();
  EXPECT_EQ(RefusalReport(output, message), "");
  EXPECT_EQ(message.find("987654"), std::string::npos) << message;
  EXPECT_NE(message.find((output / "B.MXT9").string()), std::string::npos) << message;
  ASSERT_GE(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("修复请点\"是\"，不修复请点\"否\""), std::string::npos)
      << Dialogs->Texts()[0];
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

using orva::test::ReadAll;
using orva::test::WriteAll;

// Little-endian int32 at of bytes.
void PutStoreI32(std::string& bytes, std::size_t at, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The sample's side as a takeoff file named name, one of its quantity part files damaged.
std::string SideWithDamagedPart(const fs::path& box, const std::string& name, const char* side,
                                const std::string& part,
                                const std::function<void(std::string&)>& damage) {
  const fs::path folder = box / ("side_" + name);
  fs::remove_all(folder);
  fs::copy(test::SampleOutput().ContainerFile(side).parent_path() / side, folder);
  std::string bytes = ReadAll(folder / part);
  damage(bytes);
  WriteAll(folder / part, bytes);
  const std::string file = box / name;
  samplegen::PackTakeoffContainer(folder.string(), file);
  return file;
}

// A side whose quantity part file is damaged in its header, its page index, its pages or its
// counts: the comparison run is refused with the side, the file the user picked, the part
// and the cause, and the user's files stay as they were.
TEST_F(DamagedSide, ADamagedQuantityFileIsNamedWithItsSideFileAndCause) {
  // A part file of 120 bytes of global data: a 20-byte header, the global data (the tables'
  // roots), two index pages, the map page, then the ordinary pages.
  constexpr std::size_t kGlobal = 20, kIndex = 140, kFirst = 140 + 8192 + 4096;
  const std::string part = "ProjData_ 1.Qty";
  ASSERT_GT(fs::file_size(test::SampleOutput().ContainerFile("A").parent_path() / "A" / part),
            kFirst + 2 * 4096);
  const struct {
    const char* Name;
    const char* Side;
    std::function<void(std::string&)> Damage;
    const char* Cause;
  } cases[] = {
      {"Header", "A", [](std::string& s) { s[3] = '~'; }, zeb::kMsgFileNotClosed},
      {"Magic", "B", [](std::string& s) { s[1] ^= 0x20; }, "文件头不是工程量文件的标记"},
      {"GlobalSize", "A", [](std::string& s) { PutStoreI32(s, 8, 88); },
       zeb::kMsgBadGlobalDataSize},
      {"IndexCount", "A", [](std::string& s) { PutStoreI32(s, kIndex, 410); },
       zeb::kMsgFileDamaged},
      {"Truncated", "B", [](std::string& s) { s.resize(kFirst + 4096); }, zeb::kMsgFileDamaged},
      {"RootPage", "A",
       [](std::string& s) {
         for (std::size_t at = kGlobal; at < kIndex; at += 4) PutStoreI32(s, at, 0x7FFF0000);
       },
       zeb::kMsgPageNotFound},
      {"PageId", "A", [](std::string& s) { PutStoreI32(s, kFirst + 4, 77); }, zeb::kMsgFileDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool sideA = std::string(c.Side) == "A";
    const std::string damaged =
        SideWithDamagedPart(Box.Root(), std::string(c.Name) + ".MXT9", c.Side, part, c.Damage);
    const std::string other = Side(std::string(c.Name) + "-other.MXT9", sideA ? "B" : "A");
    const std::string file =
        Kvt(std::string(c.Name) + ".KVT", sideA ? damaged : other, sideA ? other : damaged);
    const std::string bytes = ReadAll(damaged);
    // Refused when the comparison opens (a part whose first bytes are no store's) or when it
    // runs (a store that reads no further).
    std::string message;
    try {
      auto project = Open(file);
      EXPECT_FALSE(
          VPQCollectCalc::RunCollectCalc(*project, nullptr, true, PairCaptions(*project), message));
      project->Close();
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message.find(base::Format(sideA ? kSideAFile : kSideBFile, {damaged})), 0u)
        << message;
    EXPECT_NE(message.find("[" + part + "]"), std::string::npos) << message;
    EXPECT_NE(message.find(c.Cause), std::string::npos) << message;
    EXPECT_EQ(ReadAll(damaged), bytes);
  }
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

// A side whose model member stops half-way, or is missing, is refused naming the side, the
// file the user picked and the member, never the working copy's folder the user never saw.
TEST_F(DamagedSide, AnUnreadableModelMemberIsNamedWithItsSideAndFile) {
  for (const char* kind : {"badmodel", "nomodel"}) {
    SCOPED_TRACE(kind);
    const fs::path output = Generate(kind);
    std::string message;
    EXPECT_EQ(RefusalReport(output, message), "");
    EXPECT_EQ(message.find(base::Format(kSideBFile, {(output / "B.MXT9").string()})), 0u)
        << message;
    EXPECT_NE(message.find("ProjData.ZEB"), std::string::npos) << message;
    EXPECT_EQ(message.find(base::GetTempPath()), std::string::npos) << message;
  }
}

// CRC-32 (the polynomial of zip and zlib), bit by bit: a model file's header carries it.
std::uint32_t ModelFileCrc(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A side whose model member passes the file's checks (sizes, CRC) but whose ProjInfo text
// claims more bytes than it has is refused as a damaged member, naming the side, the file the
// user picked and the member. A record block has no stored length: a text that overruns into
// the next data is found out only where the reading goes astray, so the cause names no field
// here (a text that runs past the block's end is named with its field by the engine).
TEST_F(DamagedSide, AModelMemberWhoseRecordsDoNotReadIsNamedWithItsSideFileAndMember) {
  constexpr char kMark[] = "LWDB-9.144-MARK";
  const fs::path folder = fs::path(Box.Root()) / "side_field";
  fs::copy(test::SampleOutput().ContainerFile("B").parent_path() / "B", folder);
  const std::string member = (folder / "ProjData.ZEB").string();
  std::string stream;
  {
    // The field's text is marked through the engine so that the cut below finds it.
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load(member, *model);
    model->SetState(zeb::TZEBState::Load);
    model->FindTable("Business", "ProjInfo")->Item(0)->SetAsString("LastWriteDBVersion", kMark);
    base::TMemoryStream out;
    zeb::TZEBModelStreamBuilder::WriteToStream(out, *model);
    stream = out.ToString();
  }
  // The file, of the format whose body is the stream in zlib format: magic (8 bytes), format
  // 1 (4), stored body size (8), stream size (8), CRC-32 of bytes 0..27 and the body (4), then
  // the body. The text's length byte is set past the end of its block.
  const std::size_t at = stream.find(kMark);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(static_cast<unsigned char>(stream[at - 1]), sizeof(kMark) - 1);
  stream[at - 1] = '\xFF';
  const std::string body = base::ZCompress(stream);
  std::string file("\x89ZEB\r\n\x1A\n\x01\0\0\0", 12);
  file.resize(28);
  for (int i = 0; i < 8; ++i) {
    file[12 + i] = static_cast<char>((static_cast<std::uint64_t>(body.size()) >> (8 * i)) & 0xFF);
    file[20 + i] = static_cast<char>((static_cast<std::uint64_t>(stream.size()) >> (8 * i)) & 0xFF);
  }
  const std::uint32_t crc = ModelFileCrc(file + body);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  WriteAll(member, file + body);
  const std::string side = (fs::path(Box.Root()) / "Field.MXT9").string();
  samplegen::PackTakeoffContainer(folder.string(), side);
  const std::string kvt = Kvt("Field.KVT", Side("Field-other.MXT9", "A"), side);

  std::string message;
  try {
    auto project = Open(kvt);
    project->Close();
  } catch (const std::exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message.find(base::Format(kSideBFile, {side})), 0u) << message;
  EXPECT_NE(message.find("[ProjData.ZEB]"), std::string::npos) << message;
  EXPECT_NE(message.find("已损坏或不完整"), std::string::npos) << message;
  EXPECT_EQ(message.find(base::GetTempPath()), std::string::npos) << message;
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

// A side holding an element saved twice under one id is refused, naming the side's file and
// the repeated id, with the report of the check for shared ids: the element (its type, name,
// region and floor) to be repaired by deleting the repeat, not repaired; no dialog, nothing
// written to the side. Nothing of the comparison ever sees the side's model with the repeat.
TEST_F(DamagedSide, AnElementSavedTwiceUnderOneIdRefusesTheSideWithItsReport) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  mxt::InstallDetectHooks();
  const fs::path output = Generate("sameid");
  const std::string side = (output / "B.MXT9").string();
  const std::string bytes = mxt::test::ReadBytes(side);
  // The two rows of the repeated id, read as the file holds them.
  std::int32_t id = -1;
  std::string typeName, name, place;
  {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    model->SetRepeatedIDTables({"Element"});
    engine->GetLoader()->Load((output / "B" / "ProjData.ZEB").string(), *model);
    auto elements = model->FindTable("Business", "Element");
    std::map<std::int32_t, int> rows;
    for (int i = 0; i < elements->Count(); ++i) ++rows[elements->Item(i)->ID()];
    for (const auto& [key, count] : rows)
      if (count > 1) {
        EXPECT_EQ(id, -1) << "one id repeated";
        EXPECT_EQ(count, 2);
        id = key;
      }
    ASSERT_NE(id, -1);
    auto element = elements->ByID(id);
    name = element->GetAsString("Description");
    typeName = model->FindTable("Business", "ElementTypeDict")
                   ->ByID(element->GetAsInteger("ElementTypeID"))
                   ->GetAsString("Description");
    auto floor = model->FindTable("Business", "Floor")->ByID(element->GetAsInteger("FloorID"));
    ASSERT_NE(floor, nullptr);
    auto region = elements->ByID(floor->GetAsInteger("RegionID"));
    place = (region ? region->GetAsString("Description") : "") + "-" +
            floor->GetAsString("Description");
  }

  std::string message;
  const std::string report = RefusalReport(output, message);
  EXPECT_TRUE(Dialogs->Texts().empty()) << Dialogs->Texts().front();
  EXPECT_TRUE(message.starts_with(base::Format(mxt::kMsgOpenProjectFailed, {side}))) << message;
  EXPECT_NE(
      message.find(base::Format("表[Element]中字段[ElementID]数据不唯一：记录ID[%d]重复", {id})),
      std::string::npos)
      << message;
  std::vector<std::string> lines = base::SplitString(report, '\n');
  for (auto& line : lines)
    if (line.ends_with('\r')) line.pop_back();
  ASSERT_GE(lines.size(), 7u) << report;
  EXPECT_EQ(lines[0], std::string("报告名称:") + mxt::kDuplicateIDCaption);
  EXPECT_EQ(lines[1], "CheckValidThenUpdateModel");
  EXPECT_TRUE(lines[2].starts_with("日期:")) << lines[2];
  EXPECT_EQ(lines[3], "检测范围:" + side);
  EXPECT_EQ(lines[4], "修复结果:");
  EXPECT_EQ(lines[5], "序号，构件类型，构件名称，区域楼层，修复方式，修复状态");
  EXPECT_EQ(lines[6], "0:" + typeName + " " + name + " " + place + " 删除重复构件ID 未修复");
  for (std::size_t i = 7; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "one finding";
  EXPECT_EQ(mxt::test::ReadBytes(side), bytes);
}

}  // namespace
}  // namespace vpq
