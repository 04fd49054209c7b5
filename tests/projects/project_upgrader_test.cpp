/*
 * Brings project models up to date with a rule template and checks the outcome on small models
 * built in memory, one for the project and one for the template. The schema tests list field
 * differences and apply them; the refresh tests replace dictionary and rule rows while carrying
 * over what the user chose; the last tests find the template of a project and read the shipped
 * ones. Each model passes through the same order: tables are defined first, then its state is set
 * to Ready, and rows are added after that. Values mostly differ between the two sides, so a result
 * shows which side it came from.
 */
#include "projects/project_upgrader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"
#include "projects/schema_difference.h"

namespace mxt::test {
namespace {

// A table of "Name:kind" columns: key, int, short, text, float, enum, ref=Db.Table.
std::shared_ptr<zeb::IZEBTable> MakeTable(zeb::IZEBDatabase& db, const std::string& name,
                                          const std::vector<std::string>& columns) {
  auto table = db.CreateTable(name);
  // Fields are added in the order of the list, and that order matters: the difference lines and
  // the FieldNames checks both depend on it.
  auto& schema = *table->Schema();
  for (const auto& column : columns) {
    // The first colon splits the text, so "Kind:ref=Master" gives the field "Kind" and the kind
    // "ref=Master".
    const auto colon = column.find(':');
    const std::string field = column.substr(0, colon);
    const std::string kind = column.substr(colon + 1);
    if (kind == "key") {
      Key(schema, field);
    } else if (kind == "int") {
      Data(schema, field, kInt);
    } else if (kind == "short") {
      Data(schema, field, kShort);
    } else if (kind == "float") {
      Data(schema, field, kFloat);
    } else if (kind == "enum") {
      // The enumeration has the integer data type, which is why the tests write and read such a
      // field as a number.
      auto f = schema.Fields().Add(zeb::TZEBFieldKind::fkEnum, field, kInt);
      // props is a copy, so an edit reaches the field only through SetProps. The same sequence of
      // read, edit and write back is used for fields and schemas further down.
      auto props = f->Props();
      props.EnumText = "A\nB\nC";
      f->SetProps(props);
    } else if (kind.rfind("ref=", 0) == 0) {
      // Searching backwards from position 0 can match only at the start, so the test above is a
      // prefix check. Cutting four characters then leaves the target: "ref=Master" gives "Master".
      Ref(schema, field, kind.substr(4));
    }
  }
  return table;
}

// Returns the database of that name and creates it if the model has none, so a caller can add
// tables without knowing whether the database exists yet.
std::shared_ptr<zeb::IZEBDatabase> Db(zeb::IZEBModel& model, const std::string& name) {
  auto db = model.DatabaseByName(name);
  return db ? db : model.CreateDatabase(name);
}

// Names come in schema order, so comparing the result with a list checks the positions of the
// fields as well as their presence.
std::vector<std::string> FieldNames(const zeb::IZEBTable& table) {
  std::vector<std::string> names;
  const auto& fields = table.Schema()->Fields();
  for (int i = 0; i < fields.Count(); ++i) names.push_back(fields.Item(i)->Name());
  return names;
}

// Template: Business.Wall_GEO (ID, Kind as enum, Height, Material), Business.Room (ID, Area,
// Note), Business.Master, Business.Rule with table definitions. Project: Wall_GEO with Kind a
// foreign key and no Height, Master, plus the tables older versions kept.
struct TSchemaPair {
  // Member initializers create both models before the constructor body runs, so the body can fill
  // them straight away.
  std::shared_ptr<zeb::IZEBModel> Project = Engine()->CreateModel(false);
  std::shared_ptr<zeb::IZEBModel> Template = Engine()->CreateModel(false);

