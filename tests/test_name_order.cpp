// The order of the name list in the locales people use and in some that sort two letters as one: a
// long list and names added to it afterwards stand exactly where the locale's collator puts them
// (case aside, equal names in the order they came), whatever way the list sorts itself.
#include "ui/name_box.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Names as people give them: letters of both cases, digits, blanks and punctuation, some of them
// twice or in another case, and the pairs of letters some locales take as one.
QStringList someNames(int count, quint32 seed)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.");
    static const QString others = QStringLiteral("!\"#$%&'()*+,/:;<=>?@[\\]^`{|}~");
    static const char* const pairs[] = {"aa", "Aa", "ch", "CH", "ll", "ij", "oe", "ss", "dz", "cs", "ae"};
    QRandomGenerator random(seed);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        if (i > 10 && random.bounded(10) == 0) {
            const QString earlier = names[random.bounded(i)];
            names.append(random.bounded(2) ? earlier : earlier.toUpper());
            continue;
        }
        QString name;
        const int length = 1 + random.bounded(12);
        for (int k = 0; k < length; ++k) {
            const int pick = random.bounded(20);
            if (pick == 0)
                name += others[random.bounded(others.size())];
            else if (pick < 4)
                name += QLatin1String(pairs[random.bounded(int(std::size(pairs)))]);
            else
                name += letters[random.bounded(letters.size())];
        }
        names.append(name);
    }
    return names;
}

// The collator's order, as it compares the names themselves.
QStringList collatorOrder(const QStringList& names, const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> order(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(names[a], names[b]) < 0; });
    QStringList sorted;
    for (const int i : order)
        sorted.append(names[i]);
    return sorted;
}

QStringList entries(const QComboBox& box)
{
    QStringList all;
    for (int i = 0; i < box.count(); ++i)
        all.append(box.itemText(i));
    return all;
}

} // namespace

class NameOrderTest : public QObject {
    Q_OBJECT
private slots:
    void listSortsAsTheCollator_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("extra"); // a name added to the list, which can make it of other characters
        for (const char* locale :
             {"en_US", "de_DE", "C", "da_DK", "cs_CZ", "sv_SE", "hu_HU", "es_ES", "fr_FR", "ja_JP"})
            QTest::newRow(locale) << QString::fromLatin1(locale) << 5000 << QString();
        QTest::newRow("en_US, a name not of ASCII") << QStringLiteral("en_US") << 5000 << QStringLiteral("Zoë");
        QTest::newRow("en_US, a control character") << QStringLiteral("en_US") << 5000 << QStringLiteral("a\tb");
        QTest::newRow("da_DK, a short list") << QStringLiteral("da_DK") << 300 << QString();
    }
    void listSortsAsTheCollator()
    {
        QFETCH(QString, locale);
        QFETCH(int, count);
        QFETCH(QString, extra);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        QStringList names = someNames(count, 40);
        if (!extra.isEmpty())
            names.insert(names.size() / 2, extra);
        sigil::NameBox box;
        box.setSortedItems(names);
        const QStringList expected = collatorOrder(names, QLocale(locale));
        QCOMPARE(entries(box), expected);

        // Names added afterwards go after the last entry that the collator puts at or before them.
        QCollator collator{QLocale(locale)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList grown = expected;
        for (const QString& name : someNames(40, 41)) {
            box.addSorted(name);
            const auto at = std::upper_bound(grown.begin(), grown.end(), name, [&](const QString& a, const QString& b) {
                return collator.compare(a, b) < 0;
            });
            grown.insert(at, name);
        }
        QCOMPARE(entries(box), grown);
        QLocale::setDefault(before);
    }

    // The box keeps its entries in a list of its own: filled, refilled and grown, it ends as a combo
    // box with the toolkit's own list does, in its current entry and its text as well as its entries.
    void listBehavesAsTheToolkitsOwn_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QStringList() << QStringList() << QString();
        QTest::newRow("blank entry only") << QStringList{" "} << QStringList{" "} << QStringLiteral("typed");
        QTest::newRow("names, then fewer")
            << QStringList{" ", "b", "a", "c"} << QStringList{" ", "z"} << QStringLiteral("a");
        QTest::newRow("names, then none") << QStringList{" ", "b"} << QStringList() << QStringLiteral("b");
        QTest::newRow("none, then names") << QStringList() << QStringList{" ", "b", "a"} << QString();
    }
    void listBehavesAsTheToolkitsOwn()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, typed);
        sigil::NameBox box;
        QComboBox plain;
        plain.setEditable(true);
        plain.setInsertPolicy(QComboBox::NoInsert);
        plain.setDuplicatesEnabled(true);
        const auto same = [&](const char* when) {
            QVERIFY2(entries(box) == entries(plain), when);
            QVERIFY2(box.currentIndex() == plain.currentIndex(), when);
            QVERIFY2(box.currentText() == plain.currentText(), when);
            for (int i = 0; i < box.count(); ++i)
                for (const int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole)})
                    QVERIFY2(box.itemData(i, role) == plain.itemData(i, role), when);
        };
        const auto fill = [&](const QStringList& names) {
            box.setText(typed);
            plain.setEditText(typed);
            box.setSortedItems(names);
            QStringList sorted = names;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const QString& a, const QString& b) { return QCollator(QLocale()).compare(a, b) < 0; });
            const QSignalBlocker quiet(&plain);
            plain.clear();
            plain.addItems(sorted);
            plain.setEditText(typed);
        };
        fill(first);
        same("filled");
        fill(second);
        same("filled again");
        box.addSorted(QStringLiteral("m"));
        const QSignalBlocker quiet(&plain);
        const QStringList now = entries(plain);
        const auto place =
            std::upper_bound(now.cbegin(), now.cend(), QStringLiteral("m"),
                             [](const QString& a, const QString& b) { return QCollator(QLocale()).compare(a, b) < 0; });
        const int at = int(place - now.cbegin());
        plain.insertItem(at, QStringLiteral("m"));
        plain.setEditText(typed);
        same("grown");
    }
};

QTEST_MAIN(NameOrderTest)
#include "test_name_order.moc"
