#pragma once

// A random small model and its SQLite mirror, shared by the tests that check our engine's
// answers against SQLite's answers to the same question.
//
//   DB.M  ID, MA (integer), MS (short text)
//   DB.T  ID, MID -> M (set null on delete), I, J (integer), F (float), S (short text),
//         B (Boolean)
//   DB.D  ID, TID -> T (set null on delete), V (integer)
//
// Values draw from edges that tend to break things: nulls, int32 limits, Chinese text,
// quotes. The mirror (FMirror) is what the model should hold; SyncSqlite writes it into the
// SQLite tables M, T and D, whose columns are named as the fields and where a Boolean is 0 or 1.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/model.h"

namespace zeb::test {

class TRandomSqlModel {
 public:
  using Int = std::optional<std::int64_t>;
  using Real = std::optional<double>;
  using Text = std::optional<std::string>;

  struct TRowT {
    std::int32_t Id;
    Int MID, I, J;
    Real F;
    Text S;
    Int B;
  };
  struct TRowM {
    std::int32_t Id;
    Int MA;
    Text MS;
  };
  struct TRowD {
    std::int32_t Id;
    Int TID, V;
  };
  struct TMirror {
    std::vector<TRowM> M;
    std::vector<TRowT> T;
    std::vector<TRowD> D;
  };

  // One SQL value as both sides report it.
  struct TCell {
    int Kind = 0;  // 0 null, 1 integer, 2 real, 3 text
    std::int64_t I = 0;
    double F = 0;
    std::string S;
    bool operator==(const TCell& o) const;
    std::string Show() const;
  };
  using TRows = std::vector<std::vector<TCell>>;
  static std::string ShowRows(const TRows& rows);

  // An in-memory SQLite database with the mirror's tables.
  class TSqlite {
   public:
    TSqlite();
    ~TSqlite();
    TSqlite(const TSqlite&) = delete;
    TSqlite& operator=(const TSqlite&) = delete;
    void Exec(const std::string& sql);
    TRows Query(const std::string& sql);

   private:
    sqlite3* FDb = nullptr;
  };

  static std::string Quote(const std::string& text);
  static std::string SqlOf(const Int& v);
  static std::string SqlOf(const Real& v);
  static std::string SqlOf(const Text& v);
  // A row of T as "ID:MID,I,J,F,S,B", nulls as null.
  static std::string ShowRow(const TRowT& row);

  explicit TRandomSqlModel(std::uint64_t seed);

  // A new model with a few random rows in each table (T has at least one), in ready state
  // with no pending command, and SQLite holding the same rows.
  void BuildModel();

  const std::shared_ptr<IZEBModel>& Model() const { return FModel; }
  const TMirror& Mirror() const { return FMirror; }
  TSqlite& Sql() { return FSql; }
  const TRowT* FindRowT(std::int64_t id) const;

 protected:
  int Pick(int n) { return static_cast<int>(FRandom() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  Int RandomInt();
  Int RandomIntNotNull();
  Real RandomReal();
  std::string RandomString();
  Text RandomText();
  Int RandomBool();
  Int RandomRef(bool toT);
  std::vector<std::int32_t> IdsT() const;
  std::vector<std::int32_t> IdsM() const;

  static base::Variant VarOf(const Int& v);
  static base::Variant VarOf(const Real& v);
  static base::Variant VarOf(const Text& v);
  static base::Variant BoolOf(const Int& v);

  // New random rows, appended to the model and the mirror (not yet to SQLite).
  void AddM();
  void AddT();
  void AddD();
  // SQLite's tables become the mirror.
  void SyncSqlite();
  // The mirror of T after a statement SQLite ran.
  void LoadMirrorFromSqlite();

  std::mt19937_64 FRandom;
  TSqlite FSql;
  std::shared_ptr<IZEBModel> FModel;
  TMirror FMirror;
  std::int32_t FNextId = 1;
};

}  // namespace zeb::test
