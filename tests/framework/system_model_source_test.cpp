/*
 * Feeds small texts of model statements to TSystemModelSource and reads the built model back.
 * AddText takes a text together with the file name to use in messages and may be called several
 * times; Build then makes the model for the shared test engine. Good texts are checked through the
 * tables, fields and records they produce. Bad ones must end in ESystemModelSourceError, and the
 * table of faults also checks the file and line in the message.
 */
#include "framework/system_model_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework_test_util.h"
#include "platform/zeb_classes.h"

namespace orva {
namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// A values line is matched to the columns line by position: the second floor gives 2, its name, ~
// for a left-out Elev and "" for an empty Built. A row line names its fields instead, so Wall can
// leave out its key and Heavy. Quotes keep the blank inside a name.
constexpr char kFloors[] = R"(
model Caption="测试" Version=2.0
database DB
table Floor
field ID Key
field Name ShortString Caption="名称"
field Elev Float Default=0
field Built DateTime
columns ID Name Elev Built
values 1 "一层" 0 "2026-12-11"
values 2 "二 层" ~ ""   # a comment after the values

table Wall
field ID Key
field FloorID Ref Table=Floor
field Note String
field Heavy Boolean Default=False
row FloorID=2 Note="say \"hi\"\nbye"

table Options Kind=Property
field Flag Boolean Default=True
field Count Integer Default=9
row
)";

// Later files may reopen a database and refer to tables of earlier files.
constexpr char kMore[] = R"(
database DB
table Slab Like=Wall
row FloorID=1
)";

TEST(SystemModelSource, BuildsTablesFieldsAndRowsFromSeveralTexts) {
  TSystemModelSource source;
  source.AddText(kFloors, "floors.txt");
  source.AddText(kMore, "more.txt");
  auto model = source.Build(*test::Engine());

  EXPECT_EQ(model->State(), zeb::TZEBState::Ready);
  EXPECT_EQ(model->Props().Caption, "测试");
  auto floor = model->FindTable("DB", "Floor");
  ASSERT_TRUE(floor);
  ASSERT_EQ(floor->Count(), 2);
  EXPECT_EQ(floor->Item(0)->GetAsString("Name"), "一层");
  EXPECT_EQ(floor->Item(1)->GetAsString("Name"), "二 层");
  EXPECT_EQ(floor->Item(1)->GetAsFloat("Elev"), 0.0) << "a left-out field takes its default";
  EXPECT_TRUE(floor->Item(1)->IsNull("Built")) << "an empty date is null";
  EXPECT_DOUBLE_EQ(floor->Item(0)->GetAsDateTime("Built"), base::EncodeDate(2026, 12, 11));
  auto name = floor->Schema()->Fields().ByName("Name");
  EXPECT_EQ(name->Props().Caption, "名称");
  EXPECT_EQ(name->Props().DataType, TZEBDataType::dtShortString);

  auto wall = model->FindTable("DB", "Wall");
  ASSERT_EQ(wall->Count(), 1);
  // kFloors is a raw string, so the text itself holds the backslashes; the parser has to turn them
  // into real quotes and a line break.
  EXPECT_EQ(wall->Item(0)->GetAsString("Note"), "say \"hi\"\nbye");
  // FloorID=2 leads to the floor whose ID is 2. Ref is given the field name with a leading ~.
  EXPECT_EQ(wall->Item(0)->Ref("~FloorID")->GetAsString("Name"), "二 层");
  EXPECT_GT(wall->Item(0)->ID(), 0) << "rows without a key are numbered";

  auto slab = model->FindTable("DB", "Slab");
  ASSERT_TRUE(slab);
  // Slab states no field of its own: ID, FloorID, Note and Heavy come through Like=Wall from the
  // other text, and FloorID stays a reference.
  EXPECT_EQ(slab->Schema()->Fields().Count(), 4);
  EXPECT_EQ(slab->Schema()->Fields().ByName("FloorID")->Kind(), TZEBFieldKind::fkForeignKey);

  // The cast yields null unless Kind=Property made a property table, so it is asserted before use.
  // The bare row line gives no values, hence both reads below show defaults.
  auto options = std::dynamic_pointer_cast<zeb::IZEBPropTable>(model->FindTable("DB", "Options"));
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->ReadBoolean("Flag"));
  EXPECT_EQ(options->ReadText("Count"), "9");
}

