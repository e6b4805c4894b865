// The custom recipe editor: composing the recipe, its formula, storing it, and how it sits among the screens.
#include "support/window_fixture.h"

#include <QTest>

namespace {

void select(sigil::ListBox* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QVERIFY(!found.isEmpty());
    list->setCurrentItem(found.last());
}

void add(Form1& w, const QString& step)
{
    select(w.listBox1, step);
    w.button16->click();
}

// Reads the stored table, not listBox2, so a test can tell a saved recipe from one that is merely
// composed.
QStringList storedRecipe(Form1& w)
{
    QStringList steps;
    const sigil::Table* recipe = w.defaults.table("customized");
    for (int r = 0; r < recipe->rowCount(); ++r)
        steps << recipe->text(r, 0);
    return steps;
}

} // namespace

class RecipeEditorTest : public QObject {
    Q_OBJECT
private slots:
    void opensEmptyOnANewStore()
    {
        WindowFixture f;
        Form1& w = f.open();
        QCOMPARE(w.listBox1->texts(), (QStringList{"MD5", "SHA1", "SHA256", "SHA384", "SHA512"}));
        w.menuItem8->trigger();
        QVERIFY(w.panel4->isVisible());
        // geometry() is relative to the parent, so it is compared with rect(), which starts at
        // 0,0, and not with the geometry of panel1.
        QCOMPARE(w.panel4->geometry(), w.panel1->rect()); // it fills the hash screen
        QCOMPARE(w.listBox2->count(), 0);
        QCOMPARE(w.label22->text(), QStringLiteral("Input"));
    }

    void addRemoveAndTheFormula()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.menuItem8->trigger();
        add(w, "MD5");
        // Each step wraps the formula so far, so the first step ends up innermost and the last
        // outermost.
        QCOMPARE(w.label22->text(), QStringLiteral("MD5(Input)"));
        add(w, "SHA1");
        QCOMPARE(w.listBox2->texts(), (QStringList{"MD5", "SHA1"}));
        QCOMPARE(w.label22->text(), QStringLiteral("SHA1(MD5(Input))"));
        // The selection stays: each further click adds the same name again.
        w.button16->click();
        QCOMPARE(w.listBox2->texts(), (QStringList{"MD5", "SHA1", "SHA1"}));
        QCOMPARE(w.label22->text(), QStringLiteral("SHA1(SHA1(MD5(Input)))"));