  TSchemaPair() {
    auto tb = Db(*Template, "Business");
    MakeTable(*tb, "Master", {"ID:key"});
    MakeTable(*tb, "Wall_GEO", {"ID:key", "Kind:enum", "Height:float", "Material:short"});
    MakeTable(*tb, "Room", {"ID:key", "Area:float", "Note:short"});
    // Rule has the same fields on both sides and differs only in its option, constants, rules and
    // macro. It therefore yields no difference line, yet applying the schema difference must still
    // copy these definitions.
    auto rule = MakeTable(*tb, "Rule", {"ID:key", "Value:int"})->Schema();
    auto props = rule->Props();
    props.Option = 7;
    rule->SetProps(props);
    rule->SetConstDefs({{"Pi", "3.14", "circle"}});
    rule->SetRuleDefs(2, {{"Positive", "Value > 0", "值必须为正", ""}});
    rule->SetKeyValueMacro({"KV", "Key", "Val"});

    auto pb = Db(*Project, "Business");
    MakeTable(*pb, "Master", {"ID:key"});
    // Kind has the same name on both sides but is a reference here and an enumeration in the
    // template. It has to be replaced, not merely added, and its stored value cannot survive.
    MakeTable(*pb, "Wall_GEO", {"ID:key", "Kind:ref=Master", "Material:short"});
    MakeTable(*pb, "Rule", {"ID:key", "Value:int"})->Schema()->SetConstDefs({{"Old", "1", ""}});
    // The template has none of these four tables. Whether they survive depends on the version
    // handed to the upgrader, not on the difference list.
    for (const char* name : {"WorkConvInfo", "ElementNormWorkItem", "ElementBQWorkItem", "AuxInfo"})
      MakeTable(*pb, name, {"ID:key"});
    Project->SetState(zeb::TZEBState::Ready);
    // The Master row with ID 4 is added before the wall, because the wall's Kind of 4 refers to
    // it.
    AddRow(*Project->FindTable("Business", "Master"), {{"ID", 4}});
    AddRow(*Project->FindTable("Business", "Wall_GEO"),
           {{"ID", 1}, {"Kind", 4}, {"Material", "砖"}});
    Template->SetState(zeb::TZEBState::Ready);
  }
};

TEST(SchemaDifference, ListsMissingAndDifferentFieldsInTemplateOrder) {
  TSchemaPair pair;
  TMXTUpgradeIniFile list;
  list.Build(*pair.Project, *pair.Template);
  // Tables follow the template's order, and so do the fields within each: Kind differs in kind,
  // Height is missing, and Room is missing as a whole and so gives one line per field. ID and
  // Material match and give none, nor do the tables that only the project has.
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Business Wall_GEO Kind",
                                                    "Business Wall_GEO Height", "Business Room ID",
                                                    "Business Room Area", "Business Room Note"}));
  ASSERT_EQ(list.MissingTables().size(), 1u);
  EXPECT_EQ(list.MissingTables()[0]->Name(), "Room");
}

TEST(SchemaDifference, CaseAndBlanksOfTextsGiveNoLine) {
  TSchemaPair pair;
  // Both models leave Ready for Design before their field definitions are edited, and they stay
  // there while the lists are built.
  pair.Project->SetState(zeb::TZEBState::Design);
  pair.Template->SetState(zeb::TZEBState::Design);
  auto edit = [](zeb::IZEBModel& model, const char* hint, const char* unit) {
    auto field = model.FindTable("Business", "Wall_GEO")->Schema()->Fields().ByName("Material");
    auto props = field->Props();
    props.Hint = hint;
    field->SetProps(props);
    // Unit is set as an extended property beside the hint, so the comparison is tried on both
    // kinds of text.
    ExtProp(*field, "Unit", unit);
  };
  edit(*pair.Project, "material", "m3");
  edit(*pair.Template, "MATERIAL", " M3 ");
  TMXTUpgradeIniFile list;
  list.Build(*pair.Project, *pair.Template);
  // "material" against "MATERIAL" and "m3" against " M3 " count as equal. Only the Material line
  // is counted, since the pair still differs in Kind, Height and Room.
  EXPECT_EQ(std::count(list.Lines().begin(), list.Lines().end(), "Business Wall_GEO Material"), 0);

  // A newly required field or a changed default is a different definition.
  for (auto change : {+[](zeb::TZEBFieldSchemaProps& p) { p.Required = true; },
                      +[](zeb::TZEBFieldSchemaProps& p) { p.DefaultText = "'混凝土'"; }}) {
    auto field =
        pair.Template->FindTable("Business", "Wall_GEO")->Schema()->Fields().ByName("Material");
    auto props = field->Props();
    // change is a plain function pointer. The unary plus converts each lambda without captures to
    // one, which gives both the single type that the braced list in the loop needs.
    change(props);
    field->SetProps(props);
    // The edits add up on the template: in the second pass Material is both required and has a new
    // default. The expected count stays 1, because a field gets one line however many of its
    // properties differ. A new list is built each time, apart from the first one.
    TMXTUpgradeIniFile changed;
    changed.Build(*pair.Project, *pair.Template);
    EXPECT_EQ(
        std::count(changed.Lines().begin(), changed.Lines().end(), "Business Wall_GEO Material"),
        1);
  }
}

