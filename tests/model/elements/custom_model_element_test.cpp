/*
 * Checks the rules for text typed into property fields. A model with one row is built, its fields
 * carrying Chinese captions, and each case passes a field and a value to CheckPropValue. The
 * expected messages name the caption, not the field, so the captions must be set before the row is
 * used.
 */
#include "model/elements/custom_model_element.h"

#include <gtest/gtest.h>

#include "model/core/takeoff_fixture.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

std::shared_ptr<zeb::IZEBRecord> CaptionedRow() {
  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("Business")->CreateTable("Props")->Schema();
  Key(*table, "ID");
  for (auto [name, caption] : std::vector<std::pair<const char*, const char*>>{
           {"Description", "名称"}, {"Remark", "备注"}, {"TopElev", "顶标高"}}) {
    auto field = Data(*table, name, kShort);
    auto props = field->Props();
    props.Caption = caption;
    field->SetProps(props);
  }
  model->SetState(zeb::TZEBState::Ready);
  // Holds each model built here until the process ends, so the returned row never outlives its
  // model.
  static std::vector<std::shared_ptr<zeb::IZEBModel>> keep;
  keep.push_back(model);
  return AddRow(*model->FindTable("Business", "Props"), {{"ID", 1}});
}

TEST(CustomModelElement, PropertyInputChecks) {
  TMXTCustomModelEdo edo;
  edo.Create(nullptr, nullptr, std::make_shared<TMapPropValues>());
  auto row = CaptionedRow();
  struct TCase {
    const char* Field;
    std::string Value;
    const char* Message;
  };
  // Both elevation limits are inclusive: 500 and -500 pass, while half a millimetre more,
  // 500.0005, is refused.
  const std::vector<TCase> cases = {
      {"Description", "  ", "输入非法，名称不能为空，请重新输入"},
      {"Description", std::string(255, 'a'), ""},
      {"Description", std::string(256, 'a'), "名称超过255字符长度限制"},
      {"Description", std::string(254, 'a') + "墙", ""},  // 255 characters, 257 bytes
      {"Remark", std::string(256, 'b'), "备注超过255字符长度限制"},
      {"Remark", "", ""},
      {"TopElev", "500", ""},
      {"TopElev", "-500", ""},
      {"TopElev", "500.0005", "顶标高超出范围[-500, 500]m，请重新输入"},
      {"TopElev", "-500.001", "顶标高超出范围[-500, 500]m，请重新输入"},
  };
  for (const auto& c : cases) {
    // Starts non-empty so that the accepted cases, which expect "", also prove that the message
    // gets cleared.
    std::string message = "junk";
    const bool ok = edo.CheckPropValue(*row->Field(c.Field), base::Variant(c.Value), message);
    EXPECT_EQ(ok, std::string(c.Message).empty()) << c.Field << "=" << c.Value.substr(0, 20);
    EXPECT_EQ(message, c.Message) << c.Field;
  }
}

}  // namespace
}  // namespace mxt::test
