// The input box's exact text under the document's changes, without a window: a change given in the
// document's positions (where every break is one position, CR LF too) edits exactly the characters
// at those positions, and which breaks are two characters long is kept, not guessed again; a line
// break pasted from another program becomes the editor's own.
#include "text/exact_text.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <cctype>

#include "support/printing.h"

namespace {

using sigil::ExactText;

// A piece of text given as its positions: each string is one character or one break.
ExactText piece(const QStringList& positions)
{
    ExactText text;
    for (const QString& p : positions) {
        // The first character alone picks the branch, so each string must be non-empty, and "\r\n"
        // goes in whole as one break. Appending position by position keeps a "\r" followed by a
        // "\n" as two breaks; the joined string would be read as a single CR LF.
        if (ExactText::isBreak(p[0]))
            text.appendBreak(p);
        else
            text.appendCharacters(p);
    }
    return text;
}

// `position` and `removed` count entries of `before`, not characters, and together must not run
// past its end. `after` is the joined text expected.
struct Change {
    const char* name;
    QStringList before;
    qsizetype position;
    qsizetype removed;
    QStringList inserted;
    QString after;
    // What `replace` must return: whether the characters differ, not whether the breaks are
    // divided differently.
    bool changed;
};

// GoogleTest finds this by argument lookup and prints the name for the parameter instead of its
// raw bytes.
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class ExactTextChange : public testing::TestWithParam<Change> {};

TEST_P(ExactTextChange, editsTheCharactersAtThePositions)
{
    const Change& c = GetParam();
    ExactText text = piece(c.before);
    EXPECT_EQ(text.replace(c.position, c.removed, piece(c.inserted)), c.changed);
    EXPECT_EQ(text.text(), c.after);
    // The count can change while the text does not: putting CR and LF in place of CR LF after "a"
    // gives 2 - 1 + 2 = 3 positions over the same three characters.
    EXPECT_EQ(text.positions(), c.before.size() - c.removed + c.inserted.size());
    // Every position still maps where the pieces say it does.
    QStringList positions = c.before;
    positions.remove(c.position, c.removed);
    // The index moves on with each insertion; a fixed one would put the new entries in reverse
    // order.
    for (qsizetype i = 0; i < c.inserted.size(); ++i)
        positions.insert(c.position + i, c.inserted[i]);
    // Both bounds include the end, so empty slices and the place after the last position are tried
    // too. With a, CR, LF as three positions, the slice from 1 to 2 must be the CR alone, which
    // comparing whole texts could not show.
    for (qsizetype from = 0; from <= positions.size(); ++from)
        for (qsizetype to = from; to <= positions.size(); ++to)
            ASSERT_EQ(text.slice(from, to).toString(), positions.mid(from, to - from).join(QString()))
                << "positions " << from << " to " << to;
}

// Rows are in positions: "everything replaced" removes 4 positions that hold 2 + 1 + 1 + 2 = 6
// characters.
const Change kChanges[] = {
    {"a CR LF removed", {"x", "\r", "\r\n", "y"}, 2, 1, {}, "x\ry", true},
    {"a lone CR removed before a CR LF", {"x", "\r", "\r\n", "y"}, 1, 1, {}, "x\r\ny", true},
    {"a lone CR and an LF that meet stay two breaks", {"a", "\r", "b", "\n"}, 2, 1, {}, "a\r\n", true},
    {"a break typed over with the same break", {"a", "\r\n", "b"}, 1, 1, {"\r\n"}, "a\r\nb", false},
    {"CR and LF for CR LF: the same characters", {"a", "\r\n"}, 1, 1, {"\r", "\n"}, "a\r\n", false},
    {"inserted at the start", {"\r\n", "b"}, 0, 0, {"\u2029", "\r\n"}, "\u2029\r\n\r\nb", true},
    {"inserted at the end", {"a", "\r\n"}, 2, 0, {"\r\n", "z"}, "a\r\n\r\nz", true},
    {"everything replaced", {"\r\n", "\r", "\n", "\r\n"}, 0, 4, {"\uFDD0"}, "\uFDD0", true},
    {"everything removed", {"\r\n", "\u00A0", "\r\n"}, 0, 3, {}, "", true},
    {"nothing to nothing", {}, 0, 0, {}, "", false},
};

INSTANTIATE_TEST_SUITE_P(Changes, ExactTextChange, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<Change>& param) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "a CR LF removed" becomes "a_CR_LF_removed". Names must
                             // still differ after that replacement.
                             std::string name;
                             for (const char* c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

struct Paste {
    const char* name;
    QString foreign;
    QString pasted;
};

void PrintTo(const Paste& p, std::ostream* os) { *os << p.name; }

class PastedLineBreaks : public testing::TestWithParam<Paste> {};

// Another program's line break, LF or CR LF, becomes the editor's CR LF; every other break stays.
TEST_P(PastedLineBreaks, becomeTheEditorsOwn)
{
    EXPECT_EQ(sigil::pastedLineBreaks(GetParam().foreign), GetParam().pasted);
}

// An LF gains a CR only where none stands right before it: "\r\n\n" keeps its first pair and
// becomes "\r\n\r\n", while in "\n\r" the CR comes too late to pair and stays alone.
const Paste kPastes[] = {
    {"LF", QStringLiteral("a\nb"), QStringLiteral("a\r\nb")},
    {"LF first and last", QStringLiteral("\nline\n"), QStringLiteral("\r\nline\r\n")},
    {"LFs in a row", QStringLiteral("\n\n\n"), QStringLiteral("\r\n\r\n\r\n")},
    {"CR LF stays", QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\r\nb\r\n")},
    {"CR LF then LF", QStringLiteral("\r\n\n"), QStringLiteral("\r\n\r\n")},
    {"a lone CR stays", QStringLiteral("a\rb\r"), QStringLiteral("a\rb\r")},
    {"a lone CR, then CR LF", QStringLiteral("\r\r\n"), QStringLiteral("\r\r\n")},
    {"LF then CR", QStringLiteral("\n\r"), QStringLiteral("\r\n\r")},
    {"other breaks stay", QStringLiteral("\u2029\u2028\uFDD0\uFDD1"), QStringLiteral("\u2029\u2028\uFDD0\uFDD1")},
    {"nothing", QString(), QString()},
};

INSTANTIATE_TEST_SUITE_P(Pastes, PastedLineBreaks, testing::ValuesIn(kPastes),
                         [](const testing::TestParamInfo<Paste>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(ExactText, aTextSetInOnePieceReadsCrLfAsOneBreak)
{
    // Nine characters, seven positions: in "\r\r\n" the first CR has no LF after it and stands
    // alone, the second pairs with the LF.
    const ExactText text(QStringLiteral("a\r\nb\r\r\n\n\u2029"));
    EXPECT_EQ(text.positions(), 7); // a, CR LF, b, CR, CR LF, LF, U+2029
    EXPECT_EQ(text.slice(1, 2).toString(), QStringLiteral("\r\n"));
    EXPECT_EQ(text.slice(3, 4).toString(), QStringLiteral("\r"));
    EXPECT_EQ(text.slice(4, 5).toString(), QStringLiteral("\r\n"));
    EXPECT_EQ(text.slice(5, 7).toString(), QStringLiteral("\n\u2029"));
    // Position 7 is the end, one past the last break, and maps to offset 9.
    EXPECT_EQ(text.offsetOf(7), text.text().size());
}

// Random changes against a list of positions.
TEST(ExactText, randomChangesMatchAListOfPositions)
{
    // CR and LF are also separate kinds, so random neighbours can look like a CR LF while being
    // two positions.
    const QStringList kinds = {QStringLiteral("a"),  QStringLiteral("\r\n"),   QStringLiteral("\r"),
                               QStringLiteral("\n"), QStringLiteral("\u2029"), QStringLiteral("\u00A0")};
    for (quint32 seed = 1; seed <= 20; ++seed) {
        // A fixed seed repeats the same run, so the seed and step in a failure message are enough
        // to reproduce it.
        QRandomGenerator random(seed);
        ExactText text;
        QStringList model;
        for (int step = 0; step < 300; ++step) {
            // The upper bound of `bounded` is excluded; the added 1 lets a change fall at the very
            // end and keeps the call valid for an empty model.
            const qsizetype position = random.bounded(int(model.size()) + 1);
            // Removes at most 4 positions and never past the end: with 6 entries and position 4,
            // the result is 0, 1 or 2.
            const qsizetype removed = random.bounded(int(std::min<qsizetype>(model.size() - position, 4)) + 1);
            QStringList inserted;
            for (int n = int(random.bounded(5)); n > 0; --n)
                inserted.append(kinds[random.bounded(int(kinds.size()))]);
            // Taken before the model is edited, since the return value is checked against it
            // below.
            const QString before = model.join(QString());
            model.remove(position, removed);
            for (qsizetype i = 0; i < inserted.size(); ++i)
                model.insert(position + i, inserted[i]);
            const bool changed = text.replace(position, removed, piece(inserted));
            ASSERT_EQ(text.text(), model.join(QString())) << "seed " << seed << ", step " << step;
            ASSERT_EQ(changed, before != text.text()) << "seed " << seed << ", step " << step;
            // Equal text does not prove equal positions, so the count is compared separately.
            ASSERT_EQ(text.positions(), model.size()) << "seed " << seed << ", step " << step;
            const qsizetype from = random.bounded(int(model.size()) + 1);
            const qsizetype to = from + random.bounded(int(model.size() - from) + 1);
            ASSERT_EQ(text.slice(from, to).toString(), model.mid(from, to - from).join(QString()))
                << "seed " << seed << ", step " << step;
        }
    }
}

} // namespace
