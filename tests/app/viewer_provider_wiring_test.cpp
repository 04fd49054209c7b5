// The program's model views, as its wiring makes them, answer a loaded test engine: each
// view's provider is found through the test host while the view lives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_wiring.h"
#include "framework/gui/gui_test_util.h"
#include "framework/test_host.h"
#if defined(TAVELORIX_EDIT) && defined(TAVELORIX_VIEW_ELEMENT)
#include "edit/viewer_data_provider.h"
#include "model/core/model_exception.h"
#include "view/element/scene_viewer.h"
#endif

namespace {

#if defined(TAVELORIX_EDIT) && defined(TAVELORIX_VIEW_ELEMENT)
TEST(ViewerProviderWiring, EachViewAnswersATestEngineWhileItLives) {
  orva::test::TGuiSandbox box;
  app::InstallProgramWiring();
  const auto before = orva::TNFBEngineHost::ViewerDataProviders();
  {
    view::element::TMXTSceneViewer viewer;  // a view without a selection set
    orva::IGLViewerDataProvider* provider = viewer.GetDataProvider();
    ASSERT_NE(dynamic_cast<mxt::TWKMViewerDataProvider*>(provider), nullptr);
    const auto live = orva::TNFBEngineHost::ViewerDataProviders();
    ASSERT_EQ(live.size(), before.size() + 1);
    EXPECT_EQ(live.back(), provider);
    EXPECT_EQ(provider->GetValue(1), 0);
    std::string text;
    try {
      provider->GetText(1, text);
      ADD_FAILURE() << "nothing is selected";
    } catch (const mxt::EMXTException& e) {
      EXPECT_STREQ(e.what(), mxt::kMsgSelectedEdoNone);
    }
  }
  EXPECT_EQ(orva::TNFBEngineHost::ViewerDataProviders(), before);
  view::element::TMXTSceneViewer::SetDataProviderFactory(nullptr);
}
#endif

}  // namespace
