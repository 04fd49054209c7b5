#pragma once

// The description of a sub-model: a new model the engine makes from a source model with only
// some of its tables and fields (the clipboard content of copied grid rows, for instance).
// The program fills a TZEBSubModelInfo and hands it to the engine's create-sub-model
// operation on the source model; the engine reads it. Parts the program never fills
// (parameters, the SQL lists, rule definitions and the engine's own settings of a table or
// field) are handed over empty or at their start values.
//
// Rule definitions have two serial forms:
//   XML     the content of an element: child elements "a:Name", "a:Constraint",
//           "a:ConstraintErrMsg", "a:Remark" (and "a:FieldConstraint" for a read-only rule),
//           each holding its value as text; empty values are not written and an absent child
//           reads as "".
//   stream  Name as a short string (one length byte), then Constraint, ConstraintErrMsg,
//           Remark (and FieldConstraint) as long strings (int32 length); texts are GBK in the
//           stream like every platform stream. A name over 255 bytes raises 27 on writing.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "platform/zeb_classes.h"

namespace base {
class TStream;
class TXmlNode;
}  // namespace base

namespace zeb {

class IXIREngine;

// The "2.0.9" format version of sub-model descriptions.
std::int32_t SubModelInfoVersion();

class TZEBSubModelRuleDef {
 public:
  virtual ~TZEBSubModelRuleDef() = default;
  virtual void LoadFromXML(const base::TXmlNode& node);
  virtual void SaveToXML(base::TXmlNode& node) const;
  virtual void LoadFromStream(base::TStream& stream);
  virtual void SaveToStream(base::TStream& stream) const;

  std::string Name;
  std::string Constraint;
  std::string ConstraintErrMsg;
  std::string Remark;
};

class TZEBSubModelReadonlyRuleDef : public TZEBSubModelRuleDef {
 public:
  void LoadFromXML(const base::TXmlNode& node) override;
  void SaveToXML(base::TXmlNode& node) const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

  std::string FieldConstraint;
};

class TZEBSubModelRuleDefs {
 public:
  virtual ~TZEBSubModelRuleDefs() = default;
  // A new definition appended to the list.
  TZEBSubModelRuleDef& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TZEBSubModelRuleDef& Item(int index) const { return *FItems.at(index); }
  void Delete(int index);
  void Clear() { FItems.clear(); }

 protected:
  virtual std::unique_ptr<TZEBSubModelRuleDef> CreateItem();

 private:
  std::vector<std::unique_ptr<TZEBSubModelRuleDef>> FItems;
};

class TZEBSubModelReadonlyRuleDefs : public TZEBSubModelRuleDefs {
 protected:
  std::unique_ptr<TZEBSubModelRuleDef> CreateItem() override;
};

// Names of the field properties a description sets; names ignore letter case.
class TZEBSubModelFieldPropNames {
 public:
  TZEBSubModelFieldPropNames() : FNames(32, false, base::TKeyCase::Insensitive) {}
  // Trims the name and adds it once; false when it was there already (or is empty).
  bool Add(std::string_view name);
  bool Contains(std::string_view name) const;
  int Count() const { return static_cast<int>(FNames.Count()); }
  // In the order they were added.
  std::vector<std::string> Names() const;

 private:
  base::TStrKeyHash<int> FNames;
};

class TZEBSubModelFieldInfos;

class TZEBSubModelFieldInfo {
 public:
  explicit TZEBSubModelFieldInfo(TZEBSubModelFieldInfos* owner);

  TZEBSubModelFieldInfos* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // Every blank is removed ("Element ID" is stored as "ElementID").
  void SetName(std::string_view name);

  TZEBSubModelFieldPropNames PropNames;
  std::shared_ptr<IZEBExtPropDefs> ExtPropDefs;
  std::uint8_t DataType = 0;
  std::uint8_t FieldKind = 5;
  std::uint8_t Reserved = 255;  // the engine's own setting

