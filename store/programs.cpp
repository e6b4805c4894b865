#include "app/form1.h"

#include "store/schema.h"

#include <iterator>

using sigil::kProgramsTable;
namespace column = sigil::column;

void Form1::setupcombo()
{
    QStringList names;
    const sigil::Table* programs = defaults.table(kProgramsTable);
    names.reserve(1 + (programs ? programs->rowCount() : 0));
    names.append(QStringLiteral(" "));
    if (programs) {
        for (int r = 0; r < programs->rowCount(); ++r)
            names.append(programs->text(r, column::Program));
        // Every keystroke in the name box looks its text up: the index is built now, with the list,
        // rather than at the first keystroke, and holds the list's own texts of the names.
        programs->indexColumn(column::Program, names, 1);
    }
    // Filled in one go; the list sorts itself.
    comboBox1->setSortedItems(std::move(names));
}

void Form1::addprogram()
{
    sigil::Table* programs = defaults.table(kProgramsTable);
    const QString name = comboBox1->text();
    programs->appendRow({name, textBox1->text(), label1->text(), textBox2->text(), textBox3->text(), textBox4->text(),
                         textBox5->text(), textBox6->text(), textBox7->text()});
    comboBox1->addSorted(name);
}

void Form1::editprogram()
{
    sigil::Table* programs = defaults.table(kProgramsTable);
    const int r = programs->findFirst(column::Program, comboBox1->text());
    if (r < 0)
        return;
    // Every column but the name, in position order.
    const QString values[] = {textBox1->text(), label1->text(),   textBox2->text(), textBox3->text(),
                              textBox4->text(), textBox5->text(), textBox6->text(), textBox7->text()};
    static_assert(std::size(values) == sigil::kProgramColumnCount - 1);
    for (int c = column::Code; c < sigil::kProgramColumnCount; ++c)
        programs->setCell(r, c, values[c - column::Code]);
}

void Form1::comboBox1_SelectedValueChanged()
{
    const sigil::Table* programs = defaults.table(kProgramsTable);
    if (!programs || programs->rowCount() == 0)
        return;
    const int match = programs->findFirst(column::Program, comboBox1->text());
    // The record is found through an index, but the boxes go through what a walk over the rows
    // would do to them: every row before the match, or all rows without one, empties the input box
    // and the MD5 and 2x MD5 boxes (the input-change rule runs inside the first of these).
    if (match != 0) {
        textBox1->setText(QString());
        label1->setText(QString());
        textBox2->setText(QString());
    }
    if (match < 0)
        return;
    // The input box first: its change empties the digest boxes, which are then filled from the record.
    textBox1->setText(programs->text(match, column::Code));
    label1->setText(programs->text(match, column::Md5));
    textBox2->setText(programs->text(match, column::TwoMd5));
    textBox3->setText(programs->text(match, column::Sha1));
    textBox4->setText(programs->text(match, column::Sha256));
    textBox5->setText(programs->text(match, column::Sha384));
    textBox6->setText(programs->text(match, column::Sha512));
    textBox7->setText(programs->text(match, column::Mxh));
}
