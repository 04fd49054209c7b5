/*
 * Builds small in-memory models, shows them through data sources on a form, and generates the
 * layout XML a grid setting reads. TTwoViewFixture fills its tables between the Load and Ready
 * states, then attaches view proxies to one data source; its Setting receives a layout only when a
 * test passes LayoutText's result to UseLayout. TLoggedFixture borrows TTwoViewFixture::Add for
 * its rows but feeds its data source from a table provider that records command senders.
 * Components are created with the form as owner and kept as raw pointers that the fixtures do not
 * delete.
 */
#pragma once

// A master view (two records) and a detail view (three records, two under the first master)
// on one data-source component, and a two-band grid setting read from kept XML text: columns
// Name and Qty, header and total rows per band as a test asks.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/xml.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/data_components.h"
#include "platform/data_source_expr.h"
#include "platform/engine_loader.h"
#include "platform/zeb_exception.h"
#include "ui/grids/db_grid_setting.h"
#include "ui/grids/db_grid_setting_xml.h"

namespace grids::rowtest {

// The message an action raises, "(nothing raised)" when it raises none.
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const zeb::EZEBException& e) {
    // Only EZEBException becomes text; an exception of another type passes through to the test.
    return e.what();
  }
  return "(nothing raised)";
}

// The outer index is the row and the inner one the column, so a row holds at most two texts: Name,
// then Qty. A shorter row leaves its remaining cells unset.
struct TBandRows {
  std::vector<std::vector<std::string>> Headers;  // per header row: the cell texts
  std::vector<std::vector<std::string>> Totals;
  int TotalStyle = 0;
  // Applies to header and total rows of the band alike. Band() sets it to true, so a test that
  // wants false changes the returned value.
  bool Numbered = true;
};

inline TBandRows Band(std::vector<std::vector<std::string>> headers,
                      std::vector<std::vector<std::string>> totals, int totalStyle = 0) {
  return {std::move(headers), std::move(totals), totalStyle, true};
}

// Members are destroyed in reverse order, so Form goes before the model and table pointers
// declared above it.
struct TTwoViewFixture {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Master;
  std::shared_ptr<zeb::IZEBTable> Detail;
  std::unique_ptr<zeb::TZEBForm> Form;
  zeb::TZEBViewProxy* MasterProxy = nullptr;
  // Stays null when withDetail is false, although the Detail table is still created and filled.
  zeb::TZEBViewProxy* DetailProxy = nullptr;
  zeb::TZEBDBDataSource* Ds = nullptr;
  TZEBDBGridSetting* Setting = nullptr;

  explicit TTwoViewFixture(bool withDetail = true) {
    using zeb::TZEBDataType;
    using zeb::TZEBFieldKind;
    zeb::ZEBDataExprs::SetExpressionEngine(
        zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine());
    Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto db = Model->CreateDatabase("DB");
    Master = db->CreateTable("Master");
    Detail = db->CreateTable("Detail");
    for (auto& table : {Master, Detail}) {
      auto& f = table->Schema()->Fields();
      f.Add(TZEBFieldKind::fkPrimaryKey, "ID");
      f.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
      f.Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);
    }
    auto key = Detail->Schema()->Fields().Add(TZEBFieldKind::fkForeignKey, "MasterID");
    // props is a local copy, so the reference to Master reaches the key field only through
    // SetProps.
    auto props = key->Props();
    props.RefTableName = "Master";
    key->SetProps(props);
    Model->SetState(zeb::TZEBState::Load);
    Add(*Master, 1, "M1", 100, 0);
    Add(*Master, 2, "M2", 200, 0);
    // The tens digit of a detail's ID repeats its master's ID. Shown as a tree the rows run M1,
    // D11, D12, M2, D21, so row index 3 is M2.
    Add(*Detail, 11, "D11", 10, 1);
    Add(*Detail, 12, "D12", 20, 1);
    Add(*Detail, 21, "D21", 30, 2);
    Model->SetState(zeb::TZEBState::Ready);