        // Removing the last SHA1 takes the first equal item from the top.
        w.listBox2->setCurrentRow(2);
        w.button17->click();
        QCOMPARE(w.listBox2->texts(), (QStringList{"MD5", "SHA1"}));
        add(w, "MD5");
        // The list is MD5, SHA1, MD5. Removing the first equal item leaves SHA1, MD5, whereas
        // removing the selected row would leave MD5, SHA1.
        w.listBox2->setCurrentRow(2); // the second MD5
        w.button17->click();
        QCOMPARE(w.listBox2->texts(), (QStringList{"SHA1", "MD5"}));
        QCOMPARE(w.label22->text(), QStringLiteral("MD5(SHA1(Input))"));
        // A removal needs a selected item, so row 0 is chosen again before each click.
        w.listBox2->setCurrentRow(0);
        w.button17->click();
        w.listBox2->setCurrentRow(0);
        w.button17->click();
        QCOMPARE(w.listBox2->count(), 0);
        QCOMPARE(w.label22->text(), QStringLiteral("Input"));
        QVERIFY(storedRecipe(w).isEmpty()); // nothing stored before Save
    }

    void withoutASelectionNothingHappens()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.menuItem8->trigger();
        w.button17->click(); // empty list
        add(w, "SHA256");
        // In Qt, clearSelection() leaves the current item in place. The buttons must therefore go
        // by the selection; going by the current item would add or remove a step here.
        w.listBox1->clearSelection();
        w.listBox2->clearSelection();
        w.button16->click();
        w.button17->click();
        QCOMPARE(w.listBox2->texts(), QStringList{"SHA256"});
        QCOMPARE(w.label22->text(), QStringLiteral("SHA256(Input)"));
        QVERIFY(f.messages.isEmpty());
    }

    // Save writes the recipe to the table in memory and hides the editor. Results already shown or
    // filed stay until the next OK, which updates the same record because the name is unchanged.
    void saveStoresHidesAndTheNextOkUsesIt()
    {
        WindowFixture f;
        Form1& w = f.open();
        typeInto(w.comboBox1, "Alpha");
        typeInto(w.textBox1, "abc");
        w.button1->click();
        // With no steps stored, the custom result is the input itself.
        QCOMPARE(w.textBox7->text(), QStringLiteral("abc"));
        w.menuItem8->trigger();
        add(w, "MD5");
        add(w, "SHA1");
        w.button18->click();
        QVERIFY(!w.panel4->isVisible());
        QCOMPARE(storedRecipe(w), (QStringList{"MD5", "SHA1"}));
        QCOMPARE(w.textBox7->text(), QStringLiteral("abc")); // nothing recomputed
        QCOMPARE(w.defaults.table("programs")->text(0, 8), QStringLiteral("abc"));
        w.button1->click();
        // The last step decides the form of the result: 40 hex digits, the length of a SHA-1.
        QCOMPARE(w.textBox7->text(), QStringLiteral("b349e67445488ae1fad84633400057e759a46fb3"));
        QCOMPARE(w.defaults.table("programs")->text(0, 8), QStringLiteral("b349e67445488ae1fad84633400057e759a46fb3"));
        QVERIFY(!QFile::exists(f.dataFilePath())); // no file written by the editor
    }

    void recipeSurvivesRestartAndEveryOpeningRebuildsTheFormula()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.menuItem8->trigger();
        add(w, "MD5");
        add(w, "SHA1");
        w.button18->click();
        // Closing writes the data file and the next open reads it, so the recipe has to pass
        // through the file to reach the new window.
        QVERIFY(f.close());
        Form1& again = f.open();
        // The second opening follows without a Save or a close. If opening appended to the list
        // instead of rebuilding it, the list would now hold four steps and the formula would nest
        // twice.
        for (int opening = 0; opening < 2; ++opening) {
            again.menuItem8->trigger();
            QCOMPARE(again.listBox2->texts(), (QStringList{"MD5", "SHA1"}));
            QCOMPARE(again.label22->text(), QStringLiteral("SHA1(MD5(Input))"));
        }
        // Reopening drops what was not saved.
        add(again, "SHA512");
        again.menuItem8->trigger();
        QCOMPARE(again.listBox2->texts(), (QStringList{"MD5", "SHA1"}));
        // Saving after the reload must store just the two steps. The OK that follows proves it,
        // since a leftover SHA512 would change the result.
        again.button18->click();
        again.textBox1->setText("abc");
        again.button1->click();
        QCOMPARE(again.textBox7->text(), QStringLiteral("b349e67445488ae1fad84633400057e759a46fb3"));
    }

    void storedStepsThatAreNoDigestAreKeptAsTheyAre()
    {
        WindowFixture f;
        // SIGIL_TEST_DATA must expand to a string literal, because it is joined to the file name
        // at compile time.
        QFile file(QStringLiteral(SIGIL_TEST_DATA "/hand-edited.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The data file has to be in place before open(), which loads it.
        f.writeDataFile(file.readAll());
        Form1& w = f.open();
        w.menuItem8->trigger();
        QCOMPARE(w.listBox2->texts(), (QStringList{"MD5", "Whirlpool", "", ""}));
        // An empty step still adds its brackets: MD5(Input), then Whirlpool(MD5(Input)), then one
        // bare pair for each of the two empty steps.
        QCOMPARE(w.label22->text(), QStringLiteral("((Whirlpool(MD5(Input))))"));
        // Saving an unchanged list must write back the same four rows, including the unknown and
        // the empty ones.
        w.button18->click();
        QCOMPARE(storedRecipe(w), (QStringList{"MD5", "Whirlpool", "", ""}));
        QVERIFY(f.close());
        QVERIFY(f.readDataFile().contains("<Hash>Whirlpool</Hash>"));
    }

    void editorAmongTheScreens()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.menuItem8->trigger();
        add(w, "SHA384");
        // About hides the editor with the hash screen; its OK brings both back as they were.
        w.menuItem5->trigger();
        QVERIFY(!w.panel4->isVisible());
        QVERIFY(w.panel2->isVisible());
        w.button4->click();
        QVERIFY(w.panel4->isVisible());
        QCOMPARE(w.listBox2->texts(), QStringList{"SHA384"});
        QCOMPARE(w.label22->text(), QStringLiteral("SHA384(Input)"));
        // Save hides the editor, so the next part starts with it closed.
        w.button18->click();

        // Opened while About shows: seen only when the hash screen returns.
        w.menuItem5->trigger();
        w.menuItem8->trigger();
        QVERIFY(!w.panel4->isVisible());
        // isVisible() is false while a parent is hidden. isVisibleTo(panel1) leaves the state of
        // panel1 out, and so shows that the editor is already open inside the hidden hash screen.
        QVERIFY(w.panel4->isVisibleTo(w.panel1));
        w.button4->click();
        QVERIFY(w.panel4->isVisible());
    }

    void closingWithTheEditorOpenSavesTheStoredRecipe()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.menuItem8->trigger();
        add(w, "MD5");
        w.button18->click();
        // The editor is opened again so that it is showing, with an unsaved step, when the window
        // closes.
        w.menuItem8->trigger();
        add(w, "SHA512");
        QVERIFY(f.close());
        QByteArray saved = f.readDataFile();
        QVERIFY(saved.contains("<Hash>MD5</Hash>"));
        // The closing tag limits the search to a recipe step, so the bare name elsewhere in the
        // file would not count.
        QVERIFY(!saved.contains("SHA512</Hash>"));
    }

    void formulaLabelFollowsTheWindow()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.menuItem8->trigger();
        const QRect before = w.label22->geometry();
        // QRect::right() and bottom() give the last pixel inside, so each gap is one more than the
        // true margin. Both sides of the comparison are measured alike, so the extra pixel cancels
        // out.
        const int rightGap = w.panel4->width() - before.right();
        const int bottomGap = w.panel4->height() - before.bottom();
        w.resize(w.width() + 100, w.height() + 50);
        const QRect after = w.label22->geometry();
        // The top left corner stays put and the right and bottom gaps are kept, so the label takes
        // up the whole growth: 100 more in width, 50 more in height.
        QCOMPARE(after.topLeft(), before.topLeft());
        QCOMPARE(w.panel4->width() - after.right(), rightGap);
        QCOMPARE(w.panel4->height() - after.bottom(), bottomGap);
        QCOMPARE(after.width(), before.width() + 100);
    }
};

QTEST_MAIN(RecipeEditorTest)
#include "test_recipe_editor.moc"
