#pragma once

// The tree a query-language script is parsed into.
//
// Every node (statement, clause, expression holder, list) derives from TYOLObject, which fixes
// how a node is made from text, printed back, copied, cleared and walked. A node owns its
// children: it makes them in Initialize (so a fresh node always has its child lists and
// expression holders), Parse clears and fills them, Assign copies them and Clear empties them;
// they go with the node.
//
// Printing: keywords in upper case whatever the script wrote, names and expressions as parsed
// (trimmed), CR LF line breaks, every line starting with the indent it was given and bodies two
// blanks deeper.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "query/yol_map_infos.h"

namespace zeb {
class IXIRFunction;
}

namespace query {

class TYOLObject;
class TYOLStatement;
class TYOLTokens;
class TYOLExprStatement;
// Loads the script files a script includes or uses; defined with the statements that load.
class TYOLIncludeLoader;
// The check context that holds a script's table of declared functions; defined with the
// function declarations.
class TYOLFunctionModel;

// A class reference: makes an empty node of one class, before Initialize.
using TYOLObjectClass = std::unique_ptr<TYOLObject> (*)();
template <class T>
std::unique_ptr<TYOLObject> YOLClassOf() {
  return std::make_unique<T>();
}

// Texts keyed by a name of the language; names compare without regard to case.
class TYOLTextMap {
 public:
  // Adds the name or replaces its text.
  void Set(std::string_view name, std::string text);
  const std::string* Find(std::string_view name) const;
  bool IsEmpty() const { return FHash.IsEmpty(); }
  int Count() const { return static_cast<int>(FHash.Count()); }

 private:
  base::TStrKeyHash<std::string> FHash{16, false, base::TKeyCase::Insensitive};
};
// A constant's name to the value text its Define gave (a later Define of the name replaces it).
using TYOLConstants = TYOLTextMap;
// An '@' variable to the name it is renamed to.
using TYOLNameMap = TYOLTextMap;

// Names without duplicates (letter case ignored), in the order first added.
class TYOLNameSet {
 public:
  // False when the name is there already.
  bool Add(std::string_view name);
  bool Contains(std::string_view name) const { return FHash.FindNode(name) != nullptr; }
  int Count() const { return static_cast<int>(FNames.size()); }
  const std::vector<std::string>& Names() const { return FNames; }

 private:
  base::TStrKeyHash<int> FHash{16, false, base::TKeyCase::Insensitive};
  std::vector<std::string> FNames;
};

// A node that declares a variable answers its data type (a code of the data-type table).
class IYOLVariableDeclaration {
 public:
  virtual ~IYOLVariableDeclaration() = default;
  virtual int VariableDataType() const = 0;
};

class TYOLObject {
 public:
  TYOLObject();
  virtual ~TYOLObject() = default;
  TYOLObject(const TYOLObject&) = delete;
  TYOLObject& operator=(const TYOLObject&) = delete;

  // Makes a node: sets its owner, Initialize(map) and, for a non-empty text, Parse. A parse
  // that raises destroys the half-built node with its children before the error goes on.
  static std::unique_ptr<TYOLObject> Create(TYOLObjectClass cls, TYOLObject* owner,
                                            std::string_view text, int offset, TYOLMapInfos* map);
  template <class T>
  static std::unique_ptr<T> Create(TYOLObject* owner, std::string_view text, int offset,
                                   TYOLMapInfos* map) {
    std::unique_ptr<TYOLObject> node = Create(&YOLClassOf<T>, owner, text, offset, map);
    return std::unique_ptr<T>(static_cast<T*>(node.release()));
  }
  // A node of the source's class, without owner or map, holding a copy of the source.
  static std::unique_ptr<TYOLObject> Clone(const TYOLObject& source);
  // An empty node of this node's class, before Initialize.
  virtual std::unique_ptr<TYOLObject> NewInstance() const = 0;

  TYOLObject* Owner() const { return FOwner; }
  void SetOwner(TYOLObject* owner) { FOwner = owner; }
  // Unique for the process's lifetime; keys the position map.
  std::uint64_t Id() const { return FId; }

