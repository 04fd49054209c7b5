#pragma once

// What the comparison says of a side whose quantities cannot be read.

namespace vpq {

inline constexpr char kSideNameA[] = "审核工程";
inline constexpr char kSideNameB[] = "送审工程";
// Side, the picked file, what is wrong with its quantity files.
inline constexpr char kMsgQtyUnreadable[] =
    "%s“%s”的%s，不能对量，请在MXT2008中重新计算后再进行对比。";
// Side, the picked file, its number of drawn elements.
inline constexpr char kMsgSideWithoutQty[] =
    "%s“%s”有%d个图元，其工程量文件中却没有任何工程量，不能对量，请在MXT2008中重新计算后再进行"
    "对比。";

}  // namespace vpq
