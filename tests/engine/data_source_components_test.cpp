// Data components: components and their messages, view providers (views with variables and
// parameters, proxies, table providers) and the data-source component with its items.

#include <gtest/gtest.h>

#include "data_source_fixture.h"
#include "platform/data_components.h"
#include "platform/data_source_expr.h"

namespace zeb::test {
namespace {

using Strings = std::vector<std::string>;

// Opens one table of the model it is given.
class TTestTableProvider : public TZEBTableProvider {
 public:
  TTestTableProvider(TZEBComponent* owner, std::string name, std::shared_ptr<IZEBTable> table)
      : TZEBTableProvider(owner, std::move(name)), Source(std::move(table)) {}
  // Takes the table handed to the constructor, so no lookup by name is involved, and sets both
  // state flags itself.
  void Open() override {
    FTable = Source;
    FActive = FOpened = true;
  }
  TZEBModelContext* GetModelContext() override { return nullptr; }
  std::shared_ptr<IZEBTable> Source;
};

// Writes down the messages it gets.
class TClient : public IZEBComponentClient {
 public:
  // Keeps a reference, so several clients can write into one log and show their common order; the
  // log must outlive them.
  explicit TClient(Strings& log) : Log(log) {}
  void ComponentMessage(TZEBDBComponent* sender, int kind) override {
    Log.push_back(sender->Name() + ":" + std::to_string(kind));
    if (OnMessage) OnMessage();
  }
  Strings& Log;
  std::function<void()> OnMessage;
};

// Only BeginRebuild counts; the other overrides are empty because the tests ask just how often the
// rows were rebuilt.
class TRebuildCounter : public IZEBDataSourceObserver, public IZEBGridObserver {
 public:
  void RecordChanging(const std::shared_ptr<IZEBRecord>&, const std::shared_ptr<IZEBRecord>&,
                      bool&) override {}
  void RecordChanged(const std::shared_ptr<IZEBRecord>&) override {}
  void CurrentIndexChanged(int) override {}
  void BeginRebuild() override { ++Rebuilds; }
  void EndRebuild() override {}
  int Rebuilds = 0;
};

// Each test starts with a proxy that already has a view of A, a provider of B that has not been
// opened, and a data source without items. Form owns the components, so the raw pointers are valid
// only until Form goes or a test deletes the component.
class DataComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEBDataExprs::SetExpressionEngine(Engine()->GetExpressionEngine());
    Model = DataSourceModel();
    Form = std::make_unique<TZEBForm>(nullptr, "frmMain");
    ProxyA = new TZEBViewProxy(Form.get(), "pxA");
    ProxyA->SetView(ViewOf(Model, "A"));
    TableB = new TTestTableProvider(Form.get(), "tpB", Table(Model, "B"));
    Ds = new TZEBDBDataSource(Form.get(), "dsMain");
  }
  // Destroys the components while Log and Model still exist. Left to the member destructors, Log
  // would go first, being declared last.
  void TearDown() override { Form.reset(); }

  // master is the position of another item in the same collection, and -1 means none. The view may
  // be null, which the validation test uses.
  TZEBViewProviderItem* AddItem(TZEBViewProvider* view, int master = -1) {
    auto* item = Ds->Providers().Add();
    item->SetView(view);
    item->SetMasterIndex(master);
    return item;
  }

  std::shared_ptr<IZEBModel> Model;
  std::unique_ptr<TZEBForm> Form;
  TZEBViewProxy* ProxyA = nullptr;
  TTestTableProvider* TableB = nullptr;
  TZEBDBDataSource* Ds = nullptr;
  Strings Log;
};

TEST_F(DataComponents, ComponentsAreOwnedNamedAndFound) {
  // The name is matched without regard to case: DSMAIN finds dsMain.
  EXPECT_EQ(Form->FindComponent("DSMAIN"), Ds);
  EXPECT_EQ(Form->ComponentCount(), 3);
  delete ProxyA;  // leaves its owner
  EXPECT_EQ(Form->ComponentCount(), 2);
  EXPECT_EQ(Form->FindComponent("pxA"), nullptr);
}