 private:
  TZEBSubModelFieldInfos* FOwner;
  std::string FName;
};

class TZEBSubModelTableInfo;

class TZEBSubModelFieldInfos {
 public:
  explicit TZEBSubModelFieldInfos(TZEBSubModelTableInfo* owner) : FOwner(owner) {}
  TZEBSubModelTableInfo* Owner() const { return FOwner; }
  // index -1 appends, else the new info goes before that position.
  TZEBSubModelFieldInfo& Add(int index, std::string_view name);
  TZEBSubModelFieldInfo& Append(std::string_view name) { return Add(-1, name); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TZEBSubModelFieldInfo& Item(int index) const { return *FItems.at(index); }
  // The first info of that name without regard to letter case, -1 when absent.
  int IndexOf(std::string_view name) const;

 private:
  TZEBSubModelTableInfo* FOwner;
  std::vector<std::unique_ptr<TZEBSubModelFieldInfo>> FItems;
};

class TZEBSubModelTableInfos;

class TZEBSubModelTableInfo {
 public:
  explicit TZEBSubModelTableInfo(TZEBSubModelTableInfos* owner);

  TZEBSubModelTableInfos* Owner() const { return FOwner; }
  // The three texts are stored trimmed.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(std::string_view name);
  const std::string& TableName() const { return FTableName; }
  void SetTableName(std::string_view name);
  const std::string& Filter() const { return FFilter; }
  void SetFilter(std::string_view filter);

  std::shared_ptr<IZEBExtPropDefs> ExtPropDefs;
  // Rows of a detail table are kept when their key fields match a kept master row.
  TZEBDelimiterStrings FilterByMasterFieldNames{',', true, true};
  TZEBDelimiterStrings FilterMasterFieldNames{',', true, true};
  TZEBSubModelFieldInfos FieldInfos{this};
  std::array<TZEBSubModelRuleDefs, 4> RuleDefs;
  TZEBSubModelReadonlyRuleDefs ReadonlyRuleDefs;
  // The engine's own settings, at their start values; the clipboard sets IsClipboard.
  std::int32_t Option = 1;
  bool Flag1 = true;
  bool Flag2 = true;
  bool IsClipboard = false;
  TZEBDelimiterStrings ExtraFieldNames{',', true, true};

 private:
  TZEBSubModelTableInfos* FOwner;
  std::string FDatabaseName;
  std::string FTableName;
  std::string FFilter;
};

class TZEBSubModelTableInfos {
 public:
  TZEBSubModelTableInfos() : Version(SubModelInfoVersion()) {}
  // index -1 appends, else the new info goes before that position.
  TZEBSubModelTableInfo& Add(int index, std::string_view databaseName, std::string_view tableName);
  TZEBSubModelTableInfo& Append(std::string_view databaseName, std::string_view tableName) {
    return Add(-1, databaseName, tableName);
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TZEBSubModelTableInfo& Item(int index) const { return *FItems.at(index); }

  std::int32_t Version;

 private:
  std::vector<std::unique_ptr<TZEBSubModelTableInfo>> FItems;
};

struct TZEBSubModelParameter {
  std::string Name;
  std::string Value;
};

struct TZEBSubModelSQLInfo {
  std::string Name;
  std::string SQL;
};

class IZEBSubModelInfo {
 public:
  virtual ~IZEBSubModelInfo() = default;
  virtual std::string GetText() const = 0;
};

class TZEBSubModelInfo : public IZEBSubModelInfo {
 public:
  // engine: the platform's expression engine (may be null).
  explicit TZEBSubModelInfo(std::shared_ptr<IXIREngine> engine);

  std::string GetText() const override { return Text; }

  std::shared_ptr<IXIREngine> Engine;
  std::string Text;
  std::int32_t Version;
  std::vector<TZEBSubModelParameter> Parameters;
  TZEBSubModelTableInfos TableInfos;
  std::vector<TZEBSubModelSQLInfo> SQLInfos;
  std::vector<TZEBSubModelSQLInfo> SQLInfos2;
  std::shared_ptr<IZEBExtPropDefs> ExtPropDefs;
};

}  // namespace zeb
