/*
 * Lets code outside the grid answer or intercept what the grid does. GridMethod binds an object
 * and a member function into a TGridMethod, and a list stores such handlers by value. A subclass's
 * Invoke gives one event its typed parameters and passes them to InvokeHandled, which adds the
 * handled flag and makes the calls. Where Invoke returns a Boolean, it is that flag alone; answers
 * such as a text, a style or a permission come back through the reference parameters. No Invoke
 * presets those, so the caller must give them a default before raising the event.
 */
#pragma once

// Event lists of the database grid: one list per published event. The property setter puts
// one handler at the front of the list (replacing the one it put there before, or removing
// it); raising the event hands the call to the handlers in order until one reports that it
// handled it. By-reference parameters reach every later handler and the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/zeb_exception.h"
#include "ui/grids/grid_types.h"

namespace zeb {
// Declarations are enough here, because the handlers take these types only behind shared pointers,
// plain pointers or references. Code that uses the objects inside a handler must include their
// full definitions.
class IZEBField;
class IZEBRecord;
}  // namespace zeb

namespace orva {
class TORVATreeView;
class TORVATreeNode;
}  // namespace orva

namespace grids {

// A method pointer: the object it is bound to (data half) and the call (code half). It counts
// as assigned only when both halves are there.
template <typename... TArgs>
struct TGridMethod {
  // Only compared with null, never dereferenced: the object that gets called is captured inside
  // Code. Binding a null object therefore gives an unassigned handler, although its Code is
  // filled.
  const void* Data = nullptr;
  std::function<void(TArgs...)> Code;

