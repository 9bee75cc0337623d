#pragma once
// The history's schema in its two dialects: the same calls table in a SQLite file and on a
// PostgreSQL server, each brought up to its latest version by its migration steps. Versions 1
// to 3 are the calls alike in both; version 4 of a file adds the counts per hour; the next
// step of each (a file's 5, a server's 4) adds the remote number as people read it, the one
// after (6, 5) the marks of the missed calls a user has seen.
#include <string>
#include <string_view>
#include <vector>

#include "history/sql_db.h"

namespace linovex::history {

// kFileSchemaVersion, kServerSchemaVersion: the versions the migration steps of a file and of
// a server lead to. A server keeps no counts per hour, its summaries count the calls (GROUP BY
// over the start's index), so it has one step fewer.
inline constexpr int kFileSchemaVersion = 6;
inline constexpr int kServerSchemaVersion = 5;

// sqliteDialect, postgresDialect: the statements and steps of each back end.
const SqlDialect& sqliteDialect();
const SqlDialect& postgresDialect();

// migrationSteps: every step of a SQLite file from an empty one on, in order.
const std::vector<MigrationStep>& migrationSteps();
// serverMigrationSteps: the same for a server (it begins at version 3, the first with the
// monitor column; version 4 adds the remote number as people read it).
const std::vector<MigrationStep>& serverMigrationSteps();

// validText: UTF-8 text as both back ends keep it alike (a server refuses anything else):
// each byte of a malformed sequence and each NUL becomes U+FFFD.
std::string validText(std::string_view text);

// globPattern: a --number pattern with '*' and '?' as a GLOB pattern that takes every other
// character as itself.
std::string globPattern(std::string_view pattern);
// likePattern: the same as a LIKE pattern with the escape character '\'.
std::string likePattern(std::string_view pattern);
// containsPattern: a LIKE pattern (escape '\') of the texts that hold text, each of its
// characters taken as itself.
std::string containsPattern(std::string_view text);

}  // namespace linovex::history
