/*
 * Supplies the data-transfer tests with two small models and with rule texts to move records
 * between them. The model builders return a fresh model on each call, with fields defined before
 * records are added, so tests share no records through them. The text helpers nest: Value makes
 * the smallest element, the field, record, level and table helpers wrap it, and RuleXml joins the
 * result into a document that LoadRule parses into a rule. CopyRule is a ready rule put together
 * this way, and Elements turns the elements of a model into strings that a test can compare.
 */
#pragma once

// Models and rule texts for the data-transfer tests.
//
// Source: DB.Floor  ID, Name                                  1 F1, 2 F2
//         DB.Elem   ID, FloorID -> Floor, Name, Code, Qty, Lvl, Formula (expression field)
//                   10 KZ1 C1 1.5 lvl 0 "1+1" (F1), 11 KZ2 C2 2.5 lvl 1 (F1), 12 Q1 C3 4 lvl 1 (F2)
// Target: DB.Floor  ID, Name                                  9 X (already there)
//         DB.Elem   ID, FloorID -> Floor, PID -> Elem, Name, Code, Qty, Formula (expression),
//                   Area (calculated: Qty * 2), Note

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/xml.h"
#include "engine_fixture.h"
#include "platform/data_source_expr.h"
#include "platform/data_transfer.h"
#include "platform/data_transfer_rule.h"