TEST(SchemaDifference, ApplyCreatesTablesRecreatesChangedKindsAndCopiesDefinitions) {
  TSchemaPair pair;
  // Version 9020 lies between the two limits tested in OlderVersionsLoseTheirWorkTables; this test
  // looks only at tables that the template has too.
  TMXTProjectUpgrader upgrader(pair.Project, pair.Template, 9020);
  upgrader.ApplySchemaDifference();

  auto wall = pair.Project->FindTable("Business", "Wall_GEO");
  // The project began with ID, Kind, Material. Kind is replaced in second place and Height goes to
  // the end, so the result differs from the template's order, where Height comes before Material.
  EXPECT_EQ(FieldNames(*wall), (std::vector<std::string>{"ID", "Kind", "Material", "Height"}))
      << "the re-created field keeps its position, a missing one is added at the end";
  EXPECT_EQ(wall->Schema()->Fields().ByName("Kind")->Kind(), zeb::TZEBFieldKind::fkEnum);
  EXPECT_EQ(wall->Schema()->Fields().ByName("Height")->DataType(), kFloat);

  auto room = pair.Project->FindTable("Business", "Room");
  ASSERT_TRUE(room);
  EXPECT_EQ(FieldNames(*room), (std::vector<std::string>{"ID", "Area", "Note"}));

  auto rule = pair.Project->FindTable("Business", "Rule")->Schema();
  EXPECT_EQ(rule->Props().Option, 7);
  // The template's constants replace the project's instead of joining them: "Old" is gone and "Pi"
  // is the only entry.
  ASSERT_EQ(rule->ConstDefs().size(), 1u);
  EXPECT_EQ(rule->ConstDefs()[0].Name, "Pi");
  ASSERT_EQ(rule->RuleDefs(2).size(), 1u);
  EXPECT_EQ(rule->RuleDefs(2)[0].ErrorMessage, "值必须为正");
  EXPECT_EQ(rule->KeyValueMacro().Value, "Val");

  // The state is set to Ready before the rows are read; the checks up to here needed only the
  // schema.
  pair.Project->SetState(zeb::TZEBState::Ready);
  ASSERT_EQ(wall->Count(), 1);
  EXPECT_EQ(wall->Item(0)->GetAsString("Material"), "砖") << "other values stay";
  EXPECT_TRUE(wall->Item(0)->IsNull("Kind")) << "the replaced field's values are gone";
  EXPECT_TRUE(wall->Item(0)->IsNull("Height"));

  // A second comparison proves the step is complete. It also shows that field order is not a
  // difference, since Height now stands after Material in the project only.
  TMXTUpgradeIniFile again;
  again.Build(*pair.Project, *pair.Template);
  EXPECT_TRUE(again.Lines().empty()) << "applied lines leave no difference";
}

TEST(SchemaDifference, OlderVersionsLoseTheirWorkTables) {
  // From is the version the project comes from; the flags say which groups of old tables should
  // still exist afterwards.
  struct TCase {
    int From;
    bool WorkTablesKept;
    bool AuxKept;
  };
  // The values sit on both sides of each limit: the three work tables go below 9015 and stay from
  // 9015 on, while AuxInfo goes below 9045 and stays from 9045 on.
  for (const TCase& c : {TCase{9014, false, false}, TCase{9015, true, false},
                         TCase{9044, true, false}, TCase{9045, true, true}}) {
    // Applying the difference changes the project, so each case starts from a new pair.
    TSchemaPair pair;
    TMXTProjectUpgrader(pair.Project, pair.Template, c.From).ApplySchemaDifference();
    auto business = pair.Project->DatabaseByName("Business");
    for (const char* name : {"WorkConvInfo", "ElementNormWorkItem", "ElementBQWorkItem"})
      EXPECT_EQ(business->TableByName(name) != nullptr, c.WorkTablesKept) << c.From << name;
    EXPECT_EQ(business->TableByName("AuxInfo") != nullptr, c.AuxKept) << c.From;
  }
}

TEST(SchemaDifference, UnresolvableLinesAreSkipped) {
  TSchemaPair pair;
  // ApplyLine is called directly here, without the upgrader around it, so the test puts the
  // project into Design itself.
  pair.Project->SetState(zeb::TZEBState::Design);
  // In turn: a line with no field, an empty line, a line whose table name is blank, an unknown
  // database, an unknown table, and a field the template's Room lacks. Each must return false and
  // not throw.
  for (const char* line : {"Business Room", "", "Business  Area", "Nowhere Room Area",
                           "Business Missing ID", "Business Room Missing"}) {
    EXPECT_FALSE(MXTSchemaUpgrade::ApplyLine(*pair.Project, *pair.Template, line)) << line;
  }
  // A line naming a template table the project lacks brings the whole table.
  EXPECT_TRUE(MXTSchemaUpgrade::ApplyLine(*pair.Project, *pair.Template, "Business Room Note"));
  // The line named only Note, but ID and Area came with it, as a missing table is created whole.
  EXPECT_EQ(FieldNames(*pair.Project->FindTable("Business", "Room")),
            (std::vector<std::string>{"ID", "Area", "Note"}));
}

TEST(SchemaDifference, FewerDatabasesThanTheTemplateFail) {
  TSchemaPair pair;
  pair.Template->SetState(zeb::TZEBState::Design);
  // The template now has two databases and the project one, so the list cannot be built.
  MakeTable(*Db(*pair.Template, "BQCalcRule"), "QtyCalcRule", {"ID:key"});
  TMXTUpgradeIniFile list;
  try {
    // A try block is used instead of a plain check for a throw because the message matters as
    // well: it has to name the database that is missing.
    list.Build(*pair.Project, *pair.Template);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("BQCalcRule"), std::string::npos) << e.what();
  }
}

