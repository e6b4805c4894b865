// OK reads its input once for all digests and takes the recipe's first digest from them instead of
// computing it again. What it shows and files must stay exactly what the digest functions and
// getcustomized give, whatever the recipe holds and however long the input is.
#include "support/window_fixture.h"

#include <QTest>

namespace {

// Rows go straight into the table, not through the editor, which offers just five names. That way
// a test can also store unknown, empty and null steps, in the order given.
void setRecipe(Form1& w, const QList<std::optional<QString>>& steps)
{
    sigil::Table* recipe = w.defaults.table("customized");
    recipe->clearRows();
    for (const std::optional<QString>& step : steps)
        recipe->appendRow({step});
}

QString longInput()
{
    QString text;
    for (int i = 0; text.size() < 100000; ++i)
        text += QStringLiteral("line %1 caf\u00e9 \U0001F600 \u4e2d\r\n").arg(i);
    return text;
}

} // namespace

class OkDigestsTest : public QObject {
    Q_OBJECT
private slots:
    void boxesAndRecordAreThoseOfTheDigestFunctions_data()
    {
        QTest::addColumn<QList<std::optional<QString>>>("recipe");
        QTest::addColumn<QString>("input");
        using Steps = QList<std::optional<QString>>;
        const QString inputs[] = {QString(), QStringLiteral("abc"), longInput()};
        // The cases put a digest first, put unknown, empty and null steps before it, or offer near
        // misses of a name: wrong case, a leading space, a hyphen.
        const std::pair<const char*, Steps> recipes[] = {
            {"empty", {}},
            {"MD5", {QStringLiteral("MD5")}},
            {"each digest first", {QStringLiteral("SHA384"), QStringLiteral("SHA1")}},
            {"unknown steps first", {QStringLiteral("Whirlpool"), QString(), std::nullopt, QStringLiteral("SHA512")}},
            {"nothing recognised", {QStringLiteral("md5"), QStringLiteral(" MD5"), QStringLiteral("SHA-1")}},
            {"repeated", {QStringLiteral("SHA256"), QStringLiteral("SHA256"), QStringLiteral("MD5")}},
            {"all five",
             {QStringLiteral("SHA256"), QStringLiteral("MD5"), QStringLiteral("SHA1"), QStringLiteral("SHA512"),
              QStringLiteral("SHA384")}},
        };
        // Seven recipes times three inputs give 21 rows. The three inputs differ in length, so
        // recipe name and length together make each row name unique.
        for (const auto& [name, steps] : recipes)
            for (const QString& input : inputs)
                QTest::addRow("%s, %d characters", name, int(input.size())) << steps << input;
    }

    void boxesAndRecordAreThoseOfTheDigestFunctions()
    {
        QFETCH(QList<std::optional<QString>>, recipe);
        QFETCH(QString, input);
        WindowFixture f;
        Form1& w = f.open();
        setRecipe(w, recipe);
        w.comboBox1->setText(QStringLiteral("Alpha"));
        w.textBox1->setText(input);
        w.button1->click();

        const QString md5 = Form1::getMd5Hash(input);
        // The order must match that of digestBoxes. The second entry is the MD5 of the first one's
        // hex text, not of its raw bytes. getcustomized runs on the same window, so it reads the
        // same recipe as the click did.
        const QStringList expected{md5,
                                   Form1::getMd5Hash(md5),
                                   Form1::getSha1Hash(input),
                                   Form1::getSha256(input),
                                   Form1::getSha384(input),
                                   Form1::getSha512(input),
                                   w.getcustomized(input)};
        QCOMPARE(digestBoxes(w), expected);
        const sigil::Table* programs = w.defaults.table("programs");
        // Each data row gets its own fixture, so the click must have filed exactly one record, at
        // row 0. Column 1 holds the input and column 8 the custom result.
        QCOMPARE(programs->rowCount(), 1);
        QCOMPARE(programs->text(0, 1), input);
        QCOMPARE(programs->text(0, 8), expected.last());
    }

    // The test above compares the box with getcustomized, so an error common to both would pass
    // there. The fixed value here would catch it.
    void theFirstRecognisedStepDigestsTheInputItself()
    {
        // An independent figure: SHA-1 of "abc", after a step that names no digest.
        WindowFixture f;
        Form1& w = f.open();
        setRecipe(w, {QStringLiteral("Whirlpool"), QStringLiteral("SHA1")});
        w.textBox1->setText(QStringLiteral("abc"));
        w.button1->click();
        QCOMPARE(w.textBox7->text(), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    }
};

QTEST_MAIN(OkDigestsTest)
#include "test_ok_digests.moc"