TEST(SystemModelSource, EnumerationsAndExtendedProperties) {
  TSystemModelSource source;
  source.AddText(R"(
database DB
table T
field ID Key
field Kind Enum Items="砼|砌体|其他" Default=2 Caption="类别"
field Height Float Ext="VisibleFlag=True | Unit=mm"
columns ID Kind
values 1 1
values 2 ~
)",
                 "t.txt");
  auto model = source.Build(*test::Engine());
  auto table = model->FindTable("DB", "T");
  auto kind = table->Schema()->Fields().ByName("Kind");
  EXPECT_EQ(kind->Kind(), TZEBFieldKind::fkEnum);
  // The Items value is split at each bar, while the Ext value checked below keeps its bar and
  // blanks and reads back as written.
  EXPECT_EQ(kind->EnumNames(), (std::vector<std::string>{"砼", "砌体", "其他"}));
  EXPECT_EQ(table->Item(0)->GetAsInteger("Kind"), 1);
  EXPECT_EQ(table->Item(1)->GetAsInteger("Kind"), 2) << "a left-out item takes the default";
  EXPECT_EQ(table->Schema()->Fields().ByName("Height")->ExtPropDefs()->GetAsText(),
            "VisibleFlag=True | Unit=mm");
}

TEST(SystemModelSource, FaultsNameFileAndLine) {
  struct TCase {
    const char* Text;
    const char* Expected;  // part of the message after "f.txt:<line>: "
  };
  const TCase cases[] = {
      {"table T", "f.txt:1: a table outside a database"},
      {"database DB\ntable T\nfield A Currency", "f.txt:3: unknown field type Currency"},
      {"database DB\ntable T\nfield A Integer\nrow A=1.5", "f.txt:4: [1.5] is no value of field A"},
      {"database DB\ntable T\nfield A Boolean\nrow A=yes", "f.txt:4: [yes] is no value"},
      {"database DB\ntable T\nfield A Integer\nrow B=1", "f.txt:4: table T has no field B"},
      {"database DB\ntable T\ntable t", "f.txt:3: table t is already defined at f.txt:2"},
      {"database DB\ntable T\nfield A Integer\ncolumns A\nvalues 1 2", "f.txt:5: expected 1"},
      {"database DB\ntable T\nfield A String\nrow A=\"open", "f.txt:4: missing closing"},
      {"database DB\ntable T\nfield R Ref", "f.txt:3: a Ref field needs Table="},
      {"database DB\ntable T\nfield E Enum", "f.txt:3: an Enum field needs Items="},
      {"database DB\ntable T\nfield A Integer Items=a|b", "f.txt:3: unknown field attribute"},
      {"database DB\ntable T\nfield A Integer Default=z", "f.txt:3: [z] is no value"},
      {"database DB\ntable T\nfield A Integer\nrow\nfield B Integer", "f.txt:5: fields must"},
      {"frobnicate", "f.txt:1: unknown statement frobnicate"},
  };
  for (const auto& c : cases) {
    // A new source for each case, so that tables of one faulty text cannot cause the error of the
    // next.
    TSystemModelSource source;
    try {
      source.AddText(c.Text, "f.txt");
      source.Build(*test::Engine());
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const ESystemModelSourceError& e) {
      // Expected is looked for anywhere in the message and includes the file and line prefix, so a
      // right complaint about the wrong line fails too.
      EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos)
          << c.Text << "\n -> " << e.what();
    }
  }
}

// Table F holds only ID 1 while W refers to 5. AddText stands outside the EXPECT_THROW, so the
// text must be accepted and the fault found by Build.
TEST(SystemModelSource, AReferenceToAMissingRecordIsRefusedAtBuild) {
  TSystemModelSource source;
  source.AddText(
      "database DB\ntable F\nfield ID Key\nrow ID=1\ntable W\nfield ID Key\n"
      "field FID Ref Table=F\nrow FID=5\n",
      "f.txt");
  EXPECT_THROW(source.Build(*test::Engine()), ESystemModelSourceError);
}

}  // namespace
}  // namespace orva