  bool Assigned() const { return Data != nullptr && static_cast<bool>(Code); }
  // Calls Code without asking Assigned() first, and an empty std::function throws
  // std::bad_function_call. Reference parameters stay bound to the caller's variables on the way
  // through.
  void operator()(TArgs... args) const { Code(std::forward<TArgs>(args)...); }
};

// T is deduced from both arguments, so the pointer must have exactly the class that declares the
// method; cast a derived pointer to the base first when the method is inherited. Const methods and
// methods with a result do not match.
template <typename T, typename... TArgs>
TGridMethod<TArgs...> GridMethod(T* object, void (T::*method)(TArgs...)) {
  // The lambda keeps the bare pointer and does not own the object. The object has to outlive every
  // copy of the handler, or the handler must be taken out of its list first.
  return {object,
          [object, method](TArgs... args) { (object->*method)(std::forward<TArgs>(args)...); }};
}

using TFieldRef = std::shared_ptr<zeb::IZEBField>;
using TRecordRef = std::shared_ptr<zeb::IZEBRecord>;
using TSender = void*;

// The handler types; the last parameter of every one but the plain notify handler is the
// handled flag.
using TZEBQueryCellValueEvent = TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                            const TRecordRef&, std::string&, bool&>;
using TZEBQueryCellAttributeEvent =
    TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&,
                TCellAttributes, TCellAttrInfo&, bool&>;
using TZEBQueryRowLevelEvent = TGridMethod<TSender, std::int32_t, std::uint8_t&, bool&>;
using TZEBQueryReadOnlyEvent = TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                           const TRecordRef&, bool&, bool&>;
using TZEBQueryEditorModeEvent = TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                             const TRecordRef&, bool&, std::uint16_t, bool&>;
using TZEBQueryEditStyleEvent = TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                            const TRecordRef&, TEditStyle&, bool&>;
using TZEBQueryEditHideEvent = TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                           const TRecordRef&, std::string&, bool&, bool&>;
using TZEBGetEditTextEvent = TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                         const TRecordRef&, std::string&, bool&>;
using TZEBGetDropDownListEvent =
    TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&,
                std::vector<std::string>&, std::vector<std::string>&, std::uint32_t&, bool&>;
using TZEBGetTreeViewListEvent = TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                             const TRecordRef&, orva::TORVATreeView&, bool&>;
using TZEBDropDownListSelectedEvent =
    TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&,
                std::string, bool&>;
using TZEBTreeViewListSelectedEvent =
    TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&,
                orva::TORVATreeNode*, std::string&, bool&>;
using TZEBEditButtonClickEvent =
    TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&, const TRecordRef&, bool&>;
using TZEBBeforeMoveCurrentEvent =
    TGridMethod<TSender, const TGridCoord&, const TGridCoord&, TMoveReason, bool&, bool&>;
using TZEBMoveCurrentEvent =
    TGridMethod<TSender, const TGridCoord&, const TGridCoord&, TMoveReason, bool&>;
using TZEBQueryFillChangedEvent =
    TGridMethod<TSender, const TGridRect&, const TGridRect&, bool&, bool&>;
using TZEBKeyEvent = TGridMethod<TSender, std::uint16_t&, TShiftState, bool&>;
using TZEBKeyPressEvent = TGridMethod<TSender, char16_t&, bool&>;
using TZEBMouseEvent = TGridMethod<TSender, TMouseButton, TShiftState, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t, bool&>;
using TZEBNotifyEvent = TGridMethod<TSender, bool&>;
using TZEBPlainNotifyEvent = TGridMethod<TSender>;

// Events without a list: the grid keeps them as single handlers.
using TZEBLoadRowExpandedEvent = TGridMethod<TSender, const TRecordRef&, bool&>;
using TZEBSaveRowExpandedEvent = TGridMethod<TSender, const TRecordRef&, bool>;
using TZEBInputErrorEvent = TGridMethod<TSender, std::int32_t, std::int32_t, const TFieldRef&,
                                        const TRecordRef&, std::int32_t, std::string&, bool&>;

// The handlers of one event, in call order.
template <typename THandler>
class TZEBGridEventList {
 public:
  // Counts the property's handler together with those appended by a subclass, so a count above
  // zero does not mean that the property is set.
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FHandlers.size()); }
  // Returns a reference into the vector, good only until the list changes. Valid indexes run from
  // 0 to GetCount() - 1, and with an empty list every index raises.
  const THandler& GetItem(std::int32_t index) const {
    if (index < 0 || index >= GetCount()) throw zeb::EZEBException("下标访问越界", 50);
    return FHandlers[static_cast<std::size_t>(index)];
  }
  // The handler set through the property, or an unassigned one.
  THandler GetFirst() const { return FAssigned ? FHandlers.front() : THandler{}; }
  // An assigned handler takes the front place (replacing the one set before); an unassigned
  // one removes the handler set before.
  void SetHandler(const THandler& handler) {
    // With appended handlers A and B, setting P gives P, A, B; setting Q then gives Q, A, B;
    // setting an unassigned handler gives A, B again. Appended handlers keep their order
    // throughout, and clearing twice changes nothing the second time.
    if (handler.Assigned()) {
      if (FAssigned) {
        FHandlers.front() = handler;
      } else {
        FHandlers.insert(FHandlers.begin(), handler);
      }
      FAssigned = true;
    } else if (FAssigned) {
      // Erasing the front is right only because FAssigned says that the front belongs to the
      // property. Without that test, clearing an unset property would remove an appended handler.
      FHandlers.erase(FHandlers.begin());
      FAssigned = false;
    }
  }

 protected:
  // Appends a handler behind the others; only subclasses that gather more handlers use it.
  void AppendHandler(const THandler& handler) { FHandlers.push_back(handler); }
  // Calls the handlers in order with a handled flag after args; stops at the first that
  // sets it. The count is read once.
  template <typename... TArgs>
  bool InvokeHandled(TArgs&&... args) const {
    // One flag serves the whole run and starts as false, so an empty list returns false and the
    // caller can fall back to its own behaviour.
    bool handled = false;
    const std::int32_t count = GetCount();
    for (std::int32_t i = 0; i < count; ++i) {
      // The arguments are passed as plain lvalues and not forwarded: forwarding could let the
      // first handler move a value away that the next one still needs. By-value parameters are
      // copied afresh for each handler, while reference parameters carry changes onward. No
      // Assigned() test is made, so the list must hold callable handlers only.
      GetItem(i)(args..., handled);
      if (handled) break;
    }
    return handled;
  }

 private:
  std::vector<THandler> FHandlers;
  // True exactly when FHandlers.front() is the property's handler. Emptiness cannot tell this,
  // since a subclass may have appended handlers while the property is unset.
  bool FAssigned = false;
};

