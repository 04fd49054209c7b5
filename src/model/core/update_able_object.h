#pragma once

// The owner-notifying base of the element model. Elements, the element container,
// property values, shapes, edge attributes and elevation models derive from it, so that a
// change deep in a shape climbs through its element to the container.
//
// Changed(sender, data) stays silent while notification is off or an update bracket is
// open; otherwise it calls the owner's Changed with this object as sender (whatever sender
// it received) and then the OnChanged event. data is handed on unchanged: its meaning is
// agreed between a sender and its owner (for elements, a change-kind byte or one of the
// records below).

#include <cstdint>
#include <exception>
#include <functional>

namespace mxt {

class TMXTElementDrawObj;

class TMXTUpdateAbleObject {
 public:
  using TNotifyEvent = std::function<void(TMXTUpdateAbleObject* sender)>;

  TMXTUpdateAbleObject() = default;
  virtual ~TMXTUpdateAbleObject() = default;
  TMXTUpdateAbleObject(const TMXTUpdateAbleObject&) = delete;
  TMXTUpdateAbleObject& operator=(const TMXTUpdateAbleObject&) = delete;

  // The owner is not owned; nil allowed.
  virtual void SetOwner(TMXTUpdateAbleObject* owner) { FOwner = owner; }
  virtual void Changed(TMXTUpdateAbleObject* sender, const void* data);

  TMXTUpdateAbleObject* GetOwner() const { return FOwner; }
  void BeginUpdate() { ++FUpdateCount; }
  // Closes a bracket; the outermost one notifies. Closing more brackets than were opened
  // drives the count below 0, which keeps the object silent until it is balanced again.
  void EndUpdate(TMXTUpdateAbleObject* sender, const void* data);
  int GetUpdateCount() const { return FUpdateCount; }
  bool GetNotifyEnabled() const { return FNotifyEnabled; }
  void SetNotifyEnabled(bool value) { FNotifyEnabled = value; }

  TNotifyEvent OnChanged;

 private:
  TMXTUpdateAbleObject* FOwner = nullptr;
  int FUpdateCount = 0;
  bool FNotifyEnabled = true;
};

// Opens an update bracket for the scope. Leaving the scope normally closes it (and a
// failure of the notification reaches the caller); an exception leaving the scope closes
// it too, without letting a second exception out.
class TMXTUpdateGuard {
 public:
  TMXTUpdateGuard(TMXTUpdateAbleObject& object, TMXTUpdateAbleObject* sender = nullptr,
                  const void* data = nullptr)
      : FObject(object), FSender(sender), FData(data), FExceptions(std::uncaught_exceptions()) {
    FObject.BeginUpdate();
  }
  ~TMXTUpdateGuard() noexcept(false) {
    if (std::uncaught_exceptions() > FExceptions) {
      try {
        FObject.EndUpdate(FSender, FData);
      } catch (...) {
      }
    } else {
      FObject.EndUpdate(FSender, FData);
    }
  }
  TMXTUpdateGuard(const TMXTUpdateGuard&) = delete;
  TMXTUpdateGuard& operator=(const TMXTUpdateGuard&) = delete;

 private:
  TMXTUpdateAbleObject& FObject;
  TMXTUpdateAbleObject* FSender;
  const void* FData;
  int FExceptions;
};

// Change kinds a container reports to its observers about one element.
enum class TMXTEDOChangeKind : std::uint8_t { Added = 0, Changed = 1, Removed = 2 };

// What a container hands its observers: the element, the kind, and the element-level change
// data (may be nil).
struct TMXTEDOChangeInfo {
  TMXTElementDrawObj* EDO = nullptr;
  TMXTEDOChangeKind Kind = TMXTEDOChangeKind::Changed;
  const void* Data = nullptr;
};

namespace MXTDAOIntf {
inline TMXTEDOChangeInfo MakeEDOChangeInfo(TMXTElementDrawObj* edo, TMXTEDOChangeKind kind,
                                           const void* data) {
  return {edo, kind, data};
}
}  // namespace MXTDAOIntf

namespace MXTEDOIterator {
inline int ByteToInt(std::uint8_t value) {
  return value;
}
}  // namespace MXTEDOIterator

}  // namespace mxt
