/*
 * Holds the process-wide schema lock and the fixed text tables of the element model. Initialize
 * fills a single slot with the lock, GetSchemaLock hands out a reference to it, and Finalize
 * empties the slot again. The start-up mutex guards making, releasing and testing the slot; the
 * tables are constants that need no start-up call.
 */
#include "model/core/model_startup.h"

#include <memory>
#include <mutex>

#include "model/core/model_exception.h"

namespace mxt {

namespace {

std::mutex& StartupMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<TMXTSchemaLock>& SchemaLockSlot() {
  static std::unique_ptr<TMXTSchemaLock> lock;
  return lock;
}

}  // namespace

namespace MXTPropValuesIntf {
TMXTSchemaLock& GetSchemaLock() {
  // The reference returned stays valid only until Finalize destroys the lock, so callers must be
  // done with it by then.
  TMXTSchemaLock* lock = SchemaLockSlot().get();
  if (!lock) throw EMXTException("The element model is not initialised", 0);
  return *lock;
}
}  // namespace MXTPropValuesIntf

namespace MXTCommonTypes {
// A message is picked by its index, so the order must stay. The caller must supply as many
// arguments as the entry has %s: index 6 takes two, index 7 one, index 0 none.
const std::array<std::string_view, 42> kEDOValidationMessages = {
    "该图元太小，属于碎图元, 请删除或者与相邻图元合并",
    "绘制图元超出范围[-500, 500]m",
    "非异形截面线式图元的长度不能小于截面宽度",
    "用房间的底标高找不到围成房间的墙",
    "一个区域图元不允许被分割为多个区域图元",
    "区域不允许完全重叠",
    "%s位置非法，不能超出所在%s的标高范围",
    "%s只能存在于地上楼层",
    "标高非法",
    "墙面墙裙装修不能布置在虚墙上",
    "壁龛不能布置在虚墙上",
    "壁龛与柱相交",
    "板带在斜板上",
    "板带下面没有板或者阀板",
    "与父图元没有相交面积",
    "板受力筋下的板没有在同一个平面上",
    "中间层筋布置范围内的板的标高或板厚不一致",
    "底筋布置范围内的板的底标高不一致",
    "面筋布置范围内的板的顶标高不一致",
    "平行的受力筋数量超过上限",
    "辐射筋圆心在范围内 = 但不再板洞内",
    "板受力筋布置在板外",
    "未识别梁跨",
    "飘窗顶标高非法，不能超过所在墙的顶标高",
    "与其他墙洞类型的图元重合",
    "飘窗所贴墙 = 要求平齐",
    "飘窗外接多边形定点非法",
    "飘窗不能脱离墙存在",
    "集水坑与满基垫层位置关系非法",
    "集水坑与满基位置关系非法",
    "老虎窗与板洞重叠",
    "老虎窗在平板",
    "后浇带与柱相交",
    "后浇带之间相交",
    "被分割成几个独立的图元，请重新布置",
    "基础层不能画山墙",
    "斜梁和山墙不能画弧",
    "%s不能存在于基础层",
    "必须在首层",
    "%s图形不合法",
    "%s位置非法，不能超出所在父%s的范围",
    "%s不能与%s重叠布置",
};
}  // namespace MXTCommonTypes

namespace MXTModelNames {
const std::array<std::string_view, 5> kLineArcKindNames = {"直线", "逆小弧", "顺小弧", "逆大弧",
                                                           "顺大弧"};
const std::array<std::string_view, 4> kBeamKindNames = {"框支梁", "井字梁", "框架梁", "非框架梁"};
const std::array<std::string_view, 3> kNotepadFileNames = {"记事本.txt", "记事本.doc",
                                                           "记事本.xls"};
const std::array<std::string_view, 2> kColumnCaptions = {"图元名称", "位置"};

std::string_view LineArcKindName(int code) {
  // The range is tested on the signed code, because a negative one would turn into a huge index in
  // the cast. Code 2 gives "顺小弧"; -1 and 5 give an empty view.
  if (code < 0 || code >= static_cast<int>(kLineArcKindNames.size())) return {};
  return kLineArcKindNames[static_cast<std::size_t>(code)];
}
}  // namespace MXTModelNames

namespace MXTAuxAxisIntf {
const std::array<std::string_view, 8> kAuxAxisKindNames = {
    "两点辅轴", "平行辅轴", "点角辅轴",         "轴角辅轴",
    "转角辅轴", "三点辅轴", "圆心起点终点辅轴", "圆形辅轴"};
}  // namespace MXTAuxAxisIntf

namespace MXTModelStartup {

void Initialize() {
  std::lock_guard<std::mutex> guard(StartupMutex());
  // An existing lock is kept, not replaced, so references handed out earlier survive a second
  // call.
  if (!SchemaLockSlot()) SchemaLockSlot() = std::make_unique<TMXTSchemaLock>();
}

void Finalize() {
  std::lock_guard<std::mutex> guard(StartupMutex());
  // Resetting an empty slot does nothing, and a later Initialize can fill it again.
  SchemaLockSlot().reset();
}

bool IsInitialized() {
  std::lock_guard<std::mutex> guard(StartupMutex());
  return SchemaLockSlot() != nullptr;
}

}  // namespace MXTModelStartup

}  // namespace mxt