TEST_F(DataComponents, BroadcastSkipsAClientRemovedMeanwhile) {
  TClient first(Log), second(Log);
  // The first client removes the second in the middle of the broadcast, so a loop over a fixed
  // copy of the list would still call the second.
  first.OnMessage = [&] { ProxyA->RemoveClient(&second); };
  ProxyA->AddClient(&first);
  ProxyA->AddClient(&second);
  ProxyA->AddClient(&first);  // once only
  ProxyA->Notify(kNotifyChanging);
  // The single entry proves two things: the client added twice is called once, and the removed one
  // is not called at all.
  EXPECT_EQ(Log, (Strings{"pxA:2"}));
  // The client is a local object and the proxy lives on until TearDown, so it has to be taken off
  // before it goes out of scope.
  ProxyA->RemoveClient(&first);
}

TEST_F(DataComponents, ProxyTellsItsClientsAboutItsView) {
  TClient client(Log);
  ProxyA->AddClient(&client);
  ProxyA->SetView(nullptr);
  // Losing the view sends 4 alone, while getting one sends the pair 2 and 3 around the change.
  EXPECT_EQ(Log, (Strings{"pxA:4"}));
  EXPECT_FALSE(ProxyA->Active());
  EXPECT_EQ(ProxyA->GetTableName(), "");
  ProxyA->SetView(ViewOf(Model, "A"));
  EXPECT_EQ(Log, (Strings{"pxA:4", "pxA:2", "pxA:3"}));
  EXPECT_TRUE(ProxyA->Opened());
  EXPECT_EQ(ProxyA->GetDatabaseName(), "DB");
  EXPECT_EQ(ProxyA->GetTableName(), "A");
  ProxyA->RemoveClient(&client);
}

TEST_F(DataComponents, ViewWithoutTableProviderDoesNotOpen) {
  auto* view = new TZEBView(Form.get(), "vwX");
  try {
    view->SetActive(true);
    FAIL() << "no exception";
  } catch (const EZEBComponentException& e) {
    EXPECT_STREQ(e.what(), "[vwX]的Table属性没有设置");
    EXPECT_EQ(e.ErrorNumber(), -1);
    EXPECT_EQ(e.Component(), view);
  }
  EXPECT_FALSE(view->Active());
}

TEST_F(DataComponents, ViewFiltersWithVariablesOnceTheirDataSourceIsActive) {
  AddItem(ProxyA);
  auto* view = new TZEBView(Form.get(), "vwB");
  view->SetTable(TableB);
  view->SetFilter(" AID = @dsMain.ID ");
  view->SetActive(true);
  // While dsMain is inactive the variable has no value, and the filter becomes False. The view is
  // then open but empty instead of showing all rows.
  EXPECT_EQ(view->ResolvedFilter(), "False");
  EXPECT_EQ(view->GetView()->Count(), 0);
  Ds->SetActive(true);
  // Activation puts the cursor on a1, whose ID is 1, which leaves b11 and b12. Moving to a2 below
  // resolves the filter again and leaves b21.
  EXPECT_EQ(view->ResolvedFilter(), "AID = 1");
  EXPECT_EQ(view->GetView()->Count(), 2);
  Ds->SetCurrentIndex(1);  // a2
  EXPECT_EQ(view->ResolvedFilter(), "AID = 2");
  EXPECT_EQ(view->GetView()->Count(), 1);
  view->SetFilter("aid = @DSMAIN.id");  // the same text in other letters: nothing
  EXPECT_EQ(view->Filter(), "AID = @dsMain.ID");
  EXPECT_EQ(view->GetDatabaseName(), "DB");
  EXPECT_EQ(view->GetTableName(), "B");
}

class TViewChanges : public IZEBViewObserver {
 public:
  void ViewChanged(int) override { ++Count; }
  int Count = 0;
};

