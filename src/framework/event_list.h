#pragma once

// Multicast event lists. A subscriber registers a method bound to its object; the owner
// fires the list and every handler runs in registration order. Lists are shared through
// std::shared_ptr so that an owner and its subscribers hold one list.
//
// A handler registered twice is refused ("事件已存在"), removing an unknown one too
// ("事件不存在"); an index outside the list raises "事件访问越界". Fire reads the count
// once: a handler must not add to or remove from the list that is firing it. A handler's
// exception ends the firing and reaches the caller of Fire.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/app_exceptions.h"

namespace orva {

inline constexpr char kMsgEventExists[] = "事件已存在";
inline constexpr char kMsgEventMissing[] = "事件不存在";
inline constexpr char kMsgEventOutOfRange[] = "事件访问越界";

// The error of an event list; like the model services' errors it carries the number -1.
class EORVAEventListException : public EORVAAppException {
 public:
  using EORVAAppException::EORVAAppException;
  std::int32_t ErrorNumber() const noexcept { return -1; }
};

// A method bound to its object. Two handlers are equal when both the object and the
// method are the same.
template <typename... TArgs>
class TORVAMethod {
 public:
  TORVAMethod() = default;
  template <typename T>
  TORVAMethod(T* object, void (T::*method)(TArgs...))
      : FObject(object), FCall([object, method](TArgs... args) { (object->*method)(args...); }) {
    FCode.assign(reinterpret_cast<const char*>(&method), sizeof(method));
    FCode += typeid(T).name();
  }

  explicit operator bool() const { return static_cast<bool>(FCall); }
  void operator()(TArgs... args) const { FCall(args...); }
  bool operator==(const TORVAMethod& other) const {
    return FObject == other.FObject && FCode == other.FCode;
  }
  const void* Object() const { return FObject; }

 private:
  const void* FObject = nullptr;
  std::string FCode;
  std::function<void(TArgs...)> FCall;
};

template <typename T, typename... TArgs>
TORVAMethod<TArgs...> ORVAMethod(T* object, void (T::*method)(TArgs...)) {
  return TORVAMethod<TArgs...>(object, method);
}

// What every event list shows without knowing its handler type.
class IORVAEventList {
 public:
  virtual ~IORVAEventList() = default;
  virtual int GetCount() const = 0;
  virtual std::string GetName(int index) const = 0;
};

template <typename... TArgs>
class IORVATypedEventList : public IORVAEventList {
 public:
  using THandler = TORVAMethod<TArgs...>;
  virtual void Add(const THandler& handler) = 0;
  virtual void Remove(const THandler& handler) = 0;
  // Calls every handler with the list's fixed arguments (a nil sender where there is one).
  virtual void Fire() = 0;
  virtual bool Contains(const THandler& handler) const = 0;
  virtual THandler GetItem(int index) const = 0;
};

// The typed lists of the framework. The undo/redo lists pass a sender, always nil.
class IORVACurStateChangedEventList : public IORVATypedEventList<> {};
class IORVANotifyChangedEventList : public IORVATypedEventList<> {};
class IORVAUndoRedoBeginEventList : public IORVATypedEventList<void*> {};
class IORVAUndoRedoEndEventList : public IORVATypedEventList<void*> {};

// The list itself: handlers with the name each was added with, in registration order.
template <typename TInterface, typename... TArgs>
class TORVAEventList : public TInterface {
 public:
  using THandler = TORVAMethod<TArgs...>;

  void Add(const THandler& handler, const std::string& name) {
    if (IndexOf(handler) >= 0) throw EORVAEventListException(kMsgEventExists);
    FEntries.push_back({handler, name});
  }
  void Add(const THandler& handler) override { Add(handler, std::string()); }
  void Remove(const THandler& handler) override {
    const int index = IndexOf(handler);
    if (index < 0) throw EORVAEventListException(kMsgEventMissing);
    FEntries.erase(FEntries.begin() + index);
  }
  const THandler& GetEvent(int index) const { return Entry(index).Handler; }
  THandler GetItem(int index) const override { return GetEvent(index); }
  std::string GetName(int index) const override { return Entry(index).Name; }
  int GetCount() const override { return static_cast<int>(FEntries.size()); }
  int IndexOf(const THandler& handler) const {
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
      if (FEntries[i].Handler == handler) return static_cast<int>(i);
    }
    return -1;
  }
  bool Contains(const THandler& handler) const override { return IndexOf(handler) >= 0; }
  void Fire() override {
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
      // A copy: the handler may run while the list changes under it.
      const THandler handler = GetEvent(i);
      handler(TArgs{}...);
    }
  }

 private:
  struct TEntry {
    THandler Handler;
    std::string Name;
  };
  const TEntry& Entry(int index) const {
    if (index < 0 || index >= GetCount()) throw EORVAEventListException(kMsgEventOutOfRange);
    return FEntries[static_cast<std::size_t>(index)];
  }

  std::vector<TEntry> FEntries;
};

class TORVACurStateChangedEventList : public TORVAEventList<IORVACurStateChangedEventList> {};
class TORVANotifyChangedEventList : public TORVAEventList<IORVANotifyChangedEventList> {};
class TORVAUndoRedoBeginEventList : public TORVAEventList<IORVAUndoRedoBeginEventList, void*> {};
class TORVAUndoRedoEndEventList : public TORVAEventList<IORVAUndoRedoEndEventList, void*> {};

}  // namespace orva
