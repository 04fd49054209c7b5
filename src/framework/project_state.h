#pragma once

// The state of an open project as the views see it: a current state (1 modelling, 2 not
// modelling, 0 before any is set) and a second state whose values the derived state
// defines, each with an event list fired when it changes. While an update is open, changes
// are stored but not fired, and ending the update fires nothing afterwards.

#include <cstdint>
#include <memory>

#include "framework/event_list.h"

namespace orva {

inline constexpr std::uint8_t kModelState = 1;
inline constexpr std::uint8_t kUnModelState = 2;

class IORVAProjectState {
 public:
  virtual ~IORVAProjectState() = default;
  virtual std::uint8_t GetCurState() const = 0;
  virtual std::uint8_t GetSubState() const = 0;
  virtual std::shared_ptr<IORVACurStateChangedEventList> GetCurStateEvents() const = 0;
  virtual std::shared_ptr<IORVACurStateChangedEventList> GetSubStateEvents() const = 0;
  virtual bool IsModelState() const = 0;
  virtual bool IsUnModelState() const = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void SetCurState(std::uint8_t state) = 0;
  virtual void SetSubState(std::uint8_t state) = 0;
};

// Markers of the modelling and the non-modelling state objects of the takeoff side.
class IORVAProjectModelState {
 public:
  virtual ~IORVAProjectModelState() = default;
};
class IORVAProjectUnModelState {
 public:
  virtual ~IORVAProjectUnModelState() = default;
};
class TORVAProjectModelState : public IORVAProjectModelState {};

class TORVAProjectState : public IORVAProjectState {
 public:
  // owner is kept for derived states, not used here.
  explicit TORVAProjectState(void* owner = nullptr);

  std::uint8_t GetCurState() const override { return FCurState; }
  std::uint8_t GetSubState() const override { return FSubState; }
  std::shared_ptr<IORVACurStateChangedEventList> GetCurStateEvents() const override {
    return FCurStateEvents;
  }
  std::shared_ptr<IORVACurStateChangedEventList> GetSubStateEvents() const override {
    return FSubStateEvents;
  }
  bool IsModelState() const override { return FCurState == kModelState; }
  bool IsUnModelState() const override { return FCurState == kUnModelState; }
  void BeginUpdate() override { ++FUpdateCount; }
  void EndUpdate() override { --FUpdateCount; }
  void SetCurState(std::uint8_t state) override;
  void SetSubState(std::uint8_t state) override;

  void* Owner() const { return FOwner; }

 private:
  int FUpdateCount = 0;
  std::uint8_t FCurState = 0;
  std::uint8_t FSubState = 0;
  std::shared_ptr<TORVACurStateChangedEventList> FCurStateEvents;
  std::shared_ptr<TORVACurStateChangedEventList> FSubStateEvents;
  void* FOwner;
};

}  // namespace orva