// The column comes before the row in these signatures, while the expression parsers' Evaluate and
// value callback take the row first. Both are plain integers, so the compiler does not notice a
// swap.
class TZEBGridQueryCellValueEventList : public TZEBGridEventList<TZEBQueryCellValueEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, std::string& value) const {
    return InvokeHandled(sender, col, row, field, record, value);
  }
};

// The attributes go in by value, so a handler cannot change them for the next one; info is shared,
// and later handlers build on what earlier ones wrote there.
class TZEBGridQueryCellAttributeEventList : public TZEBGridEventList<TZEBQueryCellAttributeEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, TCellAttributes attrs, TCellAttrInfo& info) const {
    return InvokeHandled(sender, col, row, field, record, attrs, info);
  }
};

// Two answers travel separately from the result: the text may be rewritten and canHide decided
// while the event still counts as unhandled. Read both after the call, whatever Invoke returns.
class TZEBGridQueryEditHideEventList : public TZEBGridEventList<TZEBQueryEditHideEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, std::string& editText, bool& canHide) const {
    return InvokeHandled(sender, col, row, field, record, editText, canHide);
  }
};

// The key is passed by value and is information only; the answer is canShow.
class TZEBGridQueryEditorModeEventList : public TZEBGridEventList<TZEBQueryEditorModeEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, bool& canShow, std::uint16_t key) const {
    return InvokeHandled(sender, col, row, field, record, canShow, key);
  }
};

// The style keeps the caller's value unless a handler writes it, even when one reports the event
// as handled.
class TZEBGridQueryEditStyleEventList : public TZEBGridEventList<TZEBQueryEditStyleEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, TEditStyle& style) const {
    return InvokeHandled(sender, col, row, field, record, style);
  }
};

// The vectors are not cleared between handlers, so a handler that appends adds to the entries of
// those before it. A handler that wants to replace the list has to clear it itself.
class TZEBGridGetDropDownListEventList : public TZEBGridEventList<TZEBGetDropDownListEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, std::vector<std::string>& items,
              std::vector<std::string>& pickResult, std::uint32_t& dropDownRows) const {
    return InvokeHandled(sender, col, row, field, record, items, pickResult, dropDownRows);
  }
};

// Handlers work directly on the caller's tree view. Nodes added by a handler that leaves the flag
// false are still there for the next one.
class TZEBGridGetTreeViewListEventList : public TZEBGridEventList<TZEBGetTreeViewListEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, orva::TORVATreeView& items) const {
    return InvokeHandled(sender, col, row, field, record, items);
  }
};

// The handler type takes the text by value, so each handler gets its own copy of selItem and
// cannot alter what the next one sees.
class TZEBGridDropDownListSelectedEventList
    : public TZEBGridEventList<TZEBDropDownListSelectedEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, const std::string& selItem) const {
    return InvokeHandled(sender, col, row, field, record, selItem);
  }
};

// The node pointer is passed by value and not owned here. A handler can put another text into
// displayText but cannot make the caller use another node.
class TZEBGridTreeViewListSelectedEventList
    : public TZEBGridEventList<TZEBTreeViewListSelectedEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, orva::TORVATreeNode* selected,
              std::string& displayText) const {
    return InvokeHandled(sender, col, row, field, record, selected, displayText);
  }
};

// Its handler type is identical to that of TZEBGridQueryCellValueEventList, so the compiler
// accepts a handler assigned to the wrong one of the two events.
class TZEBGridGetEditTextEventList : public TZEBGridEventList<TZEBGetEditTextEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, std::string& value) const {
    return InvokeHandled(sender, col, row, field, record, value);
  }
};

// There is no answer parameter, so the returned flag is all the caller learns.
class TZEBGridEditButtonClickEventList : public TZEBGridEventList<TZEBEditButtonClickEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record) const {
    return InvokeHandled(sender, col, row, field, record);
  }
};

// Handlers receive two Booleans in a row, first readOnly and then the handled flag. Swapping them
// in a handler compiles but turns the answer into the stop signal.
class TZEBGridQueryReadOnlyEventList : public TZEBGridEventList<TZEBQueryReadOnlyEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t col, std::int32_t row, const TFieldRef& field,
              const TRecordRef& record, bool& readOnly) const {
    return InvokeHandled(sender, col, row, field, record, readOnly);
  }
};

