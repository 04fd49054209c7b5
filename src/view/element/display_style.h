#pragma once

// Display styles of the elements of one model. An element's style is a proxy that answers
// every value from the element's own style where that style sets it, and from the default
// style of its element type otherwise, and through which the values are edited.
//
// Default styles are the rows of the system model's table "DisplayStyle", one or more per
// element type, told apart by a Boolean match expression over the element's properties
// (MatchExpr; an empty one marks the type's fallback). Own styles are rows of the project
// model's table "DisplayStyle" keyed by DisplayStyleID, pooled so that elements edited alike
// share one style and one row; an element points to its row through its DisplayStyleID. An
// empty field of an own style means the default applies.
//
// A model opened for reading only, or one without a "DisplayStyle" table, gets no rows: the
// own styles made there live in memory under ids of their own.
//
// Lifetime: a pooled style lives while a proxy holds it and leaves the pool with its last
// holder (its row stays). The pool, the default list and the factory belong to the style
// service, which must outlive every proxy. GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/core/element_draw_obj.h"

namespace zeb {
class IXIRParser;
class IZEBModel;
class IZEBRecord;
class IZEBTable;
class IZEBView;
}  // namespace zeb

namespace view {

// The values of a style. A value whose default flag is set is held as 0. Two records are one
// style when all ten fields are equal.
#pragma pack(push, 1)
struct TMXTDisplayStyleData {
  bool DefBorderColor = true;
  bool DefFillColor = true;
  bool DefSolidColor = true;
  bool DefFillStyle = true;
  bool DefTransparent = true;
  std::int32_t BorderColor = 0;
  std::int32_t FillColor = 0;
  std::int32_t FillStyle = 0;
  std::int32_t SolidColor = 0;
  std::uint8_t Transparent = 0;

  bool IsAllDefault() const {
    return DefBorderColor && DefFillColor && DefSolidColor && DefFillStyle && DefTransparent;
  }
  bool operator==(const TMXTDisplayStyleData&) const = default;
};
#pragma pack(pop)

// The style of a type without a default row: white, opaque, fill style 0.
inline constexpr std::int32_t kDefaultStyleColour = 0xFFFFFF;
inline constexpr std::uint8_t kDefaultStyleOpacity = 100;

// A style that only answers: every edit does nothing.
class TMXTReadOnlyDisplayStyle : public mxt::IMXTDisplayStyle {
 public:
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SetBorderColor(std::int32_t) override {}
  void SetFillColor(std::int32_t) override {}
  void SetFillStyle(std::int32_t) override {}
  void SetDefaultBorderColor(bool) override {}
  void SetDefaultFillColor(bool) override {}
  void SetDefaultFillStyle(bool) override {}
  void SetDefaultSolidColor(bool) override {}
  void SetDefaultTransparent(bool) override {}
  void SetSolidColor(std::int32_t) override {}
  void SetTransparent(std::uint8_t) override {}
  void AddListener(mxt::IMXTDisplayStyleObserver*) override {}
  void RemoveListener(mxt::IMXTDisplayStyleObserver*) override {}
  void Assign(const mxt::IMXTDisplayStyle&) override {}
};

// One default row; its values are read from the row on every call.
class TMXTDefDisplayStyle : public TMXTReadOnlyDisplayStyle {
 public:
  explicit TMXTDefDisplayStyle(std::shared_ptr<zeb::IZEBRecord> row);
  std::int32_t GetElementTypeID() const { return FElementTypeID; }
  const std::string& GetMatchExpr() const { return FMatchExpr; }

  std::int32_t GetBorderColor() const override { return Read("BorderColor"); }
  std::int32_t GetFillColor() const override { return Read("FillColor"); }
  std::int32_t GetFillStyle() const override { return Read("FillStyle"); }
  bool IsDefaultBorderColor() const override { return true; }
  bool IsDefaultFillColor() const override { return true; }
  bool IsDefaultFillStyle() const override { return true; }
  bool IsDefaultSolidColor() const override { return true; }
  bool IsDefaultTransparent() const override { return true; }
  std::int32_t GetSolidColor() const override { return Read("SolidColor"); }
  std::uint8_t GetTransparent() const override {
    return static_cast<std::uint8_t>(Read("Transparent"));
  }
  std::int32_t GetDisplayStyleID() const override { return -1; }

 private:
  std::int32_t Read(const char* field) const;
  std::int32_t FElementTypeID;
  std::string FMatchExpr;
  std::shared_ptr<zeb::IZEBRecord> FRow;
};

// Every default row of the system table, sorted by element type (rows of one type in no
// defined order among themselves).
class TMXTDefDisplayStyles {
 public:
  // Rows in table order, then sorted; nil or a missing table gives an empty list.
  explicit TMXTDefDisplayStyles(const std::shared_ptr<zeb::IZEBTable>& table);
  int Count() const { return static_cast<int>(FItems.size()); }
  TMXTDefDisplayStyle* Item(int index) const { return FItems.at(index).get(); }

