#pragma once

// The checks of a changed top or bottom elevation against the element's other elevations
// (the top may not lie below the bottom, and a body may not have height 0), and the routines
// that turn an element's check results into messages of a check-error list.
//
// Elevations are millimetres and compare with the shared tolerance; a height counts as 0
// within 1 mm. The checks never raise: they answer false with a message.

#include <array>
#include <cstdint>
#include <string>

#include "geom/vector2d.h"

namespace mxt {

class IPropExprParserManager;
class TMXTCheckEDOErrList;
class TMXTElementDrawObj;

// The kinds of fault an element's validation finds (0 to 47), stored as 48 bits in six
// bytes: kind n is bit n mod 8 of byte n div 8.
class TMXTEDOErrorSet {
 public:
  TMXTEDOErrorSet() = default;
  TMXTEDOErrorSet(std::initializer_list<int> kinds) {
    for (int k : kinds) Include(k);
  }
  bool Contains(int kind) const {
    return kind >= 0 && kind < 48 && (FBytes[kind >> 3] & (1u << (kind & 7))) != 0;
  }
  void Include(int kind) {
    if (kind >= 0 && kind < 48) FBytes[kind >> 3] |= static_cast<std::uint8_t>(1u << (kind & 7));
  }
  bool IsEmpty() const {
    for (auto b : FBytes)
      if (b) return false;
    return true;
  }
  const std::array<std::uint8_t, 6>& Bytes() const { return FBytes; }

 private:
  std::array<std::uint8_t, 6> FBytes{};
};

// A set holding the one kind. Out of line: where GCC 12 inlines the set's Include beside the
// element type set's (the same code shape), it warns falsely about the type set's 32 bytes on
// the error set's six.
TMXTEDOErrorSet OneEDOFault(int kind);

namespace MXTEDOCommon {

inline constexpr const char* kElevError = "ElevError";
inline constexpr const char* kZeroHeight = "体高度不能为0";
inline constexpr const char* kTopBelowBottom = "顶标高非法，不能小于底标高";
inline constexpr const char* kBottomAboveTop = "底标高非法，不能大于顶标高";

// Appends the message, with the element's identity when an element is given (a list that
// does not own its infos gets the message alone). Nothing without a list.
void AddEDOError(TMXTCheckEDOErrList* list, const std::string& message, TMXTElementDrawObj* edo);

// A bottom above its top fails with "ElevError"; a height of 0 at both ends with
// "体高度不能为0".
bool CheckBodyHeight(std::string& message, double startTop, double startBottom, double endTop,
                     double endBottom);
// The twin with the opposite emphasis: passes as soon as a > b or c > d.
bool CheckBodyHeightRev(std::string& message, double a, double b, double c, double d);

// Replaces the value of one end elevation field ("StartPtTopElev", "StartPtBottomElev",
// "EndPtTopElev", "EndPtBottomElev", letter case ignored) by the value of text at that end
// and checks the body; another field name passes. A failure names the field's side, or is
// the caption followed by the message.
bool CheckElevField(IPropExprParserManager& evaluator, const std::string& fieldName,
                    const std::string& text, double startTop, double startBottom, double endTop,
                    double endBottom, const std::string& caption,
                    const geom::THVNVector2d& startPoint, const geom::THVNVector2d& endPoint,
                    std::string& message);
// The same for "TopElev" and "BottomElev" of a point element.
bool CheckPointElevValue(IPropExprParserManager& evaluator, const std::string& fieldName,
                         const std::string& text, double top, double bottom,
                         const std::string& caption, std::string& message);

// One message per fault kind of the set that is reported here, in a fixed order; other
// is the element e conflicts with (may be nil).
void ReportCheckErrors(TMXTElementDrawObj& edo, TMXTElementDrawObj* other,
                       TMXTCheckEDOErrList* list, const TMXTEDOErrorSet& errors);

}  // namespace MXTEDOCommon

}  // namespace mxt
