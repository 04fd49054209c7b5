// Two drawings of one wall share its element rows and differ only in their own values, which
// each keeps in its PropData. The streams are written byte by byte here (a field-count byte,
// then per field a flag byte, 0 for a value, and the value: int32 and float64 little-endian,
// short texts as a length byte and their bytes) in the wall layout of the current build (key,
// axis offset, start and end tops, start and end bottoms). The property reason of the
// comparison must see the drawings' own values, weighed as the side's schema weighs the
// element's same-named fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/dialogs.h"
#include "base/variant.h"
#include "compare/compare_item.h"
#include "compare/edo_adapter.h"
#include "compare/reason_analysis.h"
#include "compare/reason_analyzers.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

std::string DrawnReasonF64(double value) {
  std::uint64_t u = 0;
  std::memcpy(&u, &value, sizeof u);
  std::string bytes(9, '\0');
  for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}

std::string DrawnReasonText(const std::string& text) {
  return std::string(1, '\0') + static_cast<char>(text.size()) + text;
}

// A wall drawing's stream: key, axis offset 0, tops and bottoms in metres.
std::string DrawnReasonStream(int key, const std::string& top, const std::string& bottom) {
  std::string bytes = {6, 0, static_cast<char>(key), 0, 0, 0};
  bytes += DrawnReasonF64(0);
  for (const std::string* text : {&top, &top, &bottom, &bottom}) bytes += DrawnReasonText(*text);
  return bytes;
}

class DrawingPropsReason : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mxt::test::StartSampleClasses(); }
  static void TearDownTestSuite() { mxt::test::StopSampleClasses(); }
  void SetUp() override {
    mxt::test::StartSampleSides(Box, Dialogs);
    InstallSamePropsTest();
  }
  void TearDown() override { mxt::test::StopSampleSides(); }

  // Side A with its first plain wall drawn twice over one line, each drawing with its own
  // stream; the wall's elevation fields get the given value class.
  void Open(const std::string& streamA, const std::string& streamB, std::uint8_t elevClass) {
    auto model = mxt::test::LoadSampleModel("A");
    auto elements = model->FindTable("Business", "Element");
    auto draws = model->FindTable("Business", "ElementDrawObj");
    std::shared_ptr<zeb::IZEBRecord> first;
    std::int32_t lastID = 0;
    for (int i = 0; i < draws->Count(); ++i) {
      auto row = draws->Item(i);
      lastID = std::max(lastID, row->ID());
      auto element = elements->ByID(row->GetAsInteger("ElementID"));
      if (!first && element && element->GetAsInteger("ElementTypeID") == 0 &&
          row->IsNull("EDOPID") && element->IsNull("ElementParamPID"))
        first = row;
    }
    ASSERT_NE(first, nullptr);
    model->SetState(zeb::TZEBState::Design);
    auto geo = model->FindTable("Business", "Wall_GEO")->Schema();
    for (const char* name :
         {"StartPtTopElev", "EndPtTopElev", "StartPtBottomElev", "EndPtBottomElev"}) {
      auto field = geo->Fields().Find(name);
      ASSERT_NE(field, nullptr) << name;
      auto props = field->Props();
      props.ValueClass = elevClass;
      field->SetProps(props);
    }
    model->SetState(zeb::TZEBState::Ready);
    first->SetValue("PropData", base::Variant::FromBytes(streamA));
    mxt::test::AddRow(*draws, {{"ID", lastID + 1},
                               {"ElementID", first->GetValue("ElementID")},
                               {"FloorID", first->GetValue("FloorID")},
                               {"OtherInfo", 0},
                               {"GeoData", first->GetValue("GeoData")},
                               {"PropData", base::Variant::FromBytes(streamB)}});
    const std::string file = Box / "Drawn.MXT9";
    mxt::test::WriteContainer(file, *model);
    Side = mxt::TMXT2008Project4VPQ::Create(file, nullptr, nullptr, false);
    A = Side->GetEDOContainer()->LoadEDOByID(first->ID());
    B = Side->GetEDOContainer()->LoadEDOByID(lastID + 1);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
  }

  // The reason flags of the pair, as the comparison's reason strategy finds them.
  std::uint8_t Flags() {
    TVPQExtReasonAnalyzeStrategy strategy(nullptr, {});
    TVPQReasonAnalyzeContext context(&strategy);
    std::uint8_t flags = 0;
    context.Analyze(TVPQEdoCompareItem(TVPQEdoAdapterFactory::CreateAdapter(A)),
                    TVPQEdoCompareItem(TVPQEdoAdapterFactory::CreateAdapter(B)), flags);
    return flags;
  }

  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::unique_ptr<mxt::TMXT2008Project4VPQ> Side;
  mxt::TMXTElementDrawObj* A = nullptr;
  mxt::TMXTElementDrawObj* B = nullptr;
};

TEST_F(DrawingPropsReason, OwnValuesDecideTheProperty) {
  const struct {
    const char* Case;
    std::string StreamA, StreamB;
    std::uint8_t ElevClass;
    bool Same;
  } cases[] = {
      // Keys number nothing: equal values are the same properties.
      {"equal", DrawnReasonStream(1, "2.9", "0"), DrawnReasonStream(2, "2.9", "0"), 1, true},
      {"tops", DrawnReasonStream(1, "2.9", "0"), DrawnReasonStream(1, "3.2", "0"), 1, false},
      {"bottoms", DrawnReasonStream(1, "2.9", "0"), DrawnReasonStream(1, "2.9", "0.3"), 1, false},
      // A field the side's schema does not weigh is not weighed in a drawing either.
      {"unweighed", DrawnReasonStream(1, "2.9", "0"), DrawnReasonStream(1, "3.2", "0"), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Open(c.StreamA, c.StreamB, c.ElevClass);
    if (HasFatalFailure()) return;
    ASSERT_NE(A->GetPropValues()->GetPropDataRecord(), nullptr);
    EXPECT_EQ(TVPQPropReasonAnalyzer(nullptr).SameEDOProps(*A, *B), c.Same);
    EXPECT_EQ(DescribeReasonFlags(Flags()), c.Same ? "" : "属性");
    Side.reset();
  }
  EXPECT_TRUE(Dialogs->Texts().empty());
}

}  // namespace
}  // namespace vpq
