#include "store/upgrade.h"

#include "store/tables.h"

namespace sigil {

void upgradeStore(Store& store)
{
    Table* programs = store.table(kProgramsTable);
    // SHA1 alone marks a current file: one that has it is left as it is, whatever else it lacks
    // (the shape check after the upgrade refuses it then), and the five come together or not at all.
    if (programs && programs->columnIndex(QStringLiteral("SHA1")) < 0) {
        for (const char* column : {"SHA1", "SHA256", "SHA384", "SHA512", "MXH"})
            programs->addColumn(QString::fromLatin1(column));
    }
    if (!store.table(kRecipeTable))
        store.addTable(kRecipeTable, {QStringLiteral("Hash")});
}

} // namespace sigil
