#pragma once

#include "store/table.h"

#include <QString>
#include <QStringList>

// The shape of the store: its two tables and their columns. Records and the recipe address columns
// by position, so the positions are fixed here once, together with the names the data file uses.
namespace sigil {

inline const QString kProgramsTable = QStringLiteral("programs");
inline const QString kRecipeTable = QStringLiteral("customized");

// The positions of the columns of `programs`; kProgramColumnCount is how many a current store has.
namespace column {
enum : int { Program, Code, Md5, TwoMd5, Sha1, Sha256, Sha384, Sha512, Mxh };
}
inline constexpr int kProgramColumnCount = column::Mxh + 1;

// The names of the columns of `programs`, in position order.
const QStringList& programColumnNames();

// The columns that a data file of the four-column kind lacks (from SHA1 on), added together by the
// upgrade.
QStringList digestColumnNames();

// The one column of the recipe table; each row is one step.
inline const QString kRecipeColumn = QStringLiteral("Hash");

// A new, empty store: `programs` with its nine columns and `customized` with its one, without rows.
Store freshStore();

} // namespace sigil
