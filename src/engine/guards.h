#pragma once

// Stack guards for the model's brackets, so that no bracket is left open by an exception.
//
//   { TZEBUpdateGuard change(*model); ...edits... }      // ends the bracket; an exception
//                                                         // leaving the scope cancels it
//   { TZEBTransaction tx(*model); ...; tx.Commit(); }     // rolls back unless committed

#include <exception>

#include "engine/model.h"

namespace zeb {

class TZEBUpdateGuard {
 public:
  explicit TZEBUpdateGuard(IZEBModel& model)
      : FModel(model), FExceptions(std::uncaught_exceptions()) {
    FModel.BeginUpdate();
  }
  // Ends the bracket normally when the scope is left normally (an observer's failure then
  // reaches the caller); cancels it, silently, when an exception is leaving the scope.
  ~TZEBUpdateGuard() noexcept(false) {
    if (FClosed) return;
    if (std::uncaught_exceptions() > FExceptions) {
      try {
        FModel.CancelUpdate();
      } catch (...) {
      }
    } else {
      FModel.EndUpdate();
    }
  }
  // Undoes the bracket's changes now and closes it.
  void Cancel() {
    if (FClosed) return;
    FClosed = true;
    FModel.CancelUpdate();
  }
  TZEBUpdateGuard(const TZEBUpdateGuard&) = delete;
  TZEBUpdateGuard& operator=(const TZEBUpdateGuard&) = delete;

 private:
  IZEBModel& FModel;
  int FExceptions;
  bool FClosed = false;
};

class TZEBTransaction {
 public:
  explicit TZEBTransaction(IZEBModel& model) : FModel(model) { FModel.BeginTransaction(); }
  ~TZEBTransaction() {
    if (FClosed) return;
    try {
      FModel.Rollback();
    } catch (...) {
    }
  }
  void Commit() {
    if (FClosed) return;
    FClosed = true;
    FModel.Commit();
  }
  void Rollback() {
    if (FClosed) return;
    FClosed = true;
    FModel.Rollback();
  }
  TZEBTransaction(const TZEBTransaction&) = delete;
  TZEBTransaction& operator=(const TZEBTransaction&) = delete;

 private:
  IZEBModel& FModel;
  bool FClosed = false;
};

}  // namespace zeb
