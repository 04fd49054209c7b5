/*
 * Fills, edits and stores the parts that describe a sub-model: rule definitions, fields and
 * tables. Rules travel through XML or a binary stream, with the read-only kind running the base
 * rule's code first and then adding one string. The lists own their items through unique pointers
 * and hand out references, while fields and tables keep a plain pointer back to the list that made
 * them. Names are normalised in the setters, so code that adds items goes through those setters.
 */
#include "platform/sub_model_info.h"

#include "base/str_utils.h"
#include "base/xml.h"
#include "platform/zeb_utils.h"

namespace zeb {

// The text is converted on the first call only; later calls return the stored number.
std::int32_t SubModelInfoVersion() {
  static const std::int32_t version = ZEBUtils::VersionToInteger("2.0.9");
  return version;
}

// ---- rule definitions ----

void TZEBSubModelRuleDef::LoadFromXML(const base::TXmlNode& node) {
  Name = ZEBUtils::ReadNodeString(node, "a:Name", "");
  Constraint = ZEBUtils::ReadNodeString(node, "a:Constraint", "");
  ConstraintErrMsg = ZEBUtils::ReadNodeString(node, "a:ConstraintErrMsg", "");
  Remark = ZEBUtils::ReadNodeString(node, "a:Remark", "");
}

void TZEBSubModelRuleDef::SaveToXML(base::TXmlNode& node) const {
  ZEBUtils::AddStringNode(node, "a:Name", Name, "");
  ZEBUtils::AddStringNode(node, "a:Constraint", Constraint, "");
  ZEBUtils::AddStringNode(node, "a:ConstraintErrMsg", ConstraintErrMsg, "");
  ZEBUtils::AddStringNode(node, "a:Remark", Remark, "");
}

// The stream carries no field names, so the order and the string kind of each read must mirror
// SaveToStream: Name is a short string, the other three are not. A mismatch would misread
// everything after it.
void TZEBSubModelRuleDef::LoadFromStream(base::TStream& stream) {
  Name = ZEBUtils::ReadShortString(stream);
  Constraint = ZEBUtils::ReadString(stream);
  ConstraintErrMsg = ZEBUtils::ReadString(stream);
  Remark = ZEBUtils::ReadString(stream);
}

void TZEBSubModelRuleDef::SaveToStream(base::TStream& stream) const {
  ZEBUtils::WriteShortString(stream, Name);
  ZEBUtils::WriteString(stream, Constraint);
  ZEBUtils::WriteString(stream, ConstraintErrMsg);
  ZEBUtils::WriteString(stream, Remark);
}

void TZEBSubModelReadonlyRuleDef::LoadFromXML(const base::TXmlNode& node) {
  TZEBSubModelRuleDef::LoadFromXML(node);
  FieldConstraint = ZEBUtils::ReadNodeString(node, "a:FieldConstraint", "");
}

void TZEBSubModelReadonlyRuleDef::SaveToXML(base::TXmlNode& node) const {
  TZEBSubModelRuleDef::SaveToXML(node);
  ZEBUtils::AddStringNode(node, "a:FieldConstraint", FieldConstraint, "");
}

// The extra string follows the four base strings, so a stream written for one kind of rule cannot
// be read as the other.
void TZEBSubModelReadonlyRuleDef::LoadFromStream(base::TStream& stream) {
  TZEBSubModelRuleDef::LoadFromStream(stream);
  FieldConstraint = ZEBUtils::ReadString(stream);
}

void TZEBSubModelReadonlyRuleDef::SaveToStream(base::TStream& stream) const {
  TZEBSubModelRuleDef::SaveToStream(stream);
  ZEBUtils::WriteString(stream, FieldConstraint);
}

// The reference stays good when the list grows, since only the pointers move; it ends when the
// item is deleted.
TZEBSubModelRuleDef& TZEBSubModelRuleDefs::Add() {
  FItems.push_back(CreateItem());
  return *FItems.back();
}

// An index out of range is ignored. Otherwise the item is destroyed and those after it move down
// by one.
void TZEBSubModelRuleDefs::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
}

