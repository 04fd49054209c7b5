#pragma once

// Edge attributes: the small per-edge records some element kinds keep for each edge of their
// plan outline (earthwork slopes, roof rolled edges and ridges, raft slopes, room neighbours,
// the start edge of a flight, values of foot steps, beddings, sumps and floor finishes).
// A point or face shape keeps one slot per outline edge, each empty or holding one attribute
// that the shape owns (its owner is the shape), and writes them into its record.
//
// The class of an attribute follows from the element type and a sub-kind 0..9 through a
// process-wide registry keyed by type * 10 + sub-kind, filled once at start-up by
// TEdgeInfoFactroy::RegisterEdgeInfos (the first class registered for a key stays) and only
// read afterwards.
//
// Stream data of each class, little-endian, right after the entry's slot index in a shape
// record (single = 4-byte float, double = 8-byte float):
//   TSlopeFactorEdgeInfo       single SlopeFactor, double WorkingFaceWidth
//   TRolledEdgeFactorEdgeInfo  double Factor
//   TRidgeLineEdgeInfo         u8 IsRidge
//   TRaftFDEdgeInfo            i32 Header, u8 SlopeKind, i32 n, n doubles
//   TRoomEdgeInfo              i32 n, n i32
//   TRecStairsStartEdgeInfo    u8 IsStart (a short stream leaves the value as it was)
//   TFootStepEdgeInfo          double Value
//   TBeddingEdgeInfo           i32 Header, u8 Kind, i32 n, n doubles
//   TSumpEdgeInfo              i32 Header, i32 n, n doubles
//   TFloorFinishEdgeInfo       double Value
// Every other read raises base::EReadError on a short stream or an impossible count.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/shape_intf.h"
#include "model/core/update_able_object.h"

namespace mxt {

// The base of every edge attribute.
class TEdgeInfo : public TMXTUpdateAbleObject, public IEdgeInfo {
 public:
  // The virtual constructor: a new attribute of this object's class, with its initial values.
  virtual std::unique_ptr<TEdgeInfo> NewInstance() const = 0;
  virtual std::string ClassName() const = 0;

  TMXTUpdateAbleObject* GetObject() override { return this; }
  void SaveToStream(base::TStream& /*stream*/) const override {}
  void LoadFromStream(base::TStream& /*stream*/) override {}

 protected:
  // Turns notification on and reports the change to the owner.
  void NotifyChanged();
};

// ---- the interfaces of the classes ----

class ISlopeFactorEdgeInfo {
 public:
  virtual ~ISlopeFactorEdgeInfo() = default;
  virtual float GetSlopeFactor() const = 0;
  virtual void SetSlopeFactor(float value) = 0;
  virtual double GetWorkingFaceWidth() const = 0;
  virtual void SetWorkingFaceWidth(double value) = 0;
};

class IRolledEdgeFactorEdgeInfo {
 public:
  virtual ~IRolledEdgeFactorEdgeInfo() = default;
  virtual double GetFactor() const = 0;
  virtual void SetFactor(double value) = 0;
};

class IRidgeLineEdgeInfo {
 public:
  virtual ~IRidgeLineEdgeInfo() = default;
  virtual std::uint8_t GetIsRidge() const = 0;
  virtual void SetIsRidge(std::uint8_t value) = 0;
};

class IRaftFDEdgeInfo {
 public:
  virtual ~IRaftFDEdgeInfo() = default;
  virtual std::uint8_t GetSlopeKind() const = 0;
  virtual void SetSlopeKind(std::uint8_t value) = 0;
  virtual const std::vector<double>& GetValues() const = 0;
  virtual void SetValues(const std::vector<double>& values) = 0;
};

class IRoomEdgeInfo {
 public:
  virtual ~IRoomEdgeInfo() = default;
  virtual const std::vector<std::int32_t>& GetIds() const = 0;
  virtual void SetIds(const std::vector<std::int32_t>& ids) = 0;
};

class IRecStairsStartEdgeInfo {
 public:
  virtual ~IRecStairsStartEdgeInfo() = default;
  virtual std::uint8_t GetIsStart() const = 0;
  virtual void SetIsStart(std::uint8_t value) = 0;
};

class IFootStepEdgeInfo {
 public:
  virtual ~IFootStepEdgeInfo() = default;
  virtual double GetValue() const = 0;
  virtual void SetValue(double value) = 0;
};

class IBeddingEdgeInfo {
 public:
  virtual ~IBeddingEdgeInfo() = default;
  virtual std::uint8_t GetKind() const = 0;
  virtual void SetKind(std::uint8_t value) = 0;
  virtual const std::vector<double>& GetValues() const = 0;
  virtual void SetValues(const std::vector<double>& values) = 0;
};

class ISumpEdgeInfo {
 public:
  virtual ~ISumpEdgeInfo() = default;
  // The integer property "SlopeInput" of the element owning the shape that holds this.
  virtual std::int32_t GetSlopeInput() const = 0;
  virtual const std::vector<double>& GetValues() const = 0;
  virtual void SetValues(const std::vector<double>& values) = 0;
};

class IFloorFinishEdgeInfo {
 public:
  virtual ~IFloorFinishEdgeInfo() = default;
  virtual double GetValue() const = 0;
  virtual void SetValue(double value) = 0;
};

// ---- the classes ----
//
// Setters that report (SetSlopeFactor, SetWorkingFaceWidth, SetFactor, SetIsRidge, the
// floor finish's SetValue) change nothing when the value is the same, comparing floats
// relatively (within max(min(|a|, |b|) * r, r), r = 1e-4 for singles, 1e-12 for doubles);
// otherwise they store, turn notification on and report. The foot step's SetValue stores
// and reports on any exact difference; the sump's SetValues always stores and reports. The
// other setters store only (SetIds also turns notification on). Assign copies through the
// source's interface of the same class and changes nothing for another class; Header words
// are never copied.

class TSlopeFactorEdgeInfo : public TEdgeInfo, public ISlopeFactorEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TSlopeFactorEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  float GetSlopeFactor() const override { return FSlopeFactor; }
  void SetSlopeFactor(float value) override;
  double GetWorkingFaceWidth() const override { return FWorkingFaceWidth; }
  void SetWorkingFaceWidth(double value) override;

