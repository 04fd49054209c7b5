/*
 * Checks compare results, which pair an item of side A with one of side B, and the container that
 * holds them. The container hands a key to a result on adding, and the key is kept as the relation
 * index of the result's elements, so tests read it from both. Positions in the list shift on
 * removal while keys stay with their results, and the tests keep the two apart. Further tests
 * cover appending, joining results, exporting the relation text, evaluation order and releasing
 * results in parts.
 */
#include "compare/compare_result.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "compare/compare_fixture.h"
#include "compare/edo_adapter.h"
#include "framework/app_info.h"

namespace vpq {
namespace {

// Model is a fixture member, so it outlives the items and results that a test body keeps in
// locals.
class CompareResult : public ::testing::Test {
 protected:
  // The relation text later shows these values as floor, name, edoID in brackets and axis, for
  // example "首层 L1 (10) 1/A".
  std::shared_ptr<IORVAPQEDOCompareItem> Item(int edoID, int elementID, int type, int floor,
                                              const std::string& name, const std::string& axis) {
    auto adapter =
        TVPQEdoAdapterFactory::CreateAdapter(&Model.Add(edoID, elementID, type, floor, name));
    adapter->SetAxisText(axis);
    return TVPQEdoCompareItemFactory::CreateItem(adapter);
  }
  // A null adapter gives a side without elements: its index is -1 and it is exported as "(-1) <>".
  static std::shared_ptr<IORVAPQEDOCompareItem> Empty() {
    return TVPQEdoCompareItemFactory::CreateItem(nullptr);
  }
  static std::shared_ptr<TORVACompareResult> Pair(std::shared_ptr<IORVAPQCompareItem> a,
                                                  std::shared_ptr<IORVAPQCompareItem> b) {
    return std::make_shared<TORVACompareResult>(std::move(a), std::move(b));
  }