TEST_F(DataComponents, ParameterValueRefiltersOnlyWhenTheTextChanges) {
  auto* view = new TZEBView(Form.get(), "vwB");
  auto& param = view->Parameters().Add();
  param.SetName("P");
  EXPECT_EQ(param.Name(), "@P");
  param.SetValue("1");
  view->SetTable(TableB);
  view->SetFilter("AID = @P");
  view->SetActive(true);
  EXPECT_EQ(view->ResolvedFilter(), "AID = 1");
  TViewChanges changes;
  // The observer sits on the view object itself, so the count of 1 below also shows that a new
  // value refilters this view and does not replace it.
  view->GetView()->RegisterObserver(&changes);
  // The same value resolves to the same text, AID = 1, so the view is left alone and observers
  // hear nothing.
  param.SetValue("1");
  EXPECT_EQ(changes.Count, 0);
  param.SetValue("2");
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(view->GetView()->Count(), 1);
  view->GetView()->UnregisterObserver(&changes);
  EXPECT_EQ(view->Parameters().FindByName("@p"), &param);
  EXPECT_EQ(TZEBViewParameters::EditorColumnTitle(1), "AValue");
  // The column comes first, then the row: column 1 is the value column and row 0 the only
  // parameter.
  EXPECT_EQ(view->Parameters().EditorCell(1, 0), "2");
}

TEST_F(DataComponents, ParameterNames) {
  auto* view = new TZEBView(Form.get(), "vw");
  auto& param = view->Parameters().Add();
  struct Case {
    const char* Text;
    const char* Name;
  };
  // All cases work on one parameter, so their order matters: the empty name and the lone "@" are
  // ignored and leave @Level from the case before.
  for (Case c : {Case{" Floor ", "@Floor"}, Case{"@ Level", "@Level"}, Case{"", "@Level"},
                 Case{"@", "@Level"}, Case{"1x", "@1x"}}) {
    param.SetName(c.Text);
    EXPECT_EQ(param.Name(), c.Name) << c.Text;
  }
  EXPECT_EQ(ErrorOf([&] { param.SetName("@1x"); }), "4");  // checked only when written with "@"
  // While reading, a name is stored as it stands, without trimming and without the leading "@".
  view->BeginRead();
  param.SetName(" raw ");
  EXPECT_EQ(param.Name(), " raw ");
  view->EndRead();
}

TEST_F(DataComponents, ItemsBecomeMasterAndDetailNodes) {
  AddItem(ProxyA);
  // Item 0 is the master, so each row of A is followed by its own rows of B.
  auto* detail = AddItem(TableB, 0);
  Ds->SetActive(true);
  EXPECT_EQ(Names(Ds->DataSource()), (Strings{"a1", "b11", "b12", "a2", "b21"}));
  // A table provider has no view to share, so the item makes one. Its name joins the data source's
  // name and the item's position, and the data source owns it.
  ASSERT_NE(detail->OwnView(), nullptr);
  EXPECT_EQ(detail->OwnView()->Name(), "dsMain_1_View");
  EXPECT_EQ(detail->OwnView()->Owner(), Ds);
  EXPECT_TRUE(Ds->HasTreeLinks());
  EXPECT_EQ(Ds->GetCurrentModel(), Model);
  Ds->SetCurrentIndex(1);
  EXPECT_EQ(Ds->GetCurrentModel(), Model);
}

// Positions in the messages count from 0, so the second item is reported as 1. With two items, a
// master index of 2 lies past the end, and -3 is refused although -1 means no master. An empty
// message marks a valid arrangement, for which activation is not tried.
TEST_F(DataComponents, InvalidItemsAreRefusedWithThePositionOfTheFirstFault) {
  struct Case {
    std::function<void()> Arrange;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {[&] { AddItem(ProxyA, 0); }, ""},  // its own position: no master, valid
      {[&] { AddItem(ProxyA), AddItem(ProxyA, 2); },
       "数据源[dsMain]中，第1项的MasterIndex属性非法"},
      {[&] { AddItem(ProxyA), AddItem(ProxyA, -3); },
       "数据源[dsMain]中，第1项的MasterIndex属性非法"},
      {[&] { AddItem(ProxyA), AddItem(nullptr); }, "数据源[dsMain]中，第1项的View属性为空"},
      {[&] { AddItem(ProxyA)->SetFilter("ID = 1"); },
       "数据源[dsMain]中，第0项属性非法，只有Table对象才能指定Filter"},
  };
  for (const auto& c : cases) {
    while (Ds->Providers().GetCount() > 0) delete Ds->Providers().GetItem(0);
    c.Arrange();
    std::string message;
    EXPECT_EQ(Ds->Providers().Validate(message), c.Message.empty());
    EXPECT_EQ(message, c.Message);
    if (c.Message.empty()) continue;
    try {
      Ds->SetActive(true);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no exception for " << c.Message;
    } catch (const EZEBComponentException& e) {
      EXPECT_EQ(e.what(), c.Message);
    }
    EXPECT_FALSE(Ds->Active());
  }
}

