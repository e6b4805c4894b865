/*
 * Builds the empty store from the positions and names the header fixes; the name list has to keep
 * the order of the column enum.
 */
#include "store/schema.h"

namespace sigil {

const QStringList& programColumnNames()
{
    static const QStringList names{QStringLiteral("Program"), QStringLiteral("Code"),   QStringLiteral("MD5"),
                                   QStringLiteral("TwoMD5"),  QStringLiteral("SHA1"),   QStringLiteral("SHA256"),
                                   QStringLiteral("SHA384"),  QStringLiteral("SHA512"), QStringLiteral("MXH")};
    return names;
}

// Sha1 is position 4, so the first four names drop out and five remain.
QStringList digestColumnNames() { return programColumnNames().mid(column::Sha1); }

Store freshStore()
{
    Store store;
    store.addTable(kProgramsTable, programColumnNames());
    store.addTable(kRecipeTable, {kRecipeColumn});
    return store;
}

} // namespace sigil
