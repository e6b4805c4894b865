#pragma once

#include <QByteArray>
#include <QStringList>

// The text of a data file whose schema declares one table with the given columns, followed by
// the given row elements (written out by the test as they should appear in the file).
QByteArray dataFileText(const QString& table, const QStringList& columns, const QByteArray& rows);