// The refresh's tables, built alike in project and template; rows differ per side.
std::shared_ptr<zeb::IZEBModel> RefreshModel(bool isTemplate) {
  auto model = Engine()->CreateModel(false);
  auto b = Db(*model, "Business");
  MakeTable(*b, "ProjInfo", {"ID:key", "BidMode:int", "CalculatorAll:int"});
  MakeTable(*b, "ElementTypeDict", {"ID:key", "Code:short"});
  MakeTable(*b, "TypeDict",
            {"ID:key", "ElementTypeID:int", "Description:short", "Index:int", "Level:int",
             "TypeIndex:int", "TypeID:int"});
  // Type holds the Index of a sub-type in TypeDict, and Material holds a description from
  // MaterialDict. The refresh has to follow such values when those dictionaries change.
  auto wall = MakeTable(*b, "Wall_GEO", {"ID:key", "Type:int", "Material:short"});
  auto material = wall->Schema()->Fields().ByName("Material");
  auto props = material->Props();
  // The default is a quoted text with blanks inside the quotes. The refresh must strip both, since
  // a wall that falls back to it is expected to hold just 混凝土.
  props.DefaultText = "' 混凝土 '";
  props.HasDefault = true;
  material->SetProps(props);
  MakeTable(*b, "MaterialDict", {"ID:key", "ElementTypeID:int", "Description:short"});
  MakeTable(*b, "QtyDict", {"ID:key", "ElementTypeID:int"});
  MakeTable(*b, "InternalQtyDict", {"ID:key", "SubjectElementTypeID:int", "Code:short"});
  MakeTable(*b, "InternalQtyCalcRuleItemDict", {"ID:key", "Description:short"});
  MakeTable(*b, "QtyRangeSettings", {"ID:key", "Low:int"});
  auto lib = Db(*model, "BQCalcRule");
  MakeTable(*lib, "InternalQtyCalcRule",
            {"ID:key", "InternalQtyID:int", "Description:short", "CalcRuleID:int",
             "DefaultCalcRuleID:int"});
  MakeTable(*lib, "QtyCalcRule", {"ID:key", "QtyID:int", "CalcExpr:short"});
  // Changed: a setting the library defines anew (another hint); Kind: made an enumeration.
  auto settings =
      MakeTable(*lib, "MXTWallCalcSettings",
                {"ID:key", "Keep:int", "Changed:int", isTemplate ? "Kind:enum" : "Kind:int"});
  // Only the template gets the new hint. Keep is then the one setting besides the key that is
  // defined alike on both sides, and the one whose user value is carried over whatever the bid
  // mode.
  if (isTemplate) {
    auto changed = settings->Schema()->Fields().ByName("Changed");
    auto changedProps = changed->Props();
    changedProps.Hint = "按新规则";
    changed->SetProps(changedProps);
  }
  model->SetState(zeb::TZEBState::Ready);
  // Element type 0 is the wall, so 0 is a real key here and must not be taken for a missing value.
  AddRow(*model->FindTable("Business", "ElementTypeDict"), {{"ID", 0}, {"Code", "Wall"}});
  // Quantity 1 of walls is "TJ+MJ*2": internal quantities 10 (TJ) and 11 (MJ) are in use, 12
  // is not.
  AddRow(*model->FindTable("Business", "QtyDict"), {{"ID", 1}, {"ElementTypeID", 0}});
  auto internal = model->FindTable("Business", "InternalQtyDict");
  AddRow(*internal, {{"ID", 10}, {"SubjectElementTypeID", 0}, {"Code", "TJ"}});
  AddRow(*internal, {{"ID", 11}, {"SubjectElementTypeID", 0}, {"Code", "MJ"}});
  AddRow(*internal, {{"ID", 12}, {"SubjectElementTypeID", 0}, {"Code", "XX"}});
  // The expression names internal quantities by their Code. TJ and MJ appear in it and XX does
  // not, which is what leaves rule 102 out of use.
  AddRow(*model->FindTable("BQCalcRule", "QtyCalcRule"),
         {{"ID", 1}, {"QtyID", 1}, {"CalcExpr", "TJ+MJ*2"}});
  return model;
}

struct TRefreshPair {
  std::shared_ptr<zeb::IZEBModel> Project = RefreshModel(false);
  std::shared_ptr<zeb::IZEBModel> Template = RefreshModel(true);

