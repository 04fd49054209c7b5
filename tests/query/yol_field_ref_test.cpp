// Condition macros and field references on a small schema with a foreign-key chain:
// Beam.FloorID -> Floor (optional), Floor.BuildingID -> Building (required), and a
// one-record table Project.

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "query/yol_exception.h"
#include "query/yol_macro_ref.h"
#include "query/yol_sql_transfer.h"

namespace query {
namespace {

// Builds the model on the first call and hands the same one to every later caller. Tests change
// their own contexts, so they do not disturb each other through it.
std::shared_ptr<zeb::IZEBModel> FieldRefModel() {
  static std::shared_ptr<zeb::IZEBModel> model = [] {
    std::shared_ptr<zeb::IZEBEngine> engine;
    ::ZEBCreateEngine(&engine);
    auto created = engine->CreateModel(false);
    auto database = created->CreateDatabase("DB");
    auto add = [](const std::shared_ptr<zeb::IZEBTable>& table, const char* name,
                  zeb::TZEBDataType type) {
      table->Schema()->Fields().Add(zeb::TZEBFieldKind::fkNormalData, name, type);
    };
    // The properties are edited in a local copy, so the new master table and the Required flag
    // take effect only through SetProps.
    auto key = [](const std::shared_ptr<zeb::IZEBTable>& table, const char* name,
                  const char* master, bool required) {
      auto field = table->Schema()->Fields().Add(zeb::TZEBFieldKind::fkForeignKey, name);
      zeb::TZEBFieldSchemaProps props = field->Props();
      props.RefTableName = master;
      props.Required = required;
      field->SetProps(props);
    };
    auto building = database->CreateTable("Building");
    building->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    add(building, "Name", zeb::TZEBDataType::dtShortString);
    auto floor = database->CreateTable("Floor");
    floor->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    // Required here and optional in Beam.FloorID: the difference decides whether a hop needs a
    // join in ReferencesAsSubqueries.
    key(floor, "BuildingID", "Building", true);
    // No is the third field after ID and BuildingID; RelationMapLookups expects its index to be 2,
    // so the order of these calls matters.
    add(floor, "No", zeb::TZEBDataType::dtInteger);
    add(floor, "Elev", zeb::TZEBDataType::dtFloat);
    auto beam = database->CreateTable("Beam");
    beam->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    key(beam, "FloorID", "Floor", false);
    // The field has the same name as the table Floor. In "Floor = 1" it is a field of Beam, in
    // "Floor.No" the word before the dot is the table.
    add(beam, "Floor", zeb::TZEBDataType::dtInteger);
    add(beam, "Length", zeb::TZEBDataType::dtFloat);
    add(beam, "Code", zeb::TZEBDataType::dtShortString);
    // A reserved word in SQL, so translations must write it as [User].
    add(beam, "User", zeb::TZEBDataType::dtShortString);
    auto project = database->CreateTable("Project");
    // This kind marks the one-record table, whose fields are read with SELECT TOP 1 and without a
    // join.
    project->Schema()->SetKind(zeb::TZEBTableKind::Property);
    project->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    add(project, "Rate", zeb::TZEBDataType::dtFloat);
    return created;
  }();
  return model;
}

// One expression engine, created on first use, supplies the parsers of every compiler object in
// these tests.
std::shared_ptr<zeb::IXIREngine> FieldRefEngine() {
  static std::shared_ptr<zeb::IXIREngine> engine =
      zeb::ZEBEngineUtils::GetEngine("")->CreateExpressionEngine();
  return engine;
}

// Plays the statement compiler: parses the text on a main table, gives each condition
// macro a context of its own for its condition, and translates the root.
class TFieldRefCompiler {
 public:
  TFieldRefCompiler() {
    FDatabase = FieldRefModel()->DatabaseByName("DB");
    Context.Database = FDatabase;
    SetMainTable(Context, "Beam");
  }

  // Sets name and table together, since parsing takes field types from MainTable while the context
  // also carries the name. It works for the outer context and for those of the macros.
  void SetMainTable(TYOLTransferContext& context, const std::string& name) {
    context.MainTableName = name;
    context.MainTable = FDatabase->TableByName(name);
  }

