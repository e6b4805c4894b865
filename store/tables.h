#pragma once

#include <QString>

// The names of the program's two tables, in the store and in the data file.
namespace sigil {

inline const QString kProgramsTable = QStringLiteral("programs");
inline const QString kRecipeTable = QStringLiteral("customized");

} // namespace sigil