 private:
  std::vector<std::unique_ptr<TMXTDefDisplayStyle>> FItems;
};

class TMXTEDODisplayStylePool;

// One own style of the project.
class TMXTDisplayStyle : public TMXTReadOnlyDisplayStyle {
 public:
  TMXTDisplayStyle(std::int32_t id, const TMXTDisplayStyleData& data, TMXTEDODisplayStylePool* pool)
      : FID(id), FData(data), FPool(pool) {}
  ~TMXTDisplayStyle() override;

  const TMXTDisplayStyleData& Data() const { return FData; }
  std::int32_t GetBorderColor() const override { return FData.BorderColor; }
  std::int32_t GetFillColor() const override { return FData.FillColor; }
  std::int32_t GetFillStyle() const override { return FData.FillStyle; }
  bool IsDefaultBorderColor() const override { return FData.DefBorderColor; }
  bool IsDefaultFillColor() const override { return FData.DefFillColor; }
  bool IsDefaultFillStyle() const override { return FData.DefFillStyle; }
  bool IsDefaultSolidColor() const override { return FData.DefSolidColor; }
  bool IsDefaultTransparent() const override { return FData.DefTransparent; }
  std::int32_t GetSolidColor() const override { return FData.SolidColor; }
  std::uint8_t GetTransparent() const override { return FData.Transparent; }
  std::int32_t GetDisplayStyleID() const override { return FID; }
  void SetDefaultBorderColor(bool value) override { FData.DefBorderColor = value; }
  void SetDefaultFillColor(bool value) override { FData.DefFillColor = value; }
  void SetDefaultFillStyle(bool value) override { FData.DefFillStyle = value; }
  void SetDefaultSolidColor(bool value) override { FData.DefSolidColor = value; }
  void SetDefaultTransparent(bool value) override { FData.DefTransparent = value; }

 private:
  friend class TMXTEDODisplayStylePool;
  std::int32_t FID;
  TMXTDisplayStyleData FData;
  TMXTEDODisplayStylePool* FPool;  // nil once the pool is gone
};

// The own styles of a project: found by id through a hash, equal records by a scan.
class TMXTEDODisplayStylePool {
 public:
  // view: every row of the project's "DisplayStyle" table, nil when the model has none.
  explicit TMXTEDODisplayStylePool(std::shared_ptr<zeb::IZEBView> view);
  ~TMXTEDODisplayStylePool();
  TMXTEDODisplayStylePool(const TMXTEDODisplayStylePool&) = delete;
  TMXTEDODisplayStylePool& operator=(const TMXTEDODisplayStylePool&) = delete;

  // Takes in every row of the view whose id the pool does not hold yet.
  void LoadStyles(zeb::IZEBView& view);
  // Nil when absent.
  std::shared_ptr<mxt::IMXTDisplayStyle> GetStyleByID(std::int32_t id) const;
  // The first pooled style with this record, else a new one with a new row.
  std::shared_ptr<mxt::IMXTDisplayStyle> GetOrCreateStyle(const TMXTDisplayStyleData& data);
  // Deletes the rows (last to first) that no ElementDrawObj and no CompositeElementDetail row
  // refers to; pooled styles stay.
  void PurgeUnusedRows();
  void RemoveStyle(TMXTDisplayStyle* style);
  int Count() const { return static_cast<int>(FStyles.size()); }
  const std::shared_ptr<zeb::IZEBView>& View() const { return FView; }
  // Rows may be added and deleted: the model has the table and is not read only.
  bool Writable() const;

 private:
  // A style held by the pool until a proxy takes it: the pool keeps it counted until then.
  std::shared_ptr<TMXTDisplayStyle> Adopt(std::int32_t id, const TMXTDisplayStyleData& data);

