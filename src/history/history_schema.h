#pragma once
// The history's schema in its two dialects: the same tables and columns in a SQLite file and
// on a PostgreSQL server, each brought up to kSchemaVersion by its migration steps.
#include <string>
#include <string_view>
#include <vector>

#include "history/sql_db.h"

namespace linovex::history {

// kSchemaVersion: the version the migration steps lead to.
inline constexpr int kSchemaVersion = 3;

// sqliteDialect, postgresDialect: the statements and steps of each back end.
const SqlDialect& sqliteDialect();
const SqlDialect& postgresDialect();

// migrationSteps: every step of a SQLite file from an empty one on, in order.
const std::vector<MigrationStep>& migrationSteps();
// serverMigrationSteps: the same for a server (it begins at version 3, the first with the
// monitor column).
const std::vector<MigrationStep>& serverMigrationSteps();

// validText: UTF-8 text as both back ends keep it alike (a server refuses anything else):
// each byte of a malformed sequence and each NUL becomes U+FFFD.
std::string validText(std::string_view text);

// globPattern: a --number pattern with '*' and '?' as a GLOB pattern that takes every other
// character as itself.
std::string globPattern(std::string_view pattern);
// likePattern: the same as a LIKE pattern with the escape character '\'.
std::string likePattern(std::string_view pattern);

}  // namespace linovex::history