std::unique_ptr<TZEBSubModelRuleDef> TZEBSubModelRuleDefs::CreateItem() {
  return std::make_unique<TZEBSubModelRuleDef>();
}

std::unique_ptr<TZEBSubModelRuleDef> TZEBSubModelReadonlyRuleDefs::CreateItem() {
  return std::make_unique<TZEBSubModelReadonlyRuleDef>();
}

// ---- fields ----

bool TZEBSubModelFieldPropNames::Add(std::string_view name) {
  std::string trimmed = base::Trim(name);
  if (trimmed.empty()) return false;
  // The number stored with a name is the count before adding: 0 for the first, 1 for the second.
  return FNames.Add(trimmed, static_cast<int>(FNames.Count()));
}

bool TZEBSubModelFieldPropNames::Contains(std::string_view name) const {
  return FNames.FindNode(base::Trim(name)) != nullptr;
}

std::vector<std::string> TZEBSubModelFieldPropNames::Names() const {
  std::vector<std::string> names;
  for (const auto& node : FNames) names.push_back(node.Key);
  return names;
}

TZEBSubModelFieldInfo::TZEBSubModelFieldInfo(TZEBSubModelFieldInfos* owner)
    : ExtPropDefs(std::make_shared<TZEBExtPropDefs>()), FOwner(owner) {}

// Drops spaces inside the name too, so " unit price" becomes "unitprice". The argument must not
// view this field's own name, which is cleared first.
void TZEBSubModelFieldInfo::SetName(std::string_view name) {
  FName.clear();
  for (char c : name) {
    if (c != ' ') FName += c;
  }
}

TZEBSubModelFieldInfo& TZEBSubModelFieldInfos::Add(int index, std::string_view name) {
  auto info = std::make_unique<TZEBSubModelFieldInfo>(this);
  info->SetName(name);
  auto* result = info.get();
  // Index -1, or one at or past the end, appends; with three items, index 1 inserts before the
  // second.
  if (index < 0 || index >= Count()) {
    FItems.push_back(std::move(info));
  } else {
    FItems.insert(FItems.begin() + index, std::move(info));
  }
  return *result;
}

// Returns the first match, or -1. The argument is not stripped of spaces as SetName does, so pass
// the stored form.
int TZEBSubModelFieldInfos::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    if (base::SameText(FItems[i]->Name(), name)) return i;
  }
  return -1;
}

// ---- tables ----

TZEBSubModelTableInfo::TZEBSubModelTableInfo(TZEBSubModelTableInfos* owner)
    : ExtPropDefs(std::make_shared<TZEBExtPropDefs>()), FOwner(owner) {}

void TZEBSubModelTableInfo::SetDatabaseName(std::string_view name) {
  FDatabaseName = base::Trim(name);
}

void TZEBSubModelTableInfo::SetTableName(std::string_view name) {
  FTableName = base::Trim(name);
}

void TZEBSubModelTableInfo::SetFilter(std::string_view filter) {
  FFilter = base::Trim(filter);
}

TZEBSubModelTableInfo& TZEBSubModelTableInfos::Add(int index, std::string_view databaseName,
                                                   std::string_view tableName) {
  auto info = std::make_unique<TZEBSubModelTableInfo>(this);
  info->SetDatabaseName(databaseName);
  info->SetTableName(tableName);
  auto* result = info.get();
  if (index < 0 || index >= Count()) {
    FItems.push_back(std::move(info));
  } else {
    FItems.insert(FItems.begin() + index, std::move(info));
  }
  return *result;
}

TZEBSubModelInfo::TZEBSubModelInfo(std::shared_ptr<IXIREngine> engine)
    : Engine(std::move(engine)),
      Version(SubModelInfoVersion()),
      ExtPropDefs(std::make_shared<TZEBExtPropDefs>()) {}

}  // namespace zeb