  std::vector<TMXTDisplayStyle*> FStyles;
  std::unordered_map<std::int32_t, std::weak_ptr<TMXTDisplayStyle>> FByID;
  // Styles loaded or made and not yet taken by anyone are kept alive here until first use.
  std::map<std::int32_t, std::shared_ptr<TMXTDisplayStyle>> FUnheld;
  std::shared_ptr<zeb::IZEBView> FView;
  std::int32_t FNextMemoryID = 1;
};

// The style of one element.
class TMXTDisplayStyleProxy : public mxt::IMXTDisplayStyle,
                              public std::enable_shared_from_this<TMXTDisplayStyleProxy> {
 public:
  TMXTDisplayStyleProxy(TMXTEDODisplayStylePool* pool, const TMXTDefDisplayStyle* defaultStyle)
      : FPool(pool), FDefault(defaultStyle) {}

  void SetOwnStyle(std::shared_ptr<mxt::IMXTDisplayStyle> style) { FOwn = std::move(style); }
  const std::shared_ptr<mxt::IMXTDisplayStyle>& GetOwnStyle() const { return FOwn; }
  const TMXTDefDisplayStyle* GetDefaultStyle() const { return FDefault; }

  std::int32_t GetBorderColor() const override;
  std::int32_t GetFillColor() const override;
  std::int32_t GetFillStyle() const override;
  bool IsDefaultBorderColor() const override { return !FOwn || FOwn->IsDefaultBorderColor(); }
  bool IsDefaultFillColor() const override { return !FOwn || FOwn->IsDefaultFillColor(); }
  bool IsDefaultFillStyle() const override { return !FOwn || FOwn->IsDefaultFillStyle(); }
  bool IsDefaultSolidColor() const override { return !FOwn || FOwn->IsDefaultSolidColor(); }
  bool IsDefaultTransparent() const override { return !FOwn || FOwn->IsDefaultTransparent(); }
  std::int32_t GetSolidColor() const override;
  std::uint8_t GetTransparent() const override;
  std::int32_t GetDisplayStyleID() const override { return FOwn ? FOwn->GetDisplayStyleID() : -1; }
  void BeginUpdate() override;
  void EndUpdate() override;
  void SetBorderColor(std::int32_t value) override;
  void SetFillColor(std::int32_t value) override;
  void SetFillStyle(std::int32_t value) override;
  void SetDefaultBorderColor(bool value) override;
  void SetDefaultFillColor(bool value) override;
  void SetDefaultFillStyle(bool value) override;
  void SetDefaultSolidColor(bool value) override;
  void SetDefaultTransparent(bool value) override;
  void SetSolidColor(std::int32_t value) override;
  void SetTransparent(std::uint8_t value) override;
  void AddListener(mxt::IMXTDisplayStyleObserver* listener) override;
  void RemoveListener(mxt::IMXTDisplayStyleObserver* listener) override;
  void Assign(const mxt::IMXTDisplayStyle& source) override;

 private:
  // Which value or flag an edit touches.
  enum class TPart { Border, Fill, FillStyle, Solid, Transparent };
  TMXTDisplayStyleData OwnRecord() const;
  void SetValue(TPart part, std::int32_t value);
  void SetDefaultFlag(TPart part, bool value);
  bool ReadFlag(TPart part) const;
  std::int32_t ReadValue(TPart part) const;
  // Own style from the work record (nil when all default), then the listeners hear of it.
  void Commit(const TMXTDisplayStyleData& data);

  TMXTEDODisplayStylePool* FPool;
  TMXTDisplayStyleData FWork;
  bool FInUpdate = false;
  const TMXTDefDisplayStyle* FDefault;  // owned by the default list; nil without a row
  std::shared_ptr<mxt::IMXTDisplayStyle> FOwn;
  std::vector<mxt::IMXTDisplayStyleObserver*> FListeners;
};

// Builds the proxies: finds an element type's default row, evaluating match expressions over
// the element's properties, with a per-element cache while a load bracket is open.
class TMXTDisplayStyleFactroy {
 public:
  TMXTDisplayStyleFactroy(std::shared_ptr<zeb::IZEBModel> project, TMXTEDODisplayStylePool& pool);
  ~TMXTDisplayStyleFactroy();

  // Nil for a composite parent.
  std::shared_ptr<TMXTDisplayStyleProxy> CreateDisplayStyle(mxt::TMXTElementDrawObj& edo,
                                                            const TMXTDefDisplayStyles& defaults);
  // Nil when the type has no row.
  const TMXTDefDisplayStyle* FindDefaultStyle(mxt::TMXTElementDrawObj& edo,
                                              const TMXTDefDisplayStyles& defaults);
  bool MatchDefaultStyle(mxt::TMXTElementDrawObj& edo, const TMXTDefDisplayStyles& defaults,
                         int index);
  void BeginMatchCache() { ++FCacheCount; }
  void EndMatchCache();
  bool CacheOpen() const { return FCacheCount > 0; }

 private:
  zeb::IXIRParser& ParserOf(const std::string& text);
  std::string MaterialOf(mxt::TMXTElementDrawObj& edo) const;

  TMXTEDODisplayStylePool& FPool;
  std::shared_ptr<zeb::IZEBModel> FProject;
  // One compiled parser per distinct expression text.
  std::map<std::string, std::shared_ptr<zeb::IXIRParser>> FParsers;
  std::unordered_map<std::int32_t, int> FMatchCache;
  int FCacheCount = 0;
  mxt::TMXTElementDrawObj* FEvaluated = nullptr;
};

}  // namespace view