  // Parses first, because the translation starts from the root node stored in Condition.
  // Identifiers are typed on the main table the context has at this moment, so a test must change
  // the table before it calls this. Other settings of Context carry over from one call to the
  // next.
  std::string Translate(const std::string& text,
                        TYOLTransferMode mode = TYOLTransferMode::Condition) {
    zeb::IXIRNode& root = Parse(text, Context.MainTable);
    Context.Condition = &root;
    Context.Mode = mode;
    return TranslateCondition(Context);
  }

  // Turns the language's own error into text that can be compared. Other exception types pass
  // through and fail the test, and a text that translates without error gives "(no error)", which
  // matches none of the expected messages.
  std::string Error(const std::string& text) {
    try {
      Translate(text);
    } catch (const EYOLException& e) {
      return e.what();
    }
    return "(no error)";
  }

  TYOLTransferContext Context;
  // The macros' conditions get this main table (Beam when empty) and master references.
  std::string MacroTable;
  TYOLMasterRefParserInfoDynArray MacroMasterRefs;

 private:
  zeb::IXIRNode& Parse(const std::string& text, const std::shared_ptr<zeb::IZEBTable>& table) {
    auto parser = FieldRefEngine()->CreateParser();
    // The callback gives each identifier a type and raises nothing for an unknown one. A macro
    // gets 13 or 10 for the aggregates 6 and 5, otherwise the type of its field, or 11 if the
    // field is not found. A plain name that is not found gets 0, so "Width = 1" can pass on to the
    // translator, which reports it.
    parser->Parse(text, [&table](zeb::IXIRIdentifierNode& node, int& type) {
      std::string name;
      std::string condition;
      int aggregate = 0;
      if (SplitMacroRef(node.Name(), name, condition, 1, aggregate)) {
        auto field = table ? table->FindVarInfo(name) : nullptr;
        type = aggregate == 6 ? 13 : aggregate == 5 ? 10 : field ? field->DataType() : 11;
        return;
      }
      auto info = table ? table->FindVarInfo(node.Name()) : nullptr;
      type = info ? info->DataType() : 0;
    });
    // The contexts hold plain pointers to nodes of this parser, so it is kept as long as the
    // compiler object lives.
    FParsers.push_back(parser);
    AttachMacroContexts(*parser->Root());
    return *parser->Root();
  }

  // Visits the tree bottom-up and gives a context to each identifier that is a macro with a
  // condition. A macro with empty brackets, such as Code[].Exist, gets none. Parse calls this for
  // the macro's condition in turn, so macros nested in a condition are served as well.
  void AttachMacroContexts(zeb::IXIRNode& node) {
    for (int i = 0; i < node.ChildCount(); ++i) AttachMacroContexts(*node.Child(i));
    if (node.Kind() != zeb::kXIRIdentifierNode) return;
    std::string name;
    std::string condition;
    int aggregate = 0;
    if (!SplitMacroRef(node.Text(), name, condition, 1, aggregate) || condition.empty()) return;
    // The reference must survive the Parse call below, which may append further contexts, and its
    // address is stored in the node. A std::list keeps elements in place; a vector could move
    // them.
    TYOLTransferContext& macro = FMacroContexts.emplace_back();
    macro.Database = FDatabase;
    SetMainTable(macro, MacroTable.empty() ? "Beam" : MacroTable);
    macro.MasterRefs = MacroMasterRefs;
    // The macro's main table has to be set by now, since the condition's names are typed on it and
    // not on the outer table.
    macro.Condition = &Parse(condition, macro.MainTable);
    // The user data is the only link from the identifier to its context.
    static_cast<zeb::IXIRIdentifierNode&>(node).SetUserData(&macro);
  }