  // Registers the node in the map (when given). Subclasses call this first and then make
  // their owned children with this node as owner and the same map.
  virtual void Initialize(TYOLMapInfos* map);
  // Each '@' name used (duplicates kept, in order of use).
  virtual void CollectVariables(std::vector<std::string>& list) const;
  // Each function called that the expression engine does not know.
  virtual void CollectFunctions(TYOLNameSet& names) const;
  // Expression holders put constant values in place of constant names (consts first, then
  // outer); Define statements register themselves in consts.
  virtual void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts);
  virtual void RenameVariables(const TYOLNameMap& nameMap);
  // The node or a child refers to a macro ('$' word).
  virtual bool UsesMacros() const;
  // Scope questions; stop ends the walk to the owners.
  virtual bool IsSymbolVariable(std::string_view name, bool& stop) const;
  virtual const TYOLObject* FindVariable(std::string_view name, bool& stop) const;
  // A script function of that name visible to requester; the base asks the owner.
  virtual std::shared_ptr<zeb::IXIRFunction> FindFunction(const std::string& baseDir,
                                                          const std::string& name,
                                                          const TYOLObject* requester) const;
  virtual void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir);
  virtual void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                               const std::string& parentFile);
  // text is this node's text; offset the script position of its first character, so the
  // character at index i (1-based) stands at offset + i - 1. The base clears the node and
  // records its position: offset plus the leading blanks and control characters of text.
  virtual void Parse(std::string_view text, TYOLMapInfos* map, int offset);
  virtual std::string GetText(int indent) const = 0;
  // context: the folder Include files are resolved against when script functions are looked
  // up; model: an optional holder of declared functions. Both go down unchanged.
  virtual void Check(const std::string& context, TYOLFunctionModel* model,
                     const TYOLMapInfos* map) const;
  // The base clears the node. Subclasses call it and then copy their fields from source,
  // which is of their class.
  virtual void Assign(const TYOLObject& source);
  virtual void Clear();

  // The node's own (empty name) or a named position; 0 without map, entry or name.
  void SetPosition(TYOLMapInfos* map, std::string_view name, int position) const;
  int GetPosition(const TYOLMapInfos* map, std::string_view name = {}) const;
  // Asks this node, then each owner in turn, until one answers or stops the walk. Only
  // names beginning with '@' are looked for.
  bool IsSymbolVariableInScope(std::string_view name) const;
  const TYOLObject* FindVariableInScope(std::string_view name) const;

 private:
  TYOLObject* FOwner = nullptr;
  std::uint64_t FId;
};

// What Extract hands back: the index the item had (-1: not in the list) and the item, now
// the caller's.
struct TYOLExtracted {
  int Index = -1;
  std::unique_ptr<TYOLObject> Item;
};

// An ordered list of owned nodes, printed with a separator between items.
class TYOLObjectList : public TYOLObject {
 public:
  // '\0': no separator.
  virtual char GetSeparator() const { return ','; }
  virtual bool ItemsOnSeparateLines() const { return false; }
  // index -1 appends; the item's owner becomes this list.
  virtual void Insert(int index, std::unique_ptr<TYOLObject> item);
  // False when the list was empty.
  virtual bool ClearItems();
  virtual void Delete(int index);
  virtual TYOLExtracted Extract(const TYOLObject* item);

  void Add(std::unique_ptr<TYOLObject> item) { Insert(-1, std::move(item)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TYOLObject* Item(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  template <class T>
  T* ItemAs(int index) const {
    return dynamic_cast<T*>(Item(index));
  }
  int IndexOf(const TYOLObject* item) const;

  // Splits text at the separators outside groups, strings and comments; every non-blank
  // segment becomes an item of cls (parsed from its own text at its script position).
  void ParseItems(std::string_view text, TYOLMapInfos* map, TYOLObjectClass cls, int offset);
  // The items printed one after another: after a separator on one line with one blank, or
  // each on its own line at the indent.
  std::string JoinText(char separator, int indent) const;

  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 protected:
  void CheckIndex(int index, bool allowEnd) const;

 private:
  std::vector<std::unique_ptr<TYOLObject>> FItems;
};

// A statement: a node whose class has a statement kind.
class TYOLStatement : public TYOLObject {
 public:
  virtual std::uint8_t GetStatementKind() const = 0;
  // False: the parser cuts comments out of the statement text before Parse. Statements with
  // nested bodies keep them.
  virtual bool KeepsComments() const { return false; }
  // The clause keywords at the top level of text; nil for statements without clauses.
  virtual std::unique_ptr<TYOLTokens> CreateHeaderTokens(std::string_view text, int offset) const;
};

// A statement that is one keyword.
class TYOLFixedStatement : public TYOLStatement {
 public:
  virtual std::string GetKeyword() const = 0;
  // The keyword alone: another word raises "非法YOL语句[%s]", anything behind it the keyword
  // + "语句后缺分号" just after the keyword.
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
};

// One trimmed text.
class TYOLString : public TYOLObject {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLString>(); }
  const std::string& Text() const { return FText; }
  void SetText(std::string_view text);

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FText;
};

// Comma-separated texts.
class TYOLStrings : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLStrings>(); }
  // Each text is trimmed.
  void AddString(std::string_view text);
  void InsertString(int index, std::string_view text);
  void AddStrings(const std::vector<std::string>& lines);
  const std::string& Text(int index) const;

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
};

