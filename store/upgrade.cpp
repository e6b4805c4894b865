#include "store/upgrade.h"

#include "store/schema.h"

namespace sigil {

void upgradeStore(Store& store)
{
    Table* programs = store.table(kProgramsTable);
    // SHA1 alone marks a current file: one that has it is left as it is, whatever else it lacks
    // (the shape check after the upgrade refuses it then), and the five come together or not at all.
    if (programs && programs->columnIndex(programColumnNames()[column::Sha1]) < 0) {
        for (const QString& name : digestColumnNames())
            programs->addColumn(name);
    }
    if (!store.table(kRecipeTable))
        store.addTable(kRecipeTable, {kRecipeColumn});
}

} // namespace sigil