namespace zeb::test {

inline std::shared_ptr<IZEBModel> TransferSource() {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("DB");
  auto floor = db->CreateTable("Floor")->Schema();
  AddKeyed(*floor);
  AddData(*floor, "Name", TZEBDataType::dtShortString);
  auto elem = db->CreateTable("Elem")->Schema();
  AddKeyed(*elem);
  AddRef(*elem, "FloorID", "Floor");
  AddData(*elem, "Name", TZEBDataType::dtShortString);
  AddData(*elem, "Code", TZEBDataType::dtShortString);
  AddData(*elem, "Qty", TZEBDataType::dtFloat);
  AddData(*elem, "Lvl", TZEBDataType::dtInteger);
  elem->Fields().Add(TZEBFieldKind::fkExpr, "Formula", TZEBDataType::dtFloat);
  model->SetState(TZEBState::Load);
  auto F = model->FindTable("DB", "Floor");
  auto E = model->FindTable("DB", "Elem");
  Add(*F, {{"ID", 1}, {"Name", "F1"}});
  Add(*F, {{"ID", 2}, {"Name", "F2"}});
  Add(*E, {{"ID", 10}, {"FloorID", 1}, {"Name", "KZ1"}, {"Code", "C1"}, {"Qty", 1.5}, {"Lvl", 0}});
  Add(*E, {{"ID", 11}, {"FloorID", 1}, {"Name", "KZ2"}, {"Code", "C2"}, {"Qty", 2.5}, {"Lvl", 1}});
  Add(*E, {{"ID", 12}, {"FloorID", 2}, {"Name", "Q1"}, {"Code", "C3"}, {"Qty", 4.0}, {"Lvl", 1}});
  model->SetState(TZEBState::Ready);
  E->ByID(10)->Field("Formula")->SetExprText("1+1");
  // The formula is set after Ready, so it counts as an edit; taking its command keeps a test from
  // finding a pending change it did not make.
  model->TakePendingCommand();
  return model;
}

inline std::shared_ptr<IZEBModel> TransferTarget() {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("DB");
  auto floor = db->CreateTable("Floor")->Schema();
  AddKeyed(*floor);
  AddData(*floor, "Name", TZEBDataType::dtShortString);
  auto elem = db->CreateTable("Elem")->Schema();
  AddKeyed(*elem);
  AddRef(*elem, "FloorID", "Floor");
  // The order of the fields matters: PID is the third, so it has index 2, which the binding test
  // expects as the index of the parent key.
  AddRef(*elem, "PID", "Elem");
  AddData(*elem, "Name", TZEBDataType::dtShortString);
  AddData(*elem, "Code", TZEBDataType::dtShortString);
  AddData(*elem, "Qty", TZEBDataType::dtFloat);
  elem->Fields().Add(TZEBFieldKind::fkExpr, "Formula", TZEBDataType::dtFloat);
  auto area = elem->Fields().Add(TZEBFieldKind::fkCalc, "Area", TZEBDataType::dtFloat);
  // props is a copy, so the expression takes effect only when SetProps hands it back.
  auto props = area->Props();
  props.CalcExpr = "Qty * 2";
  area->SetProps(props);
  AddData(*elem, "Note", TZEBDataType::dtString);
  model->SetState(TZEBState::Load);
  // Its ID and name differ from those of the source floors, so a test can tell it from a copied
  // floor.
  Add(*model->FindTable("DB", "Floor"), {{"ID", 9}, {"Name", "X"}});
  model->SetState(TZEBState::Ready);
  return model;
}

// ---- rule texts ----

inline std::string Value(const std::string& name, const std::string& value) {
  // The text is put in unescaped: "Qty > 0" may pass as it is, but a value with < or & must
  // already be written as an entity.
  return "<a:" + name + ">" + value + "</a:" + name + ">";
}

inline std::string Entry(const std::string& element, const std::string& table,
                         const std::string& extra = "") {
  return "<o:" + element + ">" + Value("DatabaseName", "DB") + Value("TableName", table) + extra +
         "</o:" + element + ">";
}

inline std::string FieldRule(const std::string& source, const std::string& target,
                             const std::string& extra = Value("IsImportField", "True")) {
  // extra replaces its default: a caller that passes something else must add IsImportField itself
  // if the rule is to carry it.
  return "<o:FieldRule>" + Value("SourceExpr", source) + Value("TargetFieldName", target) + extra +
         "</o:FieldRule>";
}

inline std::string RecordRule(const std::string& fieldRules, const std::string& match = "",
                              const std::string& extends = "") {
  return "<o:RecordRule>" + (match.empty() ? "" : Value("MatchExpr", match)) + "<o:FieldRules>" +
         fieldRules + "</o:FieldRules>" +
         (extends.empty() ? "" : "<o:ExtendRecordRules>" + extends + "</o:ExtendRecordRules>") +
         "</o:RecordRule>";
}

inline std::string LevelRule(const std::string& match, int level) {
  return "<o:RecordLevelRule>" + Value("MatchExpr", match) + Value("Level", std::to_string(level)) +
         "</o:RecordLevelRule>";
}

inline std::string TableRule(const std::string& source, const std::string& target,
                             const std::string& recordRules, const std::string& levelRules = "") {
  // Both full names must match entries in the rule's table lists, or loading the rule fails.
  return "<o:TableRule>" + Value("SourceTableFullName", "DB." + source) +
         Value("TargetTableFullName", "DB." + target) + "<o:RecordRules>" + recordRules +
         "</o:RecordRules>" +
         (levelRules.empty() ? "" : "<o:RecordLevelRules>" + levelRules + "</o:RecordLevelRules>") +
         "</o:TableRule>";
}

inline std::string RuleXml(const std::string& sources, const std::string& targets,
                           const std::string& tableRules, const std::string& version = "1.0.2") {
  // An empty version leaves the element out, which gives a rule without a version. Both name
  // checks are on, so a test of the lenient path switches them off after loading.
  return "<Rule Name=\"test\">" + (version.empty() ? "" : Value("Version", version)) +
         Value("CheckSourceTableName", "True") + Value("CheckTargetTableName", "True") +
         "<o:SourceTables>" + sources + "</o:SourceTables><o:TargetTables>" + targets +
         "</o:TargetTables><o:TableRules>" + tableRules + "</o:TableRules></Rule>";
}

inline void LoadRule(TZEBDataTransferRule& rule, const std::string& xml) {
  // The document ends with this call, so the rule has to take over what it needs while loading.
  base::TXmlDocument document;
  document.LoadFromString(xml);
  rule.LoadFromXML(document.DocumentElement());
}

// Floors copied by name, elements by every same-named field (the floor key follows the new
// floors), with the target mode of elements given.
inline std::string CopyRule(int elementMode, const std::string& elementRules,
                            const std::string& levelRules = "") {
  // Floor is entry 0 and Elem entry 1 in both lists, and tests pick them by these numbers. Only
  // Elem gets a TransMode.
  return RuleXml(Entry("SourceTable", "Floor") + Entry("SourceTable", "Elem"),
                 Entry("TargetTable", "Floor") +
                     Entry("TargetTable", "Elem", Value("TransMode", std::to_string(elementMode))),
                 TableRule("Floor", "Floor", RecordRule(FieldRule("Name", "Name"))) +
                     TableRule("Elem", "Elem", elementRules, levelRules));
}

// "Name@FloorName/Parent:Qty" for every element of the target, in table order.
inline std::vector<std::string> Elements(const std::shared_ptr<IZEBModel>& model) {
  std::vector<std::string> out;
  auto table = model->FindTable("DB", "Elem");
  for (int i = 0; i < table->Count(); ++i) {
    auto r = table->Item(i);
    // An empty reference is written as -, so an element KZ1 on floor F1 without a parent starts
    // with KZ1@F1/-.
    auto floor = r->Ref("~FloorID");
    auto parent = r->Ref("~PID");
    out.push_back(r->GetAsString("Name") + "@" + (floor ? floor->GetAsString("Name") : "-") + "/" +
                  (parent ? parent->GetAsString("Name") : "-") + ":" + r->GetAsString("Qty"));
  }
  return out;
}

}  // namespace zeb::test