// key=value, or a key alone.
class TYOLKeyValueItem : public TYOLObject {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLKeyValueItem>();
  }
  const std::string& Key() const { return FKey; }
  const std::string& Value() const { return FValue; }
  void SetKey(std::string_view key);
  void SetValue(std::string_view value);
  // The position in its list; -1 outside one.
  int Index() const { return FIndex; }

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  friend class TYOLKeyValueItems;
  std::string FKey;
  std::string FValue;
  int FIndex = -1;
};

// Comma-separated key/value items with a lookup by key (letter case ignored). When keys
// repeat, the lookup answers the item that took the key first; when that item leaves, the
// first remaining item of the key (in list order) takes it over.
class TYOLKeyValueItems : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLKeyValueItems>();
  }
  TYOLKeyValueItem* FindKey(std::string_view key) const;
  TYOLKeyValueItem* KeyValueItem(int index) const { return ItemAs<TYOLKeyValueItem>(index); }

  // Items must be TYOLKeyValueItem.
  void Insert(int index, std::unique_ptr<TYOLObject> item) override;
  bool ClearItems() override;
  void Delete(int index) override;
  TYOLExtracted Extract(const TYOLObject* item) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;

 private:
  void Renumber(int from);
  void ReleaseKey(const TYOLKeyValueItem& item);

  base::TStrKeyHash<TYOLKeyValueItem*> FKeys{10, false, base::TKeyCase::Insensitive};
};

// A named field with an expression: the base of select, update and get-table field items.
class TYOLField : public TYOLObject {
 public:
  TYOLField();
  ~TYOLField() override;

  const std::string& FieldName() const { return FFieldName; }
  // Stored trimmed.
  virtual void SetFieldName(std::string_view name);
  // Each kind of field has its own rules for names.
  virtual void CheckFieldName(std::string_view name, int position) const = 0;
  // The last member of a field path when the item names one, else empty.
  const std::string& SourceFieldName() const { return FSourceFieldName; }
  void SetSourceFieldName(std::string_view name);
  TYOLExprStatement& Expr() const { return *FExpr; }
  // The field gives a new name to an expression: both set and the name differs from the
  // source field's.
  bool IsRenamedExpression() const;

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FFieldName;
  std::string FSourceFieldName;
  std::unique_ptr<TYOLExprStatement> FExpr;
};

// The plain list of fields.
class TYOLFields : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLFields>(); }
};

// A clause keyword found in a statement's header.
class TYOLToken {
 public:
  TYOLTokens* Tokens() const { return FTokens; }
  // Upper case.
  const std::string& Name() const { return FName; }
  // Where the keyword starts, and where its clause text begins (just after it).
  int StartPos() const { return FStartPos; }
  int TextPos() const { return FTextPos; }
  void SetTextPos(int pos) { FTextPos = pos; }
  int Index() const { return FIndex; }

 private:
  friend class TYOLTokens;
  TYOLTokens* FTokens = nullptr;
  std::string FName;
  int FStartPos = 0;
  int FTextPos = 0;
  int FIndex = 0;
};

class TYOLTokens {
 public:
  TYOLToken& Add(std::string_view name, int startPos, int textPos);
  void Delete(int index);
  // The first token of the name (letter case ignored), or nil.
  TYOLToken* Find(std::string_view name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TYOLToken& Item(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }

  // The clause of the first token of the name: from its text position to the start of the
  // next token (or the end of text), trimmed; empty without such a token. offset is the
  // position the tokens give text's first character.
  std::string GetClauseText(std::string_view text, std::string_view name, int offset = 1) const;

 private:
  std::vector<std::unique_ptr<TYOLToken>> FItems;
};

}  // namespace query
