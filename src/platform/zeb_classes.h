#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.h"

namespace zeb {

class IZEBExtPropDef;

// Definitions of extended properties: an ordered list of code=value pairs.
class IZEBExtPropDefs {
 public:
  virtual ~IZEBExtPropDefs() = default;

  virtual std::shared_ptr<IZEBExtPropDef> Add() = 0;
  // An index outside 0..Count-1 appends; otherwise the new definition goes before it.
  virtual std::shared_ptr<IZEBExtPropDef> Insert(int index) = 0;
  virtual void Delete(int index) = 0;
  virtual void Remove(std::string_view code) = 0;
  virtual void Move(int fromIndex, int toIndex) = 0;
  virtual void Clear() = 0;
  // The definition with that code (letter case ignored), or null.
  virtual std::shared_ptr<IZEBExtPropDef> Find(std::string_view code) = 0;
  virtual int IndexOf(std::string_view code) = 0;
  virtual int Count() const = 0;
  virtual std::shared_ptr<IZEBExtPropDef> GetItem(int index) const = 0;
  // "code=value" of each definition joined by " | ".
  virtual std::string GetAsText() const = 0;
  // Replaces all definitions by those of a GetAsText-style text.
  virtual void SetAsText(std::string_view text) = 0;
  virtual std::shared_ptr<IZEBExtPropDef> FindDef(std::string_view code) = 0;
  virtual std::intptr_t GetTag() const = 0;
  virtual void SetTag(std::intptr_t tag) = 0;
};

class IZEBExtPropDef {
 public:
  virtual ~IZEBExtPropDef() = default;

  virtual const std::string& GetCode() const = 0;
  // Trimmed; more than 255 characters raise EZEBException (27).
  virtual void SetCode(std::string_view code) = 0;
  virtual const std::string& GetValue() const = 0;
  // Trimmed.
  virtual void SetValue(std::string_view value) = 0;
  virtual std::string GetAsText() const = 0;
  // "code=value", split at the first "="; without one the whole text is the code.
  virtual void SetAsText(std::string_view text) = 0;
  virtual std::intptr_t GetTag() const = 0;
  virtual void SetTag(std::intptr_t tag) = 0;
};

class TZEBExtPropDefs;

class TZEBExtPropDef : public IZEBExtPropDef {
 public:
  explicit TZEBExtPropDef(TZEBExtPropDefs* owner) : FOwner(owner) {}

  const std::string& GetCode() const override { return FCode; }
  void SetCode(std::string_view code) override;
  const std::string& GetValue() const override { return FValue; }
  void SetValue(std::string_view value) override;
  std::string GetAsText() const override;
  void SetAsText(std::string_view text) override;
  std::intptr_t GetTag() const override { return FTag; }
  void SetTag(std::intptr_t tag) override { FTag = tag; }

  // The list the definition belongs to; null once it has been removed from it.
  TZEBExtPropDefs* Owner() const noexcept { return FOwner; }

 private:
  friend class TZEBExtPropDefs;

  TZEBExtPropDefs* FOwner;  // not owned
  std::string FCode;
  std::string FValue;
  std::intptr_t FTag = 0;
};

// Every change calls BeforeChange first, and afterwards drops the code index and calls
// AfterChange; both hooks do nothing here. A definition that leaves the list (or
// outlives it) forgets its owner.
class TZEBExtPropDefs : public IZEBExtPropDefs {
 public:
  TZEBExtPropDefs() = default;
  ~TZEBExtPropDefs() override;
  TZEBExtPropDefs(const TZEBExtPropDefs&) = delete;
  TZEBExtPropDefs& operator=(const TZEBExtPropDefs&) = delete;

  std::shared_ptr<IZEBExtPropDef> Add() override { return Insert(-1); }
  std::shared_ptr<IZEBExtPropDef> Insert(int index) override;
  void Delete(int index) override;
  void Remove(std::string_view code) override { Delete(IndexOf(code)); }
  void Move(int fromIndex, int toIndex) override;
  void Clear() override;
  std::shared_ptr<IZEBExtPropDef> Find(std::string_view code) override;
  int IndexOf(std::string_view code) override;
  int Count() const override { return static_cast<int>(FItems.size()); }
  std::shared_ptr<IZEBExtPropDef> GetItem(int index) const override;
  std::string GetAsText() const override;
  void SetAsText(std::string_view text) override;
  std::shared_ptr<IZEBExtPropDef> FindDef(std::string_view code) override { return Find(code); }
  std::intptr_t GetTag() const override { return FTag; }
  void SetTag(std::intptr_t tag) override { FTag = tag; }

  // The code index speeds up IndexOf; it is dropped by every change. BuildIndex raises
  // on an empty or repeated code and then leaves the list without an index.
  void BuildIndex();
  void EnsureIndex();
  void ClearIndex() noexcept { FIndex.reset(); }
  bool HasIndex() const noexcept { return FIndex != nullptr; }

 protected:
  virtual std::shared_ptr<TZEBExtPropDef> CreateDef();
  virtual void BeforeChange() {}
  virtual void AfterChange() {}

 private:
  friend class TZEBExtPropDef;

  void CheckIndex(int index) const;
  template <class TChange>
  void Change(TChange&& change);

  std::unique_ptr<base::TStrKeyHash<int>> FIndex;
  std::vector<std::shared_ptr<TZEBExtPropDef>> FItems;
  std::intptr_t FTag = 0;
};

// Strict: only the delimiter separates items. BlanksSplit: blanks and control characters
// outside quotes separate items too, and those around delimiters are skipped.
enum class TZEBDelimitMode { Strict, BlanksSplit };

// A list of texts taken from one delimited text. An item that starts with a double quote
// runs to the closing quote and may contain the delimiter ("" stands for one quote).
class TZEBDelimiterStrings {
 public:
  TZEBDelimiterStrings(char delimiter, bool trimItems, bool removeEmpty,
                       TZEBDelimitMode mode = TZEBDelimitMode::Strict)
      : FDelimiter(delimiter), FTrimItems(trimItems), FRemoveEmpty(removeEmpty), FMode(mode) {}

  void SetText(std::string_view text);

  const std::vector<std::string>& Items() const noexcept { return FItems; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int index) const { return FItems.at(index); }
  char Delimiter() const noexcept { return FDelimiter; }
  bool TrimItems() const noexcept { return FTrimItems; }
  bool RemoveEmpty() const noexcept { return FRemoveEmpty; }

 private:
  std::vector<std::string> FItems;
  char FDelimiter;
  bool FTrimItems;
  bool FRemoveEmpty;
  TZEBDelimitMode FMode;
};

}  // namespace zeb
