// The colour of the window's labels and button texts, chosen from the system's title-bar text
// colour: taken where it reads on the dark background, a light grey where it would not or where the
// system names none (Linux). Only Windows has such a colour, so the rule is held here against every
// kind of answer a system can give.
#include "ui/title_text_colour.h"

#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QColor>)

namespace {

const QColor kLightGrey(0xf2, 0xf2, 0xf2);

} // namespace

class TitleTextColourTest : public QObject {
    Q_OBJECT

private slots:
    void takesTheSystemColourOnlyWhereItReads_data()
    {
        QTest::addColumn<std::optional<QColor>>("system");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("none") << std::optional<QColor>() << kLightGrey;
        QTest::newRow("black") << std::optional<QColor>(Qt::black) << kLightGrey;
        QTest::newRow("lightness 159") << std::optional<QColor>(QColor(159, 159, 159)) << kLightGrey;
        QTest::newRow("lightness 160") << std::optional<QColor>(QColor(160, 160, 160)) << QColor(160, 160, 160);
        // A coloured caption text is judged by its lightness too, not by one channel.
        QTest::newRow("yellow, lightness 127") << std::optional<QColor>(QColor(254, 254, 0)) << kLightGrey;
        QTest::newRow("pale yellow") << std::optional<QColor>(QColor(255, 255, 128)) << QColor(255, 255, 128);
        QTest::newRow("white") << std::optional<QColor>(Qt::white) << QColor(Qt::white);
    }
    void takesTheSystemColourOnlyWhereItReads()
    {
        QFETCH(std::optional<QColor>, system);
        QFETCH(QColor, expected);
        QCOMPARE(sigil::titleTextColour(system), expected);
    }
};

QTEST_APPLESS_MAIN(TitleTextColourTest)
#include "test_title_text_colour.moc"
