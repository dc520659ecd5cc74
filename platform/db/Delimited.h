#pragma once
// Delimited text (CSV, TSV) as a database. A dataset whose DatabaseName is
// such a file reads it as one table named after the file: a TTable walks
// its rows straight from the text, a TQuery runs its SQL over them. The
// rules of the text are in internal/DelimitedText.h; every copy of the rows
// the layer makes lives in memory or in files unlinked when made, so none
// outlives the process, however it ends.

#include <kestrel/platform/rtl/Export.h>

#include <string>

namespace KES_API kes {

/// Whether a DatabaseName names delimited text rather than a database:
/// "-" (standard input), a name ending in .csv or .tsv in any case, or an
/// existing regular file that does not begin with SQLite's 16-byte header
/// (an empty file too) unless its name ends in .db, .sqlite, .sqlite3 or
/// .db3 (a damaged or empty database is told as one). A server connection
/// (postgresql://...) never is.
/// Looks at the file's first bytes only; never raises.
bool IsDelimitedText(const std::string& Path);

/// The table that delimited text Path holds: the file's base name without
/// its last extension ("sales" for "data/sales.csv", ".csv" for ".csv"),
/// "stdin" for "-".
std::string DelimitedTableName(const std::string& Path);

} // namespace kes
