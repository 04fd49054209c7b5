/*
 * Checks that relations between rooms, finishes and drawn elements survive being stored as
 * separator-joined text in property tables. The round-trip tests fill one store, save it, load a
 * second store from the same model and compare the pairs in order. Hand-written field texts then
 * show how loading treats malformed and repeated items. The last tests run the stores on a model
 * without their tables and on the model of an opened comparison, whose fields must match the names
 * listed here.
 */
#include "compare/room_relations.h"

#include <gtest/gtest.h>

#include "compare/compare_fixture.h"
#include "engine/engine_fixture.h"
#include "engine/schema.h"

namespace vpq {
namespace {

using zeb::TZEBDataType;
using TPairs = std::vector<std::pair<std::string, std::string>>;

// Flattens a hash into string pairs in iteration order, so that expectations also pin the order
// and any duplicates.
template <class THash>
TPairs PairsOf(const THash& hash) {
  TPairs pairs;
  for (const auto& node : hash) {
    // ID hashes hold numbers and the others strings. The choice must be made at compile time,
    // since neither branch compiles for the other kind.
    if constexpr (std::is_same_v<THash, TVPQIdHash>) {
      pairs.emplace_back(std::to_string(node.Key), std::to_string(node.Value));
    } else {
      pairs.emplace_back(node.Key, node.Value);
    }
  }
  return pairs;
}

// A comparison model with the three relation property tables.
std::shared_ptr<zeb::IZEBModel> RoomRelationModel() {
  auto model = zeb::test::Engine()->CreateModel(false);
  auto db = model->CreateDatabase("VPQ");
  const std::pair<const char*, std::vector<std::string>> tables[] = {
      {kRoomEDOCompareRelationTable,
       {"EDOInfosAFindBHash", "EDOInfosBFindAHash", "EDOInfoInEDOInfosHashA",
        "EDOInfoInEDOInfosHashB"}},
      {kFinishRoomRelationTable,
       {"FinishRoomRelationHashA", "FinishRoomRelationHashB", "FinishRoomEntRelationHashA",
        "FinishRoomEntRelationHashB", "RoomHasFinishEntHashA", "RoomHasFinishEntHashB",
        "FinishEntHasEdosHashA", "FinishEntHasEdosHashB"}},
      {kRoomIDHasFinishIDsTable, {"RoomIDHasFinishIDsHashA", "RoomIDHasFinishIDsHashB"}},
  };
  for (const auto& [name, fields] : tables) {
    // The Property kind matters: Props casts to the property table interface and yields null for
    // another kind.
    auto table = db->CreateTable(name, zeb::TZEBTableKind::Property);
    zeb::test::AddKeyed(*table->Schema());
    for (const auto& field : fields)
      zeb::test::AddData(*table->Schema(), field, TZEBDataType::dtString);
  }
  // Set after the schemas are complete.
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

std::shared_ptr<zeb::IZEBPropTable> Props(zeb::IZEBModel& model, const char* table) {
  return std::dynamic_pointer_cast<zeb::IZEBPropTable>(model.FindTable("VPQ", table));
}

TEST(RelationText, EscapesSeparatorsAndReadsOldTexts) {
  // The separators # @ + , become ^H ^A ^P ^C, and ^ itself is doubled. The doubling keeps reading
  // unambiguous: a plain "a^Hb" is stored as "a^^Hb" and comes back unchanged, not as "a#b".
  const std::pair<const char*, const char*> cases[] = {
      {"a#b@c+d,e", "a^Hb^Ac^Pd^Ce"}, {"x^y", "x^^y"}, {"^$O^$", "^^$O^^$"}, {"客厅 1", "客厅 1"}};
  for (const auto& [plain, stored] : cases) {
    EXPECT_EQ(VPQRelationText::Escape(plain), stored);
    EXPECT_EQ(VPQRelationText::Unescape(stored), plain);
  }
  // Texts written without escapes: a "^" before anything else, or at the end, stays.
  for (const char* old : {"^$O^$Neil^$;5", "a^", "^x"})
    EXPECT_EQ(VPQRelationText::Unescape(old), old);
}

TEST(SavedEDOCompareRelation, OneRoomAgainstTwoRoundTrips) {
  auto model = RoomRelationModel();
  TVPQSavedEDOCompareRelation relation(model);
  const std::vector<TVPQRelationEdo> a = {{32, "客厅 1", 11, "A-1"}};
  // The third entry repeats the first except for letter case. The group text lists that room once,
  // but InGroupB still gets a separate key for each spelling.
  const std::vector<TVPQRelationEdo> b = {
      {32, "O'Neil#1", 21, "A-1"}, {32, "x@y+z,w^v", 22, "B-2"}, {32, "o'neil#1", 21, "A-1"}};
  relation.AddPair(a, b);
  // Not a room or finish, or an empty side: not counted.
  relation.AddPair({{15, "墙", 1, ""}}, {{32, "r", 2, ""}});
  relation.AddPair(a, {});
  // A finish pair counts; its texts carry no name.
  relation.AddPair({{35, "踢脚", 12, "C-3"}}, {{35, "踢脚", 23, "C-3"}});

  // Each element reads as name(ID)axis text, and a semicolon joins the members of a group. The
  // hash holds the plain names; escaping belongs to the stored text.
  const std::string groupB = "O'Neil#1(21)A-1;x@y+z,w^v(22)B-2";
  EXPECT_EQ(PairsOf(relation.AFindB()),
            (TPairs{{"客厅 1(11)A-1", groupB}, {"(12)C-3", "(23)C-3"}}));
  EXPECT_EQ(PairsOf(relation.InGroupB()), (TPairs{{"O'Neil#1(21)A-1", groupB},
                                                  {"x@y+z,w^v(22)B-2", groupB},
                                                  {"o'neil#1(21)A-1", groupB}}));
  // Side A had one element in each counted pair, and a side gets group entries when it has
  // several.
  EXPECT_TRUE(PairsOf(relation.InGroupA()).empty());

  relation.Save();
  // A fresh store on the same model, so what it holds can have come from the saved text alone.
  TVPQSavedEDOCompareRelation loaded(model);
  loaded.Load();
  EXPECT_EQ(PairsOf(loaded.AFindB()), PairsOf(relation.AFindB()));
  EXPECT_EQ(PairsOf(loaded.BFindA()), PairsOf(relation.BFindA()));
  EXPECT_EQ(PairsOf(loaded.InGroupB()), PairsOf(relation.InGroupB()));
  EXPECT_TRUE(PairsOf(loaded.InGroupA()).empty());

  // Hand-written text: the first value of a key wins, malformed items are skipped.
  Props(*model, kRoomEDOCompareRelationTable)
      ->WriteText("EDOInfosAFindBHash", " k@v1 #k@v2#x@y@z##@v#k2@#nothing#old^$t@w");
  // Blanks around " k@v1 " are trimmed, k@v2 loses to the earlier k, and x@y@z keeps its first two
  // parts. Items with no key, no value or no @ are dropped.
  loaded.Load();
  EXPECT_EQ(PairsOf(loaded.AFindB()), (TPairs{{"k", "v1"}, {"x", "y"}, {"old^$t", "w"}}));
  loaded.Clear();
  EXPECT_TRUE(PairsOf(loaded.BFindA()).empty());
}

TEST(RoomFinishRelation, FinishesRoundTrip) {
  auto model = RoomRelationModel();
  TVPQRoomFinishRelation relation(model);
  // The first two entries are identical, and adding them yields one pair in each hash.
  const std::vector<TVPQRoomFinish> finishes = {
      {35, "踢脚 O'Neil", 5, 50}, {35, "踢脚 O'Neil", 5, 50}, {36, "a,b+c#d", 6, 60}};
  relation.AddRoomFinishes(true, 7, finishes);
  relation.AddRoomFinishIDs(true, 7, finishes);
  relation.AddRoomFinishIDs(false, 8, {{35, "", 9, 90}});
  relation.FinishRoomRelation(true).Add(50, 7);
  relation.FinishRoomEntRelation(false).Add(9, 3);

  // The key is room;type. The value wraps the name in ^$ marks and appends the third number; an
  // apostrophe also turns into ^$, so O'Neil reads O^$Neil.
  EXPECT_EQ(PairsOf(relation.RoomHasFinishEnt(true)),
            (TPairs{{"7;35", "^$踢脚 O^$Neil^$;5"}, {"7;36", "^$a,b+c#d^$;6"}}));
  EXPECT_EQ(PairsOf(relation.FinishEntHasEdos(true)),
            (TPairs{{"7;35;^$踢脚 O^$Neil^$", "50"}, {"7;36;^$a,b+c#d^$", "60"}}));
  EXPECT_EQ(PairsOf(relation.RoomIDHasFinishIDs(true)), (TPairs{{"7", "50"}, {"7", "60"}}));

  // The ID pairs live in a table of their own, so both saves, and later both loads, are needed for
  // a full round trip.
  relation.SaveFinishRoom();
  relation.SaveRoomFinishIDs();
  TVPQRoomFinishRelation loaded(model);
  loaded.LoadFinishRoom();
  loaded.LoadRoomFinishIDs();
  for (const bool side : {true, false}) {
    EXPECT_EQ(PairsOf(loaded.RoomHasFinishEnt(side)), PairsOf(relation.RoomHasFinishEnt(side)));
    EXPECT_EQ(PairsOf(loaded.FinishEntHasEdos(side)), PairsOf(relation.FinishEntHasEdos(side)));
    EXPECT_EQ(PairsOf(loaded.RoomIDHasFinishIDs(side)), PairsOf(relation.RoomIDHasFinishIDs(side)));
    EXPECT_EQ(PairsOf(loaded.FinishRoomRelation(side)), PairsOf(relation.FinishRoomRelation(side)));
    EXPECT_EQ(PairsOf(loaded.FinishRoomEntRelation(side)),
              PairsOf(relation.FinishRoomEntRelation(side)));
  }

  // Hand-written: pairs with a 0 (or no number) on either side are skipped, duplicates kept.
  Props(*model, kRoomIDHasFinishIDsTable)
      ->WriteText("RoomIDHasFinishIDsHashA", "1,2+3,0+0,4+x,5+ 6,7 ++1,2+8");
  Props(*model, kFinishRoomRelationTable)
      ->WriteText("RoomHasFinishEntHashB", "k,v+k,v+,v+k,+old^$,x");
  // Loading replaces what the store held: the pairs from room 7 are gone afterwards.
  loaded.LoadRoomFinishIDs();
  loaded.LoadFinishRoom();
  // Blanks around " 6,7 " are trimmed and the lone 8 is dropped. The repeated 1,2 stays, although
  // adding the same finish twice does not repeat it.
  EXPECT_EQ(PairsOf(loaded.RoomIDHasFinishIDs(true)), (TPairs{{"1", "2"}, {"6", "7"}, {"1", "2"}}));
  EXPECT_EQ(PairsOf(loaded.RoomHasFinishEnt(false)),
            (TPairs{{"k", "v"}, {"k", "v"}, {"old^$", "x"}}));
}

TEST(RoomRelations, MissingTablesAreSkipped) {
  auto model = zeb::test::Engine()->CreateModel(false);
  model->CreateDatabase("VPQ");
  model->SetState(zeb::TZEBState::Ready);
  TVPQSavedEDOCompareRelation saved(model);
  saved.AddPair({{32, "r", 1, ""}}, {{32, "s", 2, ""}});
  saved.Save();
  saved.Load();
  // A load that finds no table leaves the pairs in memory as they were instead of clearing them.
  EXPECT_EQ(saved.AFindB().Count(), 1u);
  TVPQRoomFinishRelation finishes(model);
  finishes.AddRoomFinishIDs(true, 1, {{35, "", 2, 3}});
  finishes.SaveFinishRoom();
  finishes.SaveRoomFinishIDs();
  finishes.LoadFinishRoom();
  finishes.LoadRoomFinishIDs();
  EXPECT_EQ(finishes.RoomIDHasFinishIDs(true).Count(), 1u);
}

class RoomRelationsInComparison : public test::SampleComparison {};

TEST_F(RoomRelationsInComparison, TheComparisonModelKeepsThem) {
  auto model = Project->GetModel();
  // Every table and field the stores use is in the comparison model.
  auto expected = RoomRelationModel();
  for (const char* name :
       {kRoomEDOCompareRelationTable, kFinishRoomRelationTable, kRoomIDHasFinishIDsTable}) {
    // Fails for a missing table and also for one that is not a property table.
    ASSERT_TRUE(Props(*model, name)) << name;
    auto& fields = expected->FindTable("VPQ", name)->Schema()->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
      const std::string& field = fields.Item(i)->Name();
      // Picks out the relation fields and passes over the others in the schema, such as those from
      // AddKeyed.
      if (field.ends_with("Hash") || field.ends_with("HashA") || field.ends_with("HashB")) {
        EXPECT_TRUE(model->FindTable("VPQ", name)->HasField(field)) << name << "." << field;
      }
    }
  }
  TVPQSavedEDOCompareRelation relation(model);
  relation.AddPair({{32, "办公室", 11, "A-1"}}, {{32, "办公室", 21, "A-1"}});
  relation.Save();
  TVPQSavedEDOCompareRelation loaded(model);
  loaded.Load();
  EXPECT_EQ(PairsOf(loaded.AFindB()), (TPairs{{"办公室(11)A-1", "办公室(21)A-1"}}));
}

}  // namespace
}  // namespace vpq