  std::shared_ptr<zeb::IZEBDatabase> FDatabase;
  std::list<std::shared_ptr<zeb::IXIRParser>> FParsers;
  std::list<TYOLTransferContext> FMacroContexts;
};

TEST(YOLFieldRef, ConditionMacrosBecomeCorrelatedSubqueries) {
  TFieldRefCompiler compiler;
  // The number goes into the alias of the subquery's table, here MT_3. The expected texts below
  // use MT_3 each time, so a translation leaves the number as it was. SUM and COUNT are wrapped in
  // ISNULL(..., 0), while MAX may stay null. Comparisons on the float field Length are rounded to
  // 12 places on both sides, those on the integer fields Floor and No are not.
  compiler.Context.AliasNo = 3;
  EXPECT_EQ(compiler.Translate("Length[Floor = 1].Sum", TYOLTransferMode::Value),
            " ISNULL((SELECT SUM(MT_3.Length) AS MT_3_Length_SUM FROM Beam AS MT_3  WHERE "
            "MT_3.Floor = 1), 0) ");
  // Without a condition there is no WHERE; an existence test is a predicate as it stands.
  EXPECT_EQ(compiler.Translate("Code[].Exist"),
            " EXISTS(SELECT TOP 1 MT_3.Code AS MT_3_Code_EXIST FROM Beam AS MT_3 ) ");
  // Without a statistic the field must not be null.
  EXPECT_EQ(compiler.Translate("Code[Length > 2] = 'L1'"),
            " (SELECT MT_3.Code AS MT_3_Code_NONE FROM Beam AS MT_3  WHERE (Round(MT_3.Length, "
            "12) > Round(2, 12)) AND (MT_3.Code IS NOT NULL))  = 'L1'");
  // A field of another table; a reserved word stays bracketed.
  compiler.MacroTable = "Floor";
  EXPECT_EQ(compiler.Translate("Floor.Elev[No > 1].Max", TYOLTransferMode::Value),
            " (SELECT MAX(MT_3.Elev) AS MT_3_Elev_MAX FROM Floor AS MT_3  WHERE MT_3.No > 1) ");
  // Back to Beam, because the next macro counts a field of that table.
  compiler.MacroTable.clear();
  EXPECT_EQ(compiler.Translate("User[Length > 0].Count", TYOLTransferMode::Value),
            " ISNULL((SELECT COUNT(MT_3.[User]) AS MT_3_User_COUNT FROM Beam AS MT_3  WHERE "
            "Round(MT_3.Length, 12) > Round(0, 12)), 0) ");
}

TEST(YOLFieldRef, MacroJoinsAlongMasterReferences) {
  TFieldRefCompiler compiler;
  compiler.Context.AliasNo = 1;
  // Two paths that share their first hop. The first goes from FloorID over BuildingID to Name, the
  // second only over FloorID to Elev. The expected SQL joins Floor once, as MT_1_Join_1, and both
  // the join to Building and the Elev comparison use that alias. The first hop is an INNER JOIN
  // although the second entry has its flag set to false.
  compiler.MacroMasterRefs = {
      {"", {"FloorID", "BuildingID"}, {true, true}, {"Floor", "Building"}, {"ID", "ID"}, "Name"},
      {"", {"FloorID"}, {false}, {"Floor"}, {"ID"}, "Elev"},
  };
  // The condition's references through the keys read from the joined tables.
  EXPECT_EQ(compiler.Translate("Length[~FloorID.~BuildingID.Name = 'A' and ~FloorID.Elev > "
                               "0].Sum",
                               TYOLTransferMode::Value),
            " ISNULL((SELECT SUM(MT_1.Length) AS MT_1_Length_SUM FROM Beam AS MT_1 "
            "   INNER JOIN Floor AS MT_1_Join_1 ON MT_1.FloorID = MT_1_Join_1.ID "
            " INNER JOIN Building AS MT_1_Join_2 ON MT_1_Join_1.BuildingID = MT_1_Join_2.ID  "
            "WHERE MT_1_Join_2.Name = 'A' AND Round(MT_1_Join_1.Elev, 12) > Round(0, 12)), 0) ");
}

TEST(YOLFieldRef, MacroErrors) {
  TFieldRefCompiler compiler;
  // The field and the condition are good here, so the error is about the statistic's name alone.
  EXPECT_EQ(compiler.Error("Length[Floor = 1].Total"), "非法的条件宏统计类型[Total]");
  EXPECT_EQ(compiler.Error("Width[Floor = 1].Sum"), "条件宏统计字段[Width]非法");
  EXPECT_EQ(compiler.Error("Nope.Elev[No > 1].Sum"), "条件宏统计字段[Nope.Elev]非法");
  // A name in three parts is refused as a name, with another message than an unknown field in one
  // or two parts.
  EXPECT_EQ(compiler.Error("DB.Floor.Elev[No > 1].Sum"), "字段名[DB.Floor.Elev]错误");
}

TEST(YOLFieldRef, ReferencesInTheEnclosingQuery) {
  TFieldRefCompiler compiler;
  TYOLTableRelationMap relations;
  // The third argument is the chain of key fields that leads from the main table to the joined
  // one. Beam is the main table and has an empty chain, Floor is one key away and Building two.
  relations.Add("Beam", "B", {}, nullptr);
  relations.Add("Floor", "F1", {{"FloorID"}}, nullptr);
  relations.Add("Building", "G", {{"FloorID", "BuildingID"}}, nullptr);
  // The context keeps a pointer, so the map has to outlive the translations below.
  compiler.Context.RelationMap = &relations;
  compiler.Context.MainAlias = "B";
  // Declares @n with type 10, which is what lets it pass through unchanged; @m below is not
  // declared and fails.
  compiler.Context.Variables = {{"@n", 10}};
  const std::pair<const char*, const char*> cases[] = {
      {"Code = 'x'", "B.Code = 'x'"},
      {"User = 'x'", "B.[User] = 'x'"},
      // A path through foreign keys reads from the table the relation map joined for it.
      {"~FloorID.~BuildingID.Name = 'x'", "G.Name = 'x'"},
      {"~FloorID.No = 2", "F1.No = 2"},
      // A table or an alias before the field.
      {"F1.No = 2", "F1.No = 2"},
      {"Floor.No = 2", "F1.No = 2"},
      // A field of a one-record table is read by a subquery.
      {"Project.Rate > 1", "(SELECT TOP 1 Rate FROM Project) > 1"},
      // A declared variable stays; "?" without an outer table stays.
      {"@n = 1", "@n = 1"},
      {"?Code = 'x'", "?Code = 'x'"},
  };
  // The cases run on one compiler, so they also show that a translation does not spoil the next
  // one.
  for (const auto& [text, sql] : cases) EXPECT_EQ(compiler.Translate(text), sql) << text;
  EXPECT_EQ(compiler.Error("Width = 1"), "非法变量Width");
  // An undeclared variable is looked for like a field, here by the resolver.
  EXPECT_EQ(compiler.Error("@m = 1"), "非法变量@m");
  // The resolver is asked for a name found nowhere else. It receives the main table's name and the
  // path as written, and answers by setting Valid and Name. The result is then treated as a field
  // of the main table and gets its alias, giving B.Length.
  compiler.Context.OnResolveVariable = [](const std::shared_ptr<zeb::IZEBDatabase>&,
                                          std::string_view tableName, TYOLVarInfo& varInfo,
                                          std::string_view path) {
    EXPECT_EQ(tableName, "Beam");
    varInfo.Valid = path == "@m";
    varInfo.Name = "Length";
  };
  EXPECT_EQ(compiler.Translate("@m > 1"), "B.Length > 1");
}

TEST(YOLFieldRef, ReferencesAsSubqueries) {
  TFieldRefCompiler compiler;
  // No relation map is set, so a path through keys cannot use a joined table and becomes a
  // subquery of its own, tied to the row by Beam.FloorID = Floor.ID.
  compiler.Context.MainRefsAsSubqueries = true;
  // The optional first hop needs no join; the required second one is an inner join.
  EXPECT_EQ(compiler.Translate("~FloorID.~BuildingID.Name = 'x'"),
            "(SELECT Building.Name FROM Building INNER JOIN Floor ON Building.ID = "
            "Floor.BuildingID WHERE Beam.FloorID = Floor.ID) = 'x'");
  EXPECT_EQ(compiler.Translate("Project.Rate > 1"), "(SELECT TOP 1 Rate FROM Project) > 1");
  EXPECT_EQ(compiler.Translate("User = Code"), "Beam.[User] = Beam.Code");
  // After three translations the list holds just the two names of the last text, in the order they
  // were written.
  ASSERT_EQ(compiler.Context.References.size(), 2u);
  EXPECT_EQ(compiler.Context.References[0].Text, "User");
  EXPECT_EQ(compiler.Context.References[0].TableName, "Beam");
  EXPECT_EQ(compiler.Context.References[1].FieldName, "Code");
}

TEST(YOLFieldRef, OuterReferences) {
  TFieldRefCompiler compiler;
  compiler.SetMainTable(compiler.Context, "Floor");
  // The main table is now Floor and the query around it runs on Beam. A question mark before a
  // name looks the field up in the outer table, so ?FloorID is found although Floor has no such
  // field.
  compiler.Context.OuterTable = FieldRefModel()->FindTable("DB", "Beam");
  compiler.Context.OuterAlias = "O";
  EXPECT_EQ(compiler.Translate("ID = ?FloorID"), "ID = O.FloorID");
  // In this mode the outer field is qualified by its table name, and the alias O is not used.
  compiler.Context.OuterRefsAsSubqueries = true;
  EXPECT_EQ(compiler.Translate("ID = ?FloorID"), "ID = Beam.FloorID");
}

TEST(YOLFieldRef, RelationMapLookups) {
  TYOLTableRelationMap map;
  // Table name and alias are stored without the surrounding blanks, so the lookups below find
  // "Floor" and "F1".
  map.Add(" Floor ", " F1 ", {{"FloorID"}}, nullptr);
  map.Add("Floor", "F2", {{"UpperID"}}, nullptr);
  // Lookup ignores case and needs table and alias to match in the same entry; otherwise the index
  // is -1.
  EXPECT_EQ(map.IndexOf("floor", "f2"), 1);
  EXPECT_EQ(map.IndexOf("Floor", "G"), -1);
  // With two relations to Floor and no path to tell them apart, the one added last wins. A table
  // that is not in the map serves as its own alias.
  EXPECT_EQ(map.FindAlias("Floor", nullptr), "F2");
  EXPECT_EQ(map.FindAlias("Wall", nullptr), "Wall");
  EXPECT_EQ(map.FindAlias("", nullptr), "");
  EXPECT_EQ(map.TableNameOfAlias("F1"), "Floor");
  EXPECT_EQ(map.TableNameOfAlias("Q"), "Q");
  // The relation was added without a table object, so the alias is known but its table is null.
  EXPECT_EQ(map.TableOfAlias("F1"), nullptr);
  // By path: the relation reached through the same keys.
  TFieldRefCompiler compiler;
  TYOLVarInfo info;
  // One hop over FloorID leads to Floor, so the schema, the name and the index describe the target
  // field and not the key in Beam.
  ResolveVarInfo(compiler.Context, compiler.Context.MainTable, "~FloorID.No", info);
  ASSERT_TRUE(info.Valid);
  ASSERT_EQ(info.RefPath.size(), 1u);
  EXPECT_EQ(info.Name, "No");
  EXPECT_EQ(info.TableSchema->Name(), "Floor");
  EXPECT_EQ(info.FieldIndex, 2);
  EXPECT_EQ(info.RefPath[0].MasterTable->Name(), "Floor");
  // The path FloorID matches the chain of the first relation, which gives F1 even though F2 was
  // added later.
  EXPECT_EQ(map.FindAliasForVar("Floor", &info), "F1");
  TYOLVarInfo invalid;
  // An unresolved variable has no path to compare, so the answer is the same as without one.
  EXPECT_EQ(map.FindAliasForVar("Floor", &invalid), "F2");
}

}  // namespace
}  // namespace query
