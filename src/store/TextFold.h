#pragma once

#include <QString>

struct sqlite3;

// The folding behind "contains, ignoring case and accents": compatibility
// decomposition (NFKD), combining marks dropped, case-folded. "Émile" and
// "EMILE" both fold to "emile".
namespace TextFold {

QString fold(const QString &text);

// Registers fold() as the SQL function qp_fold(text) on a connection, so a
// search is written "instr(qp_fold(column), ?) > 0" with the needle folded in
// C++ and bound. LIKE would fold ASCII only and read "%" and "_" typed by the
// user as wildcards.
bool registerFunction(sqlite3 *db);

} // namespace TextFold
