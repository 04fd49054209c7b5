/*
 * Checks the work quantity report from booked amounts to page text and exported workbook. The
 * fixture sets up one wall with two bills and a norm, and Report turns it into a finished report
 * for a given bid mode, with or without element rows. One test compares the page lines and the
 * temporary tables behind them, the other the file that Export writes.
 */
#include "report/query_work_qty_report.h"

#include <gtest/gtest.h>

#include "base/test_temp_folder.h"
#include "report/lur_engine.h"
#include "report/page_text.h"
#include "report/work_qty_fixture.h"
#include "report/workbook.h"

namespace lur::test {
namespace {

class QueryWorkQtyReport : public TWorkQtyFixture {
 protected:
  // A wall with a plaster bill in 100m2 (125 booked, no norm shares) and a brick bill with
  // one norm (3 each); floor 1 counts twice.
  void SetUp() override {
    // The base fixture goes first, since the helpers below add rows to what it sets up.
    TWorkQtyFixture::SetUp();
    const auto wall = Element(100, "Q1");
    const auto plaster = Bill(wall, 7, "011201", "100m2");
    const auto brick = Bill(wall, 8, "010401");
    const auto norm = Norm(wall, 20, "4-1", brick);
    Store(true, 1, plaster, 125);
    Store(true, 1, brick, 3);
    Store(false, 1, norm, 3);
    FWall = wall;
  }
  std::unique_ptr<TQueryWorkQtyReport> Report(std::int32_t bidMode, bool details) {
    Project(bidMode);
    // The callback captures the fixture, so the report must not ask for stores after the test
    // object is gone.
    auto report = std::make_unique<TQueryWorkQtyReport>(
        [this](bool isBill, std::int32_t edoID) { return StoreOf(isBill, edoID); }, FDB);
    report->SetShowDetail(details);
    // Comes last, once the bid mode and detail choice are set. The unbuilt report in the export
    // test lacks this call and has nothing to export.
    report->SetEntType(0, {Drawn(1, 0, FWall)});
    return report;
  }
  std::int32_t FWall = 0;
};

TEST_F(QueryWorkQtyReport, LayoutsPerBidModeAndDetails) {
  struct TCase {
    std::int32_t BidMode;
    bool Details;
    // Expected page text, heading row first, with cells joined by a bar. Element rows put the
    // element name in the first cell and leave the second empty.
    std::vector<std::string> Lines;
  };
  const std::vector<TCase> cases = {
      // Elements under the norm that has shares, else straight under their bill; 250 in
      // 100m2 shows 2.5.
      {3,
       true,
       {"编码|项目名称|单位|工程量", "010401|清单010401|m3|6", "4-1|定额4-1|m3|6", "Q1||m3|6",
        "011201|清单011201|100m2|2.5", "Q1||100m2|2.5"}},
      {3,
       false,
       {"编码|项目名称|单位|工程量", "010401|清单010401|m3|6", "4-1|定额4-1|m3|6",
        "011201|清单011201|100m2|2.5"}},
      // Bill layouts of bid modes 0 and 1 show a bill's own elements under the bill.
      {1,
       true,
       {"编码|项目名称|单位|工程量", "010401|清单010401|m3|6", "4-1|定额4-1|m3|6",
        "011201|清单011201|100m2|2.5", "Q1||100m2|2.5"}},
      // Norm items only.
      {2, true, {"编码|项目名称|单位|工程量", "4-1|定额4-1|m3|6", "Q1||m3|6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.BidMode) + (c.Details ? " details" : ""));
    // Report calls Project again, so the rows of the previous case are cleared first to keep its
    // bid mode from lingering.
    FDB->TableByName("ProjInfo")->DeleteAll();
    auto report = Report(c.BidMode, c.Details);
    ASSERT_NE(report->Pages(), nullptr);
    ASSERT_EQ(report->Pages()->PageCount(), 1);
    EXPECT_EQ(PageLines(report->Pages()->Page(0)), c.Lines);
    EXPECT_EQ(report->HeaderRows(), 1);
    // Table names in store order, each followed by a blank. Bid mode 2 has no bill table, and the
    // element table appears only with details.
    std::string sources;
    for (int i = 0; i < report->Store()->Count(); ++i)
      sources += report->Store()->Item(i).first->Name() + " ";
    EXPECT_EQ(sources, std::string(c.BidMode != 2 ? "BQTempTable " : "") + "NormTempTable " +
                           (c.Details ? "EntTempTable " : ""));
  }
}

TEST_F(QueryWorkQtyReport, ExportWritesItsSheetOnlyAfterABuild) {
  TTestTempFolder folder;
  const std::string file = folder / "work.xlsx";
  auto exporter = LUREngineUtils::GetEngine("")->CreateExporter();
  Project(3);
  // The null callback does no harm here because Export must refuse before any data is gathered,
  // and must leave no file behind.
  TQueryWorkQtyReport unbuilt(nullptr, FDB);
  EXPECT_FALSE(unbuilt.Export(*exporter, false, file));
  EXPECT_FALSE(std::filesystem::exists(file));

  FDB->TableByName("ProjInfo")->DeleteAll();
  auto report = Report(3, true);
  EXPECT_TRUE(report->Export(*exporter, false, file));
  report::TXlsWorkbook book;
  book.ReadFromFile(file);
  ASSERT_EQ(book.SheetCount(), 1);
  // The sheet name starts with the element type in brackets, here the wall type 0 passed in
  // Report.
  EXPECT_EQ(book.Sheet(0).Name(), "(墙)做法工程量");
}

}  // namespace
}  // namespace lur::test
