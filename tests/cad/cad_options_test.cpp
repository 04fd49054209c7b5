/*
 * Checks how TMXTCADOptions reads, splits, validates and restores the settings held in a one-row
 * CADOptions table. Each test builds its table through the fixture, wraps it in an options object
 * and compares what the getters return. The options object works on the live row: edits made
 * through the table show up in the getters, and the codes Validate rewrites are read back the same
 * way. A null table is accepted too and yields the defaults.
 */
#include "cad/cad_options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"

namespace mxt::test {
namespace {

class CADOptionsTest : public ::testing::Test {
 protected:
  // A CADOptions table with the named text fields, an integer field and, when asked, the
  // text height rate; one row holding the given texts.
  std::shared_ptr<zeb::IZEBTable> OptionsTable(const std::map<std::string, std::string>& texts,
                                               bool withRate = false, double rate = 0);
  // Keeps a reference to each model built, so the models last as long as the fixture, whatever the
  // returned tables hold themselves.
  std::vector<std::shared_ptr<zeb::IZEBModel>> Models;
};

std::shared_ptr<zeb::IZEBTable> CADOptionsTest::OptionsTable(
    const std::map<std::string, std::string>& texts, bool withRate, double rate) {
  auto model = Engine()->CreateModel(false);
  auto schema = model->CreateDatabase("Business")->CreateTable("CADOptions")->Schema();
  Key(*schema, "ID");
  for (const auto& [name, text] : texts) Data(*schema, name, kShort);
  Data(*schema, "CADWinAboveFloorHeight", kInt);
  if (withRate) Data(*schema, "CADTextHeightRate", kFloat);
  // The fields are added before the model becomes Ready and the row is made after it; adding a
  // field later means going back to Design first.
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("Business", "CADOptions");
  auto row = table->NewRecord();
  for (const auto& [name, text] : texts) row->SetAsString(name, text);
  row->SetAsInteger("CADWinAboveFloorHeight", 900);
  if (withRate) row->SetAsFloat("CADTextHeightRate", rate);
  table->Append(row);
  Models.push_back(model);
  return table;
}

TEST_F(CADOptionsTest, MissingRecordOrFieldsReadTheirDefaults) {
  const TMXTCADOptions none(nullptr);
  EXPECT_EQ(none.GetIntOption("CADWinAboveFloorHeight"), 0);
  EXPECT_EQ(none.GetStrOption("CADDoorCode"), "");
  EXPECT_EQ(none.GetTextHeightRate(), 1.0);

  const TMXTCADOptions options(OptionsTable({{"CADDoorCode", "M"}}));
  EXPECT_EQ(options.GetIntOption("CADWinAboveFloorHeight"), 900);
  EXPECT_EQ(options.GetIntOption("CADPileHeight"), 0) << "a field the record lacks";
  EXPECT_EQ(options.GetStrOption("CADWindowCode"), "");
  EXPECT_EQ(options.GetTextHeightRate(), 1.0) << "no rate field";
  // A rate of 0.8 differs from the default 1.0, so this shows that the field is really read.
  EXPECT_EQ(TMXTCADOptions(OptionsTable({}, true, 0.8)).GetTextHeightRate(), 0.8);
}

TEST_F(CADOptionsTest, CodeListsSplitAtCommasOnly) {
  const TMXTCADOptions options(OptionsTable({{"CADDoorCode", "M, MC"}, {"CADKZCode", "KZ"}}));
  // The blank after the comma stays part of the second code, which is why "M, M" passes validation
  // below while "M,M" fails.
  EXPECT_EQ(options.GetCodeList("CADDoorCode"), (std::vector<std::string>{"M", " MC"}));
  EXPECT_EQ(options.GetCodeList("CADKZCode"), (std::vector<std::string>{"KZ"}));
  // A missing field gives an empty list, not a list holding one empty string.
  EXPECT_TRUE(options.GetCodeList("CADWindowCode").empty());
}

TEST_F(CADOptionsTest, ValidationReportsTheFirstGroupWithARepeatedCode) {
  // Codes are compared within a group and without regard to case: M and m clash between door and
  // window, while L may serve both a door and a beam. Where beam and column codes both repeat, the
  // beam message wins.
  const struct {
    const char* Name;
    std::map<std::string, std::string> Texts;
    const char* Message;  // nullptr: valid
  } cases[] = {
      {"distinct codes",
       {{"CADDoorCode", "M"}, {"CADWindowCode", "C"}, {"CADKZCode", "KZ"}},
       nullptr},
      {"door M, window m",
       {{"CADDoorCode", "M"}, {"CADWindowCode", "m"}},
       kMsgCADDuplicateDoorCode},
      {"M,M in one field", {{"CADDoorCode", "M,M"}}, kMsgCADDuplicateDoorCode},
      {"blank keeps codes apart", {{"CADDoorCode", "M, M"}}, nullptr},
      {"beam before column",
       {{"CADKLCode", "KL"}, {"CADLCode", "kl"}, {"CADKZCode", "KZ"}, {"CADGZCode", "KZ"}},
       kMsgCADDuplicateBeamCode},
      {"column only", {{"CADKZCode", "KZ"}, {"CADKZZCode", "KZ"}}, kMsgCADDuplicateColumnCode},
      {"same code across groups", {{"CADDoorCode", "L"}, {"CADLCode", "L"}}, nullptr},
  };
  for (const auto& c : cases) {
    TMXTCADOptions options(OptionsTable(c.Texts));
    // The stale text proves that a successful validation clears the message.
    std::string message = "stale";
    EXPECT_EQ(options.Validate(message), c.Message == nullptr) << c.Name;
    EXPECT_EQ(message, c.Message ? c.Message : "") << c.Name;
  }
}

TEST_F(CADOptionsTest, ValidationMakesFullWidthCodesHalfWidthWhateverItsAnswer) {
  // A full-width M (U+FF2D) in the window codes repeats the door code once normalised.
  TMXTCADOptions options(OptionsTable({{"CADDoorCode", "M"}, {"CADWindowCode", "\xEF\xBC\xAD"}}));
  std::string message;
  EXPECT_FALSE(options.Validate(message));
  EXPECT_EQ(message, kMsgCADDuplicateDoorCode);
  EXPECT_EQ(options.GetStrOption("CADWindowCode"), "M");

  // The literal is split because a hex escape takes every hex digit that follows, so an adjoining
  // C would be read as part of \xAD.
  TMXTCADOptions valid(OptionsTable({{"CADDoorCode",
                                      "\xEF\xBC\xAD"
                                      "C"}}));
  EXPECT_TRUE(valid.Validate(message));
  EXPECT_EQ(valid.GetStrOption("CADDoorCode"), "MC");
}

TEST_F(CADOptionsTest, RestoreValuesPutsTheSnapshotBackOnlyOntoTheSameFields) {
  auto table = OptionsTable({{"CADDoorCode", "M"}});
  TMXTCADOptions options(table);
  options.SaveValues();
  table->Item(0)->SetAsString("CADDoorCode", "FM");
  table->Item(0)->SetAsInteger("CADWinAboveFloorHeight", 1000);
  options.RestoreValues();
  EXPECT_EQ(options.GetStrOption("CADDoorCode"), "M");
  EXPECT_EQ(options.GetIntOption("CADWinAboveFloorHeight"), 900);

  // A field added since the snapshot: the counts differ and nothing changes.
  options.SaveValues();
  table->Item(0)->SetAsString("CADDoorCode", "FM");
  auto model = table->Model();
  model->SetState(zeb::TZEBState::Design);
  Data(*table->Schema(), "CADPileCode", kShort);
  model->SetState(zeb::TZEBState::Ready);
  // The door code still reads FM afterwards; a partial restore of the matching fields would have
  // brought back M.
  options.RestoreValues();
  EXPECT_EQ(options.GetStrOption("CADDoorCode"), "FM");
}

}  // namespace
}  // namespace mxt::test
