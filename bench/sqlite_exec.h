#pragma once

// Runs SQL on the SQLite peer of a benchmark; a failure stops the benchmark with its message.

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace benchsql {

inline void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "sqlite error";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

}  // namespace benchsql