  // Rule 100 (internal quantity 10) in the project: the user's CalcRuleID and its default;
  // the library's rule for it is item 4. Rule 102 (internal quantity 12, unused) chose 7.
  TRefreshPair(int bidMode, base::Variant chosen, base::Variant byDefault,
               std::vector<int> libraryItems = {3, 4, 5, 7}) {
    // Only the project's BidMode varies between cases; it decides whether the user's choices in
    // the BQCalcRule library are carried over.
    AddRow(*Project->FindTable("Business", "ProjInfo"), {{"ID", 1}, {"BidMode", bidMode}});
    AddRow(*Template->FindTable("Business", "ProjInfo"), {{"ID", 1}, {"BidMode", 0}});
    auto projectRules = Project->FindTable("BQCalcRule", "InternalQtyCalcRule");
    AddRow(*projectRules, {{"ID", 100},
                           {"InternalQtyID", 10},
                           {"Description", "体积"},
                           {"CalcRuleID", chosen},
                           {"DefaultCalcRuleID", byDefault}});
    // The choice of 7 differs from the default of 5, so it looks like a user's choice. It must
    // still be lost, because no quantity uses internal quantity 12.
    AddRow(*projectRules, {{"ID", 102},
                           {"InternalQtyID", 12},
                           {"Description", "其他"},
                           {"CalcRuleID", 7},
                           {"DefaultCalcRuleID", 5}});
    auto templRules = Template->FindTable("BQCalcRule", "InternalQtyCalcRule");
    AddRow(*templRules, {{"ID", 100},
                         {"InternalQtyID", 10},
                         {"Description", "体积"},
                         {"CalcRuleID", 4},
                         {"DefaultCalcRuleID", 4}});
    AddRow(*templRules, {{"ID", 102},
                         {"InternalQtyID", 12},
                         {"Description", "其他"},
                         {"CalcRuleID", 5},
                         {"DefaultCalcRuleID", 5}});
    // These are the rule items the library still offers. Leaving 7 out of the list makes a chosen
    // 7 impossible to keep.
    for (int item : libraryItems)
      AddRow(*Template->FindTable("Business", "InternalQtyCalcRuleItemDict"), {{"ID", item}});
    // The template has no size range, so this row must be gone after the refresh.
    AddRow(*Project->FindTable("Business", "QtyRangeSettings"), {{"ID", 1}, {"Low", 3}});
    // Keep, Changed and Kind hold other values than in the template's row below, so each check can
    // tell a kept value from a refreshed one.
    AddRow(*Project->FindTable("BQCalcRule", "MXTWallCalcSettings"),
           {{"ID", 1}, {"Keep", 11}, {"Changed", 12}, {"Kind", 2}});
    AddRow(*Template->FindTable("BQCalcRule", "MXTWallCalcSettings"),
           {{"ID", 1}, {"Keep", 1}, {"Changed", 25}, {"Kind", 0}});
  }

  std::shared_ptr<zeb::IZEBRecord> Rule(int id) const {
    return Project->FindTable("BQCalcRule", "InternalQtyCalcRule")->ByID(id);
  }
};