TEST_F(DataComponents, ViewReopeningReopensTheDataSourceOnce) {
  AddItem(ProxyA);
  AddItem(TableB, 0);
  Ds->SetActive(true);
  TRebuildCounter counter;
  Ds->AttachObserver(&counter);
  TClient client(Log);
  Ds->AddClient(&client);
  TableB->Reopen();  // 2 and 3 reach the data source through the item's own view
  EXPECT_EQ(counter.Rebuilds, 1);
  // The item's own view reopens inside the provider's reopen; the data source reopens (its own
  // 2 and 3) when the outer change ends.
  EXPECT_EQ(Log, (Strings{"dsMain:2", "dsMain:2", "dsMain:3", "dsMain:2", "dsMain:3", "dsMain:3"}));
  counter.Rebuilds = 0;
  // The calls stand in for two overlapping reopenings. The first kNotifyChanged closes only the
  // inner one, so the rebuild has to wait for the second.
  Ds->ComponentNotify(ProxyA, kNotifyChanging);  // two views reopening inside one another
  Ds->ComponentNotify(ProxyA, kNotifyChanging);
  Ds->ComponentNotify(ProxyA, kNotifyChanged);
  EXPECT_EQ(counter.Rebuilds, 0);
  Ds->ComponentNotify(ProxyA, kNotifyChanged);
  EXPECT_EQ(counter.Rebuilds, 1);
  Ds->RemoveClient(&client);
  Ds->DetachObserver(&counter);
}

TEST_F(DataComponents, CloseForgetsTheCursorAndReopenFindsItAgain) {
  AddItem(ProxyA);
  AddItem(TableB, 0);
  Ds->SetActive(true);
  Ds->SetCurrentIndex(4);  // b21
  // Reopen keeps the place: five rows come back and the cursor is on the last one again. Plain
  // deactivation below leaves index -1 and no rows.
  Ds->Reopen();
  EXPECT_EQ(Ds->GetCurrentIndex(), 4);
  Ds->SetActive(false);
  EXPECT_EQ(Ds->GetCurrentIndex(), -1);
  EXPECT_EQ(Ds->DataSource().GetRowNodes().GetCount(), 0);
}

TEST_F(DataComponents, DeactivatedOrDestroyedViewClosesTheDataSource) {
  AddItem(ProxyA);
  Ds->SetActive(true);
  ProxyA->SetView(nullptr);  // 4
  EXPECT_FALSE(Ds->Active());
  ProxyA->SetView(ViewOf(Model, "A"));
  Ds->SetActive(true);
  // The item stays in the collection with a null view, so nothing keeps a pointer to the deleted
  // proxy.
  delete ProxyA;  // 5: the item forgets its view
  EXPECT_FALSE(Ds->Active());
  EXPECT_EQ(Ds->Providers().Item(0)->View(), nullptr);
}

TEST_F(DataComponents, LoadingOpensWhatWasReadAsActive) {
  auto* tree = new TZEBDBDataSource(Form.get(), "dsTree");
  auto* bad = new TZEBDBDataSource(Form.get(), "dsBad");
  // Active is read before the items exist, so opening at once would find no view. Until EndRead
  // the wish is only remembered, and then each data source that can open does so.
  Form->BeginRead();
  tree->SetActive(true);
  bad->SetActive(true);
  auto* item = new TZEBViewProviderItem(Form.get());
  item->SetParentComponent(tree);
  item->SetView(ProxyA);
  auto* broken = new TZEBViewProviderItem(Form.get());
  // Outside of reading, activation with such an item throws; here it must not stop the loading of
  // the other components.
  broken->SetParentComponent(bad);  // no view: the data source stays inactive, silently
  EXPECT_FALSE(tree->Opened());
  Form->EndRead();
  EXPECT_TRUE(tree->Opened());
  EXPECT_EQ(Names(tree->DataSource()), (Strings{"a1", "a2"}));
  EXPECT_FALSE(bad->Active());
}

}  // namespace
}  // namespace zeb::test