    Form = std::make_unique<zeb::TZEBForm>(nullptr, "frmRows");
    MasterProxy = new zeb::TZEBViewProxy(Form.get(), "pxMaster");
    MasterProxy->SetView(Master->View(""));
    Ds = new zeb::TZEBDBDataSource(Form.get(), "dsMain");
    Ds->Providers().Add()->SetView(MasterProxy);
    if (withDetail) {
      DetailProxy = new zeb::TZEBViewProxy(Form.get(), "pxDetail");
      DetailProxy->SetView(Detail->View(""));
      auto* item = Ds->Providers().Add();
      item->SetView(DetailProxy);
      // Index 0 is the master's provider, which is why that one has to be added first.
      item->SetMasterIndex(0);
    }
    Setting = new TZEBDBGridSetting(Form.get(), "gsMain");
  }

  static void Add(zeb::IZEBTable& table, int id, const std::string& name, double qty, int master) {
    auto row = table.NewRecord();
    row->SetID(id);
    // The fields are written to the row Append returns, not to the one NewRecord gave.
    row = table.Append(row);
    row->SetAsString("Name", name);
    row->SetAsFloat("Qty", qty);
    // Zero means no master; it also keeps the Master table, which has no MasterID field, from
    // being asked for one.
    if (master) row->SetAsInteger("MasterID", master);
  }

  // The setting's kept text: one band per entry, columns Name and Qty.
  static std::string LayoutText(const std::vector<TBandRows>& bands, bool captionRows = false,
                                const std::vector<std::string>& refNames = {"Master", "Detail"}) {
    TZEBDBGridLayout layout;
    for (std::size_t b = 0; b < bands.size(); ++b) {
      TZEBTableSetting* table = layout.TableSettings().Add();
      table->SetRefDatabaseName("DB");
      // at() throws when there are more bands than names, so a third band needs its own refNames.
      table->SetRefTableName(refNames.at(b));
    }
    // No field settings are added in this function, yet the band loop below fetches items 0 and 1
    // of each table; that loop must stay after the tables and columns are added.
    for (int c = 0; c < 2; ++c) layout.ColSettings().Add();
    layout.SetShowAsTree(true);
    if (captionRows) {
      // An existing title row is reused, so the captions do not land in a second one.
      TZEBCaptionRow* title = layout.TitleRows().GetCount() > 0 ? layout.TitleRows().GetItem(0)
                                                                : layout.TitleRows().Add();
      title->GetCell(0)->SetCaption("名称");
      title->GetCell(1)->SetCaption("数量");
      layout.FilterRows().Add();
      layout.SetFixedCols(0);
    }
    for (std::size_t b = 0; b < bands.size(); ++b) {
      TZEBTableSetting* table = layout.TableSettings().GetItem(static_cast<int>(b));
      table->SetTotalStyle(static_cast<std::uint8_t>(bands[b].TotalStyle));
      table->FieldSettings().GetItem(0)->SetEditFieldName("Name");
      table->FieldSettings().GetItem(1)->SetEditFieldName("Qty");
      // Texts go in by column position: {"y", "=grid.sum(Qty)"} puts y under Name and the total
      // expression under Qty.
      auto fill = [&](TZEBExpandRowFieldSettings* row, const std::vector<std::string>& texts) {
        row->SetNumbered(bands[b].Numbered);
        for (std::size_t c = 0; c < texts.size(); ++c)
          row->GetItem(static_cast<int>(c))->SetValue(texts[c]);
      };
      for (const auto& texts : bands[b].Headers) fill(table->AddHeaderRow(), texts);
      for (const auto& texts : bands[b].Totals) fill(table->AddTotalRow(), texts);
    }
    base::TXmlDocument document;
    TZEBDBGridSettingXMLWriter::WriteDocument(document, layout);
    return document.SaveToString();
  }

  void UseLayout(const std::string& text) {
    // The style is set first, so psFromDFM is already in force when the text arrives.
    Setting->SetPersistentStyle(TPersistentStyle::psFromDFM);
    Setting->SetPersistentValue(text);
  }
};

}  // namespace grids::rowtest

namespace grids::rowtest {

// Opens one table of an undoable model and carries a model context whose log handler writes
// down who logged which command.
class TLoggedTableProvider : public zeb::TZEBTableProvider {
 public:
  TLoggedTableProvider(zeb::TZEBComponent* owner, std::string name,
                       std::shared_ptr<zeb::IZEBTable> table)
      : zeb::TZEBTableProvider(owner, std::move(name)), Source(std::move(table)) {
    // The table parameter has been moved from by now, so the model is taken from Source.
    Context.Model = Source->Model();
    // The handler captures this and writes to this object's Senders, so a copied provider would
    // still log into the original.
    Context.OnLogCommand = [this](void* sender, const std::shared_ptr<zeb::IZEBModel>&,
                                  const std::shared_ptr<zeb::IZEBCommand>& command, std::string&,
                                  std::string&, bool& handled) {
      Senders.push_back(sender);
      // A call without a command is still recorded in Senders but reported as not handled.
      handled = command != nullptr;
    };
  }
  void Open() override {
    // Hands over the table given at construction instead of loading one, then marks the provider
    // both active and opened.
    FTable = Source;
    FActive = FOpened = true;
  }
  // Points into the provider itself, so it is valid only while the provider lives.
  zeb::TZEBModelContext* GetModelContext() override { return &Context; }
  std::shared_ptr<zeb::IZEBTable> Source;
  zeb::TZEBModelContext Context;
  std::vector<void*> Senders;
};

// The master table of an undoable model shown by a data source through a logged provider.
struct TLoggedFixture {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Master;
  std::unique_ptr<zeb::TZEBForm> Form;
  TLoggedTableProvider* Provider = nullptr;
  zeb::TZEBDBDataSource* Ds = nullptr;

  TLoggedFixture() {
    zeb::ZEBDataExprs::SetExpressionEngine(
        zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine());
    // True asks for the undoable model, where TTwoViewFixture passes false.
    Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(true);
    Master = Model->CreateDatabase("DB")->CreateTable("Master");
    auto& f = Master->Schema()->Fields();
    f.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    f.Add(zeb::TZEBFieldKind::fkNormalData, "Name", zeb::TZEBDataType::dtShortString);
    f.Add(zeb::TZEBFieldKind::fkNormalData, "Qty", zeb::TZEBDataType::dtFloat);
    Model->SetState(zeb::TZEBState::Load);
    TTwoViewFixture::Add(*Master, 1, "M1", 100, 0);
    TTwoViewFixture::Add(*Master, 2, "M2", 200, 0);
    Model->SetState(zeb::TZEBState::Ready);
    Form = std::make_unique<zeb::TZEBForm>(nullptr, "frmLogged");
    Provider = new TLoggedTableProvider(Form.get(), "tpMaster", Master);
    Ds = new zeb::TZEBDBDataSource(Form.get(), "dsMain");
    Ds->Providers().Add()->SetView(Provider);
  }
};

}  // namespace grids::rowtest
