// What a model view tells a test engine about its selection, on elements of the generated
// sample's side A: the single element's lines, a block per element opened by "-", the count,
// and the errors the engine receives when the selection does not fit the query.

#include "edit/viewer_data_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_exception.h"
#include "model/core/selection_set.h"
#include "model/elements/custom_model_element.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"

namespace {

using mxt::TWKMViewerDataProvider;

// Selects elements of a sample project and checks the texts, counts and errors that
// TWKMViewerDataProvider derives from the selection set. The fixture opens a fresh copy of the
// project and picks up to two suitable elements; a test adds them to the set, builds a provider on
// it and queries by number. ProviderError turns a raised exception into a string, so failure and
// leftover text can be checked together. ProviderLines cuts the text at CR LF, and a remainder
// without that ending fails the test.
std::vector<std::string> ProviderLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  EXPECT_EQ(from, text.size()) << "every line ends with CR LF";
  return lines;
}

// The message and number GetText raises; empty when it raises nothing.
std::string ProviderError(TWKMViewerDataProvider& provider, int query, std::string& text) {
  try {
    provider.GetText(query, text);
  } catch (const mxt::EMXTException& e) {
    // Exceptions of other types are not caught here and fail the test. The caller's text stays
    // readable after a raise, since it was passed by reference.
    EXPECT_EQ(e.ErrorNumber(), -1);
    return e.what();
  }
  return {};
}

class ViewerDataProvider : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mxt::test::StartSampleClasses(); }
  static void TearDownTestSuite() { mxt::test::StopSampleClasses(); }
  void SetUp() override {
    mxt::test::StartSampleSides(Box, Dialogs);
    std::filesystem::copy_file(mxt::test::SampleOutput().ContainerFile("A"), Box / "A.MXT9");
    Project = mxt::TMXT2008Project4VPQ::Create(Box / "A.MXT9", nullptr, nullptr, false);
    auto draws = Project->GetModel()->FindTable("Business", "ElementDrawObj");
    // Takes the first two top-level model elements in table order. The element record is required
    // because Name reads the description from it.
    for (int i = 0; i < draws->Count() && Picked.size() < 2; ++i) {
      auto* edo = dynamic_cast<mxt::TMXTCustomModelEdo*>(
          Project->GetEDOContainer()->LoadEDOByID(draws->Item(i)->ID()));
      if (edo && !edo->GetParentEDO() && edo->GetElementRecord()) Picked.push_back(edo);
    }
  }
  void TearDown() override {
    // The selection is emptied while its elements still exist, before the project goes. GoogleTest
    // runs TearDown even when SetUp failed, so Project may be null here.
    if (Project) Project->GetEDOContainer()->GetSelSetService()->Clear();
    Project.reset();
    mxt::test::StopSampleSides();
  }
  mxt::IMXTEDOSelSetService& SelSet() { return *Project->GetEDOContainer()->GetSelSetService(); }
  static std::string Name(mxt::TMXTElementDrawObj& edo) {
    return edo.GetElementRecord()->GetAsString("Description");
  }

  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::unique_ptr<mxt::TMXT2008Project4VPQ> Project;
  // Pointers to elements loaded through the project's container, not owned here. There may be
  // fewer than two, so tests check the size before indexing.
  std::vector<mxt::TMXTCustomModelEdo*> Picked;
};

TEST_F(ViewerDataProvider, NothingSelectedRaisesForBothTextsAndCountsNone) {
  TWKMViewerDataProvider provider(&SelSet());
  for (int query : {1, 2}) {
    // The old content shows that the text is cleared even when the query raises.
    std::string text = "old";
    EXPECT_EQ(ProviderError(provider, query, text), mxt::kMsgSelectedEdoNone) << query;
    EXPECT_EQ(text, "") << query;
  }
  // Unlike the texts, the count does not raise on an empty selection; it is simply 0.
  EXPECT_EQ(provider.GetValue(1), 0);
  // A view without a selection set counts as having nothing selected.
  TWKMViewerDataProvider withoutSet(nullptr);
  std::string text;
  EXPECT_EQ(ProviderError(withoutSet, 1, text), mxt::kMsgSelectedEdoNone);
  EXPECT_EQ(withoutSet.GetValue(1), 0);
}

TEST_F(ViewerDataProvider, OneSelectedElementGivesItsInformationLinesWithoutIndent) {
  ASSERT_EQ(Picked.size(), 2u);
  // The second picked element is used, so a provider that just took the first one would fail.
  SelSet().Add(Picked[1], false);
  TWKMViewerDataProvider provider(&SelSet());
  std::string text;
  ASSERT_EQ(ProviderError(provider, 1, text), "");
  const auto lines = ProviderLines(text);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "图元ID: " + std::to_string(Picked[1]->GetEDOID()));
  // The ID must come first, but the name line may stand anywhere.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "名称: " + Name(*Picked[1])), lines.end());
  for (const auto& line : lines) EXPECT_NE(line.substr(0, 1), " ") << line;
  EXPECT_EQ(provider.GetValue(1), 1);
}

TEST_F(ViewerDataProvider, TwoSelectedElementsGiveABlockEachInSelectionOrder) {
  ASSERT_EQ(Picked.size(), 2u);
  // Added against table order, so the block order below can only match if it follows the
  // selection.
  SelSet().Add(Picked[1], false);
  SelSet().Add(Picked[0], false);
  TWKMViewerDataProvider provider(&SelSet());
  std::string text = "old";
  // Query 1 wants a single element: two raise a different message than none, and the text is
  // cleared again.
  EXPECT_EQ(ProviderError(provider, 1, text), mxt::kMsgSelectedEdoMany);
  EXPECT_EQ(text, "");

  ASSERT_EQ(ProviderError(provider, 2, text), "");
  const auto lines = ProviderLines(text);
  std::vector<std::size_t> opened;
  // A line is either a lone "-" that opens a block or is indented by two spaces; the indexes of
  // the openers are kept to find each block's first line.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "-")
      opened.push_back(i);
    else
      EXPECT_EQ(lines[i].substr(0, 2), "  ") << lines[i];
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], 0u);
  EXPECT_EQ(lines[1], "  图元ID: " + std::to_string(Picked[1]->GetEDOID()));
  EXPECT_EQ(lines[opened[1] + 1], "  图元ID: " + std::to_string(Picked[0]->GetEDOID()));

  // Value 1 is the number of selected elements; the other numbers tried give 0 even with a
  // selection.
  EXPECT_EQ(provider.GetValue(1), 2);
  EXPECT_EQ(provider.GetValue(2), 0);
  EXPECT_EQ(provider.GetValue(0), 0);
  // Other queries leave the text alone and there is never extra text.
  std::string kept = "kept";
  provider.GetText(3, kept);
  provider.GetText(0, kept);
  EXPECT_EQ(kept, "kept");
  EXPECT_EQ(provider.GetExtraText(1), "");
}

}  // namespace