 private:
  float FSlopeFactor = 0;
  double FWorkingFaceWidth = 0;
};

class TRolledEdgeFactorEdgeInfo : public TEdgeInfo, public IRolledEdgeFactorEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TRolledEdgeFactorEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  double GetFactor() const override { return FFactor; }
  void SetFactor(double value) override;

 private:
  double FFactor = 0;
};

class TRidgeLineEdgeInfo : public TEdgeInfo, public IRidgeLineEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TRidgeLineEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  std::uint8_t GetIsRidge() const override { return FIsRidge; }
  void SetIsRidge(std::uint8_t value) override;

 private:
  std::uint8_t FIsRidge = 0;
};

class TRaftFDEdgeInfo : public TEdgeInfo, public IRaftFDEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TRaftFDEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  std::int32_t GetHeader() const { return FHeader; }
  std::uint8_t GetSlopeKind() const override { return FSlopeKind; }
  void SetSlopeKind(std::uint8_t value) override { FSlopeKind = value; }
  const std::vector<double>& GetValues() const override { return FValues; }
  void SetValues(const std::vector<double>& values) override { FValues = values; }
  // Same slope kind and, index by index over this attribute's values, exactly equal values.
  // False for nil, another class, an attribute without values, or an other with fewer values.
  bool SameAs(const IEdgeInfo* other) const;

 private:
  std::int32_t FHeader = 1;
  std::uint8_t FSlopeKind = 0;
  std::vector<double> FValues;
};

class TRoomEdgeInfo : public TEdgeInfo, public IRoomEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TRoomEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  const std::vector<std::int32_t>& GetIds() const override { return FIds; }
  void SetIds(const std::vector<std::int32_t>& ids) override;

 private:
  std::vector<std::int32_t> FIds;
};

class TRecStairsStartEdgeInfo : public TEdgeInfo, public IRecStairsStartEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TRecStairsStartEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  std::uint8_t GetIsStart() const override { return FIsStart; }
  void SetIsStart(std::uint8_t value) override { FIsStart = value; }

 private:
  std::uint8_t FIsStart = 0;
};

class TFootStepEdgeInfo : public TEdgeInfo, public IFootStepEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TFootStepEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  double GetValue() const override { return FValue; }
  void SetValue(double value) override;

 private:
  double FValue = 0;
};

class TBeddingEdgeInfo : public TEdgeInfo, public IBeddingEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TBeddingEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  std::int32_t GetHeader() const { return FHeader; }
  std::uint8_t GetKind() const override { return FKind; }
  void SetKind(std::uint8_t value) override { FKind = value; }
  const std::vector<double>& GetValues() const override { return FValues; }
  void SetValues(const std::vector<double>& values) override { FValues = values; }

 private:
  std::int32_t FHeader = 1;
  std::uint8_t FKind = 0;
  std::vector<double> FValues;
};

class TSumpEdgeInfo : public TEdgeInfo, public ISumpEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TSumpEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  std::int32_t GetHeader() const { return FHeader; }
  // 0 when the attribute is held by no shape of an element with property values.
  std::int32_t GetSlopeInput() const override;
  const std::vector<double>& GetValues() const override { return FValues; }
  void SetValues(const std::vector<double>& values) override;

 private:
  std::int32_t FHeader = 1;
  std::vector<double> FValues;
};

class TFloorFinishEdgeInfo : public TEdgeInfo, public IFloorFinishEdgeInfo {
 public:
  std::unique_ptr<TEdgeInfo> NewInstance() const override;
  std::string ClassName() const override { return "TFloorFinishEdgeInfo"; }
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  double GetValue() const override { return FValue; }
  void SetValue(double value) override;

 private:
  double FValue = 0;
};

// ---- registry ----

// A class reference: its name and how to make a new attribute of it.
struct TEdgeInfoClass {
  std::string Name;
  std::function<std::unique_ptr<TEdgeInfo>()> New;
};

template <class T>
TEdgeInfoClass EdgeInfoClassOf() {
  return {T().ClassName(), [] { return std::unique_ptr<TEdgeInfo>(std::make_unique<T>()); }};
}

struct TEdgeInfoFactroy {
  // Adds the class under elementType * 10 + subKind unless the key has one; false when the
  // key was taken or subKind lies outside 0..9.
  static bool RegisterEdgeInfo(int elementType, TEdgeInfoClass edgeInfoClass, int subKind = 0);
  // A new attribute of the class registered for the pair (the caller owns it), nil when none.
  static std::unique_ptr<TEdgeInfo> CreateEdgeInfo(int elementType, int subKind = 0);
  // The name of the class registered for the pair, empty when none.
  static std::string EdgeInfoClassName(int elementType, int subKind = 0);
  // The start-up registrations: earthwork 40..45 and backfills 87..89 slope factors, raft 48,
  // flight 30 stairs start, room 32, roof 67 (sub-kind 0 rolled edge, 1 ridge line), foot
  // step 62, bedding 55, sump 56, floor finish 33.
  static void RegisterEdgeInfos();
};

}  // namespace mxt