// The level is an 8-bit unsigned value, so a handler can store 0 to 255; a larger number wraps
// around.
class TZEBGridQueryRowLevelEventList : public TZEBGridEventList<TZEBQueryRowLevelEvent> {
 public:
  bool Invoke(TSender sender, std::int32_t row, std::uint8_t& level) const {
    return InvokeHandled(sender, row, level);
  }
};

// The rectangles and cells are copied first: every handler sees the same values even when a
// caller's variable changes meanwhile.
class TZEBGridQueryFillChangedEventList : public TZEBGridEventList<TZEBQueryFillChangedEvent> {
 public:
  bool Invoke(TSender sender, const TGridRect& srcRect, const TGridRect& desRect,
              bool& canFill) const {
    const TGridRect src = srcRect;
    const TGridRect des = desRect;
    // canFill is not copied like the rectangles: it stays the caller's variable, so that the
    // decision gets back.
    return InvokeHandled(sender, src, des, canFill);
  }
};

// Refusing the move and ending the run are separate. If the first handler sets canMove to false
// but leaves the flag false, the second still runs and may set it back to true; a final refusal
// needs both.
class TZEBGridBeforeMoveCurrentEventList : public TZEBGridEventList<TZEBBeforeMoveCurrentEvent> {
 public:
  bool Invoke(TSender sender, const TGridCoord& oldCurrent, const TGridCoord& newCurrent,
              TMoveReason reason, bool& canMove) const {
    const TGridCoord oldCell = oldCurrent;
    const TGridCoord newCell = newCurrent;
    return InvokeHandled(sender, oldCell, newCell, reason, canMove);
  }
};

// Has no permission parameter, unlike the event before the move: a handler can only keep the later
// handlers from being called.
class TZEBGridMoveCurrentEventList : public TZEBGridEventList<TZEBMoveCurrentEvent> {
 public:
  bool Invoke(TSender sender, const TGridCoord& oldCurrent, const TGridCoord& newCurrent,
              TMoveReason reason) const {
    const TGridCoord oldCell = oldCurrent;
    const TGridCoord newCell = newCurrent;
    return InvokeHandled(sender, oldCell, newCell, reason);
  }
};

// The key is a reference, so a handler can replace it for the later handlers and the caller; the
// shift state is a copy.
class TZEBGridKeyEventList : public TZEBGridEventList<TZEBKeyEvent> {
 public:
  bool Invoke(TSender sender, std::uint16_t& key, TShiftState shift) const {
    return InvokeHandled(sender, key, shift);
  }
};

class TZEBGridKeyPressEventList : public TZEBGridEventList<TZEBKeyPressEvent> {
 public:
  bool Invoke(TSender sender, char16_t& key) const { return InvokeHandled(sender, key); }
};

// Four integers of the same type follow each other, x, y, col and row. Their order must match
// TZEBMouseEvent by hand, as the compiler cannot tell them apart.
class TZEBGridMouseEventList : public TZEBGridEventList<TZEBMouseEvent> {
 public:
  bool Invoke(TSender sender, TMouseButton button, TShiftState shift, std::int32_t x,
              std::int32_t y, std::int32_t col, std::int32_t row) const {
    return InvokeHandled(sender, button, shift, x, y, col, row);
  }
};

class TZEBGridNotifyEventList : public TZEBGridEventList<TZEBNotifyEvent> {
 public:
  bool Invoke(TSender sender) const { return InvokeHandled(sender); }
};

// Plain notifications: every handler is called, none can stop the others.
class TZEBNotifyEventList : public TZEBGridEventList<TZEBPlainNotifyEvent> {
 public:
  void Invoke(TSender sender) const {
    // InvokeHandled cannot be used here, because it would pass a handled flag that this handler
    // type does not take. An exception from one handler still ends the loop.
    const std::int32_t count = GetCount();
    for (std::int32_t i = 0; i < count; ++i) GetItem(i)(sender);
  }
};

}  // namespace grids