  test::TNamedElements Model;
  orva::test::TSandbox Box;
};

TEST_F(CompareResult, KeysAreHandedOutOnceAndFoundAgain) {
  TORVACompareResultContainer results;
  auto first = Pair(Item(10, 1, 15, 1, "L1", ""), Item(11, 2, 15, 1, "L1", ""));
  auto second = Pair(Item(20, 3, 15, 1, "L2", ""), Empty());
  // Add returns the position in the list, not the key, and -1 for a result that is already there.
  // The two numbers agree here just because nothing has been removed yet.
  EXPECT_EQ(results.Add(first), 0);
  EXPECT_EQ(results.Add(second), 1);
  EXPECT_EQ(results.Add(first), -1);
  EXPECT_EQ(first->GetKey(), 0);
  EXPECT_EQ(second->GetKey(), 1);
  // The key is every element's relation index.
  EXPECT_EQ(first->GetItemB()->GetIndex(), 0);
  EXPECT_EQ(results.GetByKey(1), second);
  results.RemoveByKey(0);
  results.RemoveByKey(0);  // a key no longer known changes nothing
  EXPECT_EQ(results.Count(), 1);
  EXPECT_EQ(results.GetByKey(0), nullptr);
  // With key 0 gone, second has moved to position 0, so third lands at position 1 but gets key 2:
  // a freed key is not given out again.
  auto third = Pair(Empty(), Item(30, 4, 0, 2, "Q1", ""));
  EXPECT_EQ(results.Add(third), 1);
  EXPECT_EQ(third->GetKey(), 2);
  EXPECT_EQ(results.IndexOf(third.get()), 1);
  results.Remove(second.get());
  EXPECT_EQ(results.Count(), 1);
  EXPECT_EQ(results.GetByKey(1), nullptr);
  EXPECT_EQ(results.GetItem(0), third);
  EXPECT_EQ(results.GetItem(-1), nullptr);
  // Clearing does not start the keys again.
  results.Clear();
  EXPECT_EQ(results.Count(), 0);
  // Keys 0 to 2 were handed out before the clearing, so this one gets 3.
  auto fourth = Pair(Item(40, 5, 15, 1, "L3", ""), Empty());
  results.Add(fourth);
  EXPECT_EQ(fourth->GetKey(), 3);
}

// A container filled on its own and appended continues the keys as if its results had been
// added here, the keys of results it dropped included.
TEST_F(CompareResult, AppendedResultsTakeTheKeysOfAddingThemHere) {
  TORVACompareResultContainer results, part;
  auto first = Pair(Item(10, 1, 15, 1, "L1", ""), Empty());
  results.Add(first);
  auto dropped = Pair(Item(20, 2, 15, 2, "L2", ""), Empty());
  auto kept = Pair(Item(21, 3, 15, 2, "L3", ""), Item(22, 4, 15, 2, "L3", ""));
  auto onlyB = Pair(Empty(), Item(23, 5, 0, 2, "Q1", ""));
  // The part counts for itself: dropped gets 0, kept 1 and onlyB 2.
  part.Add(dropped);
  part.Add(kept);
  part.Add(onlyB);
  part.RemoveByKey(0);
  // One key was handed out in results, so the part's keys move up by 1: kept goes from 1 to 2 and
  // onlyB from 2 to 3. Key 1, which dropped would have had, stays unused, and the next result
  // added gets 4.
  results.Append(part);
  EXPECT_EQ(part.Count(), 0);
  ASSERT_EQ(results.Count(), 3);
  EXPECT_EQ(results.GetItem(1), kept);
  EXPECT_EQ(kept->GetKey(), 2);
  EXPECT_EQ(kept->GetItemB()->GetIndex(), 2);
  EXPECT_EQ(onlyB->GetItemB()->GetIndex(), 3);
  EXPECT_EQ(results.GetByKey(3), onlyB);
  EXPECT_EQ(results.GetByKey(1), nullptr);
  EXPECT_TRUE(results.Contains(kept.get()));
  EXPECT_FALSE(results.Contains(dropped.get()));
  auto next = Pair(Item(30, 6, 15, 1, "L4", ""), Empty());
  EXPECT_EQ(results.Add(next), 3);
  EXPECT_EQ(next->GetKey(), 4);
  // An emptied part starts its keys again.
  auto again = Pair(Item(40, 7, 15, 2, "L5", ""), Empty());
  // Unlike Clear, Append leaves its source counting from 0.
  part.Add(again);
  EXPECT_EQ(again->GetKey(), 0);
}

TEST_F(CompareResult, KeyComesFromTheFirstSideThatHasElements) {
  auto onlyB = Pair(Empty(), Item(30, 4, 0, 2, "Q1", ""));
  // Side A has no element to hold the key, so it is kept on side B, while A's index stays -1.
  onlyB->SetKey(5);
  EXPECT_EQ(onlyB->GetKey(), 5);
  EXPECT_EQ(onlyB->GetItemA()->GetIndex(), -1);
  EXPECT_EQ(Pair(Empty(), Empty())->GetKey(), -1);
  EXPECT_TRUE(onlyB->HasNoReasons());
  EXPECT_FALSE(onlyB->GetFirstFlag());
  onlyB->SetSecondFlag(true);
  EXPECT_TRUE(onlyB->GetSecondFlag());
}

TEST_F(CompareResult, TakeJoinsBothSidesWithoutDuplicates) {
  auto beamA1 = Item(10, 1, 15, 1, "L1", "1/A");
  auto beamA2 = Item(20, 1, 15, 1, "L1", "2/A");
  // Both results share this one item on side B, so after the join it must appear once in the text
  // and not twice.
  auto beamB = Item(30, 2, 15, 1, "L1", "1/A");
  auto first = Pair(beamA1, beamB);
  auto second = Pair(beamA2, beamB);
  TORVACompareResultContainer results;
  results.Add(first);
  results.Add(second);
  EXPECT_TRUE(first->CanTake(*second));
  EXPECT_TRUE(first->Take(*second));
  // By now the elements of second carry first's key. Removing second must not drop the entry for
  // that key, which the lookup further down checks.
  results.Remove(second.get());
  EXPECT_EQ(first->GetRelationText(), "首层 L1 (10) 1/A  +  首层 L1 (20) 2/A|首层 L1 (30) 1/A");
  // The taken elements now carry the first result's key.
  EXPECT_EQ(beamA2->GetIndex(), first->GetKey());
  EXPECT_EQ(results.GetByKey(first->GetKey()), first);
  // Another element definition on side A cannot be taken.
  EXPECT_FALSE(first->CanTake(*Pair(Item(40, 3, 15, 1, "L2", ""), Empty())));
}

TEST_F(CompareResult, RelationTextMatchesItsGoldenFile) {
  TORVACompareResultContainer results;
  auto pair = Pair(Item(10, 1, 15, 1, "L1", "1/A"), Item(30, 2, 15, 1, "L1", "1/A"));
  // Neither result is in a container yet; joining does not need keys. The key is given when pair
  // is added afterwards.
  pair->Take(*Pair(Item(20, 1, 15, 2, "L1", "2/B"), Empty()));
  results.Add(pair);
  results.Add(Pair(Empty(), Item(40, 3, 0, 2, "Q1", "")));
  results.Add(Pair(Item(50, 4, 0, 1, "Q2", "3/C"), Empty()));
  // One line per result in list order, ending in CR LF, with "|" between the sides and "  +  "
  // between elements of one side. An element without axis text still leaves the space after its
  // bracket.
  const std::string golden =
      "首层 L1 (10) 1/A  +  第2层 L1 (20) 2/B|首层 L1 (30) 1/A\r\n"
      "(-1) <>|第2层 Q1 (40) \r\n"
      "首层 Q2 (50) 3/C|(-1) <>\r\n";
  results.ExportRelationText(Box / "pairs.TXT");
  EXPECT_EQ(base::ReadFileBytes(Box / "pairs.TXT"), base::Utf8ToGbk(golden));

  // Names: ".txt" in any case kept, otherwise added; the default lands inside the documents
  // folder.
  EXPECT_EQ(TORVACompareResultContainer::RelationTextFileName(" a/pairs "), "a/pairs.txt");
  EXPECT_EQ(TORVACompareResultContainer::RelationTextFileName("pairs.Txt"), "pairs.Txt");
  // Another extension is not replaced; ".txt" goes after it.
  EXPECT_EQ(TORVACompareResultContainer::RelationTextFileName("pairs.csv"), "pairs.csv.txt");
  const std::string byDefault = base::IncludeTrailingPathDelimiter(base::GetUserDocumentsPath()) +
                                "_图元关系" + orva::ORVAAppInfo::Current()->GetVersion() + ".txt";
  EXPECT_EQ(TORVACompareResultContainer::RelationTextFileName(""), byDefault);
  // The export does not create folders, as the last check shows, so the folder must exist first.
  base::ForceDirectories(base::GetUserDocumentsPath());
  // A name of blanks counts as empty and leads to the default name.
  results.ExportRelationText("  ");
  EXPECT_EQ(base::ReadFileBytes(byDefault), base::Utf8ToGbk(golden));
  // A folder that does not exist: an error, nothing written.
  EXPECT_THROW(results.ExportRelationText(Box / "missing/pairs"), base::Exception);
}

TEST_F(CompareResult, EvaluateAllRunsEveryResultInOrder) {
  // Logs its id in place of a real evaluation. Both sides are null, so adding and running such
  // results must work without items. Log is a reference, so the vector must outlive the results.
  struct TCounting : TORVACompareResult {
    TCounting(std::vector<int>& log, int id)
        : TORVACompareResult(nullptr, nullptr), Log(log), Id(id) {}
    void Evaluate() override { Log.push_back(Id); }
    std::vector<int>& Log;
    int Id;
  };
  std::vector<int> log;
  TORVACompareResultContainer results;
  for (int id : {1, 2, 3}) results.Add(std::make_shared<TCounting>(log, id));
  results.EvaluateAll(nullptr);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

// Taken in parts, the results leave the container empty (its keys too) and live on until
// every part that held them is let go; later keys go on from the last.
TEST_F(CompareResult, ResultsTakenInPartsLiveUntilTheirPartsAreLetGo) {
  TORVACompareResultContainer results;
  // Weak pointers watch the results without keeping them alive.
  std::vector<std::weak_ptr<TORVACompareResult>> made;
  for (int i = 0; i < 5; ++i) {
    auto pair = Pair(Item(10 + i, 1 + i, 15, 1, "L", ""), Empty());
    made.push_back(pair);
    // Moved in, so the container is left as the sole strong owner and the later expiry checks mean
    // something.
    results.Add(std::move(pair));
  }
  // Five results in parts of two make 2 + 2 + 1, hence at least three parts; the check leaves room
  // for more.
  std::vector<std::shared_ptr<void>> parts = results.TakeInParts(2);
  EXPECT_EQ(results.Count(), 0);
  EXPECT_EQ(results.GetByKey(0), nullptr);
  EXPECT_GE(parts.size(), 3u);  // the list alone takes three
  for (const auto& result : made) EXPECT_FALSE(result.expired());
  while (!parts.empty()) parts.pop_back();
  for (const auto& result : made) EXPECT_TRUE(result.expired());
  // The position starts again at 0, but keys 0 to 4 are used up, so the key is 5.
  EXPECT_EQ(results.Add(Pair(Item(30, 9, 15, 1, "L", ""), Empty())), 0);
  EXPECT_EQ(results.GetItem(0)->GetKey(), 5);
}

}  // namespace
}  // namespace vpq