TEST(DictionaryRefresh, CalcRuleChoiceAndSettingsCarryOver) {
  const base::Variant null;
  struct TCase {
    const char* Name;
    int BidMode;
    base::Variant Chosen;
    base::Variant Default;
    std::vector<int> LibraryItems;
    base::Variant Rule100;  // after the refresh; null Variant means null
    bool SettingsRefreshed;
  };
  // A choice counts as the user's when it differs from the default. Chosen 7 against default 3 is
  // kept if the library still has item 7, otherwise the library's 4 is used. Chosen 3 against
  // default 3 is no choice, so 4 again. Null against 3 is a choice too and stays null, with no
  // item to look up. Modes 1 and 3 carry choices of this library over; modes 0 and 2 do not.
  const TCase cases[] = {
      {"chosen item kept", 1, 7, 3, {3, 4, 5, 7}, 7, true},
      {"chosen item gone from the library", 1, 7, 3, {3, 4, 5}, 4, true},
      {"default kept: the library's rule", 1, 3, 3, {3, 4, 5, 7}, 4, true},
      {"no rule chosen over a default", 1, null, 3, {3, 4, 5, 7}, null, true},
      {"both libraries, bill library carried", 3, 7, 3, {3, 4, 5, 7}, 7, true},
      {"norm only: bill choices not carried", 2, 7, 3, {3, 4, 5, 7}, 4, false},
      {"bid mode 0: nothing carried", 0, 7, 3, {3, 4, 5, 7}, 4, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRefreshPair pair(c.BidMode, c.Chosen, c.Default, c.LibraryItems);
    // The refresh runs alone here, so the definitions still differ when it starts and it can find
    // the changed settings by comparing them.
    TMXTProjectUpgrader(pair.Project, pair.Template, 9050).RefreshDictionaries();
    auto rule = pair.Rule(100);
    ASSERT_TRUE(rule);
    if (c.Rule100.IsNull()) {
      EXPECT_TRUE(rule->IsNull("CalcRuleID"));
    } else {
      EXPECT_EQ(rule->GetAsInteger("CalcRuleID"), c.Rule100.AsInteger());
    }
    EXPECT_EQ(pair.Rule(102)->GetAsInteger("CalcRuleID"), 5)
        << "a rule of an internal quantity no quantity uses takes the library's";
    auto setting = pair.Project->FindTable("BQCalcRule", "MXTWallCalcSettings")->Item(0);
    EXPECT_EQ(setting->GetAsInteger("Keep"), 11) << "an unchanged setting keeps the user's value";
    // A setting whose definition changed takes the library's value; one of another kind too.
    EXPECT_EQ(setting->GetAsInteger("Changed"), c.SettingsRefreshed ? 25 : 12);
    EXPECT_EQ(setting->GetAsInteger("Kind"), c.SettingsRefreshed ? 0 : 2);
    EXPECT_EQ(pair.Project->FindTable("Business", "QtyRangeSettings")->Count(), 0);
    // The project's row was added without CalculatorAll, so the 1 comes from the refresh, and it
    // is expected in every bid mode.
    EXPECT_EQ(
        pair.Project->FindTable("Business", "ProjInfo")->Item(0)->GetAsInteger("CalculatorAll"), 1);
  }
}

// In an upgrade the schema difference runs first and gives the project every definition of
// the template: the settings it named are still the library's to set.
TEST(DictionaryRefresh, SettingsNamedByTheSchemaDifferenceTakeTheLibraryValue) {
  TRefreshPair pair(1, 7, 3);
  // One upgrader runs both steps, in this order. After the first step the definitions are equal,
  // so a comparison made then could no longer show that Changed and Kind had been replaced.
  TMXTProjectUpgrader upgrader(pair.Project, pair.Template, 9050);
  upgrader.ApplySchemaDifference();
  upgrader.RefreshDictionaries();
  auto setting = pair.Project->FindTable("BQCalcRule", "MXTWallCalcSettings")->Item(0);
  EXPECT_EQ(setting->GetAsInteger("Keep"), 11);
  EXPECT_EQ(setting->GetAsInteger("Changed"), 25);
  // Re-creating Kind drops the project's 2. The null check comes first because the library's value
  // is 0, which alone would not clearly show that a value was written.
  EXPECT_FALSE(setting->IsNull("Kind")) << "a re-created setting is not left empty";
  EXPECT_EQ(setting->GetAsInteger("Kind"), 0);
  EXPECT_EQ(pair.Rule(100)->GetAsInteger("CalcRuleID"), 7);
}

TEST(DictionaryRefresh, SubTypesRenumberedWithElementDataAndDroppedMaterialsCleared) {
  TRefreshPair pair(1, 3, 3);
  // Index and Level get the same number, so one argument sets both. The Level check below shows
  // that the refresh updates it along with Index.
  auto add = [](zeb::IZEBModel& model, int id, const char* description, int index, int typeId) {
    AddRow(*model.FindTable("Business", "TypeDict"), {{"ID", id},
                                                      {"ElementTypeID", 0},
                                                      {"Description", description},
                                                      {"Index", index},
                                                      {"Level", index},
                                                      {"TypeIndex", 0},
                                                      {"TypeID", typeId}});
  };
  // The four rows cover the cases: 间壁墙 and 砖墙 get another Index from the library, 我的墙 exists only
  // in the project, and 填充墙 has Index 6 on both sides.
  add(*pair.Project, 1, "间壁墙", 5, 1);
  add(*pair.Project, 2, "砖墙", 0, 2);
  add(*pair.Project, 5, "我的墙", 7, 5);
  add(*pair.Project, 6, "填充墙", 6, 6);
  add(*pair.Template, 6, "填充墙", 6, 6);
  add(*pair.Template, 3, "新墙", 2, 3);
  add(*pair.Template, 2, "砖墙", 1, 2);
  add(*pair.Template, 1, "间壁墙", 254, 1);
  auto walls = pair.Project->FindTable("Business", "Wall_GEO");
  // Type is matched by Index, not by ID: this wall's 5 means 间壁墙 with Index 5, although the row
  // with ID 5 is 我的墙.
  AddRow(*walls, {{"ID", 1}, {"Type", 5}, {"Material", "木材"}});
  AddRow(*walls, {{"ID", 2}, {"Type", 0}, {"Material", "混凝土"}});
  AddRow(*walls, {{"ID", 3}, {"Type", 7}, {"Material", "砖"}});
  AddRow(*walls, {{"ID", 4}, {"Type", 6}, {"Material", "砖"}});
  // The project knows 木材 and 砖, the library 砖 and 混凝土, so 木材 is the one material that disappears.
  AddRow(*pair.Project->FindTable("Business", "MaterialDict"),
         {{"ID", 1}, {"ElementTypeID", 0}, {"Description", "木材"}});
  AddRow(*pair.Project->FindTable("Business", "MaterialDict"),
         {{"ID", 2}, {"ElementTypeID", 0}, {"Description", "砖"}});
  AddRow(*pair.Template->FindTable("Business", "MaterialDict"),
         {{"ID", 2}, {"ElementTypeID", 0}, {"Description", "砖"}});
  AddRow(*pair.Template->FindTable("Business", "MaterialDict"),
         {{"ID", 3}, {"ElementTypeID", 0}, {"Description", "混凝土"}});

  TMXTProjectUpgrader(pair.Project, pair.Template, 9050).RefreshDictionaries();

  auto types = pair.Project->FindTable("Business", "TypeDict");
  // The project's four sub-types plus the library's new one, 新墙, make five. The shared ones are
  // updated in place of being added twice.
  ASSERT_EQ(types->Count(), 5);
  EXPECT_EQ(types->ByID(1)->GetAsInteger("Index"), 254);
  EXPECT_EQ(types->ByID(2)->GetAsInteger("Index"), 1);
  EXPECT_EQ(types->ByID(2)->GetAsInteger("Level"), 1);
  EXPECT_EQ(types->ByID(5)->GetAsInteger("Index"), 7) << "a sub-type of the project's own stays";
  ASSERT_TRUE(types->ByID(3));
  EXPECT_EQ(types->ByID(3)->GetAsString("Description"), "新墙");

  EXPECT_EQ(walls->ByID(1)->GetAsInteger("Type"), 254) << "the partition wall moved to 254";
  // 砖墙 moved from Index 0 to 1, so the wall's Type follows. Wall 3 below stays at 7, because its
  // sub-type belongs to the project and kept its number.
  EXPECT_EQ(walls->ByID(2)->GetAsInteger("Type"), 1);
  EXPECT_EQ(walls->ByID(3)->GetAsInteger("Type"), 7);
  EXPECT_EQ(types->ByID(6)->GetAsInteger("Index"), 253) << "the infill wall goes to 253 also "
                                                           "where the library kept its index";
  // The template says 6 for 填充墙, yet both the dictionary and this wall must say 253, so copying
  // the library's Index is not enough.
  EXPECT_EQ(walls->ByID(4)->GetAsInteger("Type"), 253);
  EXPECT_EQ(walls->ByID(1)->GetAsString("Material"), "混凝土")
      << "a material the library dropped falls back to the field's default";
  EXPECT_EQ(walls->ByID(3)->GetAsString("Material"), "砖");
  auto materials = pair.Project->FindTable("Business", "MaterialDict");
  // Unlike sub-types, materials of the project's own are not kept: the dictionary ends up with
  // exactly the library's two rows.
  ASSERT_EQ(materials->Count(), 2);
  EXPECT_EQ(materials->Item(0)->GetAsString("Description"), "砖");
  EXPECT_EQ(materials->Item(1)->GetAsString("Description"), "混凝土");
}

TEST(RuleTemplate, RuleOfTheProject) {
  struct TCase {
    bool HasInfo;
    std::optional<int> Norm, Bill;
    int Expected;
  };
  // The norm rule wins when it is set and not 0, so 12 and 11 give 12. A missing norm rule or a 0
  // falls back to the bill rule, 11. With neither, or with no ProjInfo table at all, the result is
  // -1.
  const TCase cases[] = {{true, 12, 11, 12},
                         {true, std::nullopt, 11, 11},
                         {true, 0, 11, 11},
                         {true, std::nullopt, std::nullopt, -1},
                         {false, std::nullopt, 11, -1}};
  for (const auto& c : cases) {
    auto model = Engine()->CreateModel(false);
    auto db = model->CreateDatabase("Business");
    if (c.HasInfo) {
      auto& s = *db->CreateTable("ProjInfo")->Schema();
      Key(s, "ID");
      Data(s, "NormCalcRule", kInt);
      Data(s, "BillCalcRule", kInt);
    }
    model->SetState(zeb::TZEBState::Ready);
    if (c.HasInfo) {
      auto row = AddRow(*model->FindTable("Business", "ProjInfo"), {{"ID", 1}});
      // An empty optional leaves the field unset, which keeps "no value" apart from an explicit 0.
      if (c.Norm) row->SetAsInteger("NormCalcRule", *c.Norm);
      if (c.Bill) row->SetAsInteger("BillCalcRule", *c.Bill);
    }
    // In the failure text -9 marks an unset norm rule, as 0 and -1 already have meanings in these
    // cases.
    EXPECT_EQ(CalcRuleTemplateID(*model), c.Expected) << c.HasInfo << " " << c.Norm.value_or(-9);
  }
  EXPECT_EQ(CalcRuleTemplateName(12), "12.zeb");
  EXPECT_EQ(FindCalcRuleTemplate(99), "") << "no template of an unknown rule";
  EXPECT_EQ(FindCalcRuleTemplate(-1), "");
}

// The shipped templates hold what the upgrade reads: the three databases in the order a
// project has them, the reference-elevation dictionaries, rules whose every reference
// resolves, and the 19 calculation settings of each library.
TEST(RuleTemplate, ShippedTemplatesAreWholeLibraries) {
  for (int rule : {11, 12}) {
    const std::string path = FindCalcRuleTemplate(rule);
    // An ASSERT ends the whole test, so a missing file stops it before Load gets an empty path;
    // the other rule is then not checked either.
    ASSERT_FALSE(path.empty()) << "no shipped template of rule " << rule;
    auto model = Engine()->CreateModel(false);
    Engine()->GetLoader()->Load(path, *model);
    model->SetState(zeb::TZEBState::Ready);
    EXPECT_EQ(model->Props().Name, std::to_string(rule));
    ASSERT_EQ(model->DatabaseCount(), 3);
    EXPECT_EQ(model->Database(0)->Props().Name, "Business");
    EXPECT_EQ(model->Database(1)->Props().Name, "BQCalcRule");
    EXPECT_EQ(model->Database(2)->Props().Name, "NormCalcRule");
    for (const char* table :
         {"RefElevTypeDict", "ElementRefElevTypeDict", "TypeDict", "MaterialDict", "QtyDict",
          "InternalQtyDict", "InternalQtyCalcRuleItemDict", "ElementCalcRelationDict",
          "ShowQtySetting", "QtyGroupSetting", "QtyRangeSettings"}) {
      EXPECT_TRUE(model->FindTable("Business", table)) << table;
    }
    auto qty = model->FindTable("Business", "QtyDict");
    auto internal = model->FindTable("Business", "InternalQtyDict");
    auto items = model->FindTable("Business", "InternalQtyCalcRuleItemDict");
    EXPECT_TRUE(items->ByID(7)) << "the item a user's choice in the samples names";
    auto walls = model->FindTable("Business", "TypeDict");
    // The start value of -1 makes the check below fail if the dictionary has no 间壁墙 row.
    int partition = -1;
    for (int i = 0; i < walls->Count(); ++i) {
      if (walls->Item(i)->GetAsString("Description") == "间壁墙") {
        partition = walls->Item(i)->GetAsInteger("Index");
      }
    }
    EXPECT_EQ(partition, 254);
    for (const char* library : {"BQCalcRule", "NormCalcRule"}) {
      auto rules = model->FindTable(library, "InternalQtyCalcRule");
      // The row count is checked too, because the loop below would pass without testing anything
      // on an empty table.
      ASSERT_TRUE(rules && rules->Count() > 0) << library;
      for (int i = 0; i < rules->Count(); ++i) {
        auto r = rules->Item(i);
        EXPECT_TRUE(internal->ByID(r->GetAsInteger("InternalQtyID"))) << library << " " << r->ID();
        EXPECT_TRUE(items->ByID(r->GetAsInteger("CalcRuleID"))) << library << " " << r->ID();
        // The default must resolve as well as the rule in use, since the refresh compares the two
        // to recognise a user's choice.
        EXPECT_TRUE(items->ByID(r->GetAsInteger("DefaultCalcRuleID")));
      }
      auto exprs = model->FindTable(library, "QtyCalcRule");
      ASSERT_TRUE(exprs);
      for (int i = 0; i < exprs->Count(); ++i) {
        EXPECT_TRUE(qty->ByID(exprs->Item(i)->GetAsInteger("QtyID"))) << library;
      }
      // Only the tables of this library are counted, so the setting tables in Business do not add
      // to the 19.
      int settings = 0;
      for (int i = 0; i < model->DatabaseByName(library)->TableCount(); ++i) {
        auto table = model->DatabaseByName(library)->Table(i);
        const std::string name = table->Schema()->Name();
        // A table counts as a setting table if its name contains "Setting" anywhere.
        if (name.find("Setting") == std::string::npos) continue;
        ++settings;
        // Each setting table holds exactly one row, which is why the refresh tests read Item(0)
        // directly.
        EXPECT_EQ(table->Count(), 1) << library << "." << name;
      }
      EXPECT_EQ(settings, 19) << library;
    }
    // The size ranges the library ships belong to its own classification terms.
    auto ranges = model->FindTable("Business", "QtyRangeSettings");
    auto terms = model->FindTable("Business", "QtyGroupSetting");
    for (int i = 0; i < ranges->Count(); ++i) {
      auto term = terms->ByID(ranges->Item(i)->GetAsInteger("QtyGroupSettingID"));
      // The term is used on the next line, so the test has to stop here if the reference does not
      // resolve.
      ASSERT_TRUE(term);
      EXPECT_TRUE(term->GetAsBoolean("HasRangeSet")) << term->GetAsString("GroupTerm");
    }
  }
}

}  // namespace
}  // namespace mxt::test
