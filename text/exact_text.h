#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace sigil {

// Line breaks in the input box's text.
//
// The editor's own line break is CR LF: Enter and Shift+Enter give CR LF (a line break, not
// U+2028), and a line break in text pasted from another program, CR LF or the LF that other programs
// here put on the clipboard, gives CR LF (pastedLineBreaks). Anything else that the editor's document
// turns into a break (a lone CR, U+2029, U+FDD0, U+FDD1) is no line break of the editor's: typed or
// pasted, it is kept as it came. Text that this program put on the clipboard or in a drag
// (text/text_transfer.h), a text set by the program and a text dropped on the box are kept as they
// stand, every break included.
inline constexpr QStringView kEditorLineBreak = u"\r\n";

// A line break in text pasted from another program, CR LF or LF, as the editor's own CR LF; every
// other character, a lone CR included, as it came.
QString pastedLineBreaks(QStringView text);

// The text of a multi-line box, exactly, as its editor's document counts it. The document turns
// every paragraph break into one position: CR LF, a lone CR, LF, U+2029 and the two frame marks
// U+FDD0 and U+FDD1 alike. Every other UTF-16 unit is a position of its own. The document reports
// each change as (position, positions removed, positions added); this class applies the change to
// the exact text at the places those positions map to, at a cost that follows the size of the
// change (two moves of memory aside), so a keystroke costs the same in a long text as in a short
// one. Which breaks are two units long is kept here rather than read back from the characters: a
// lone CR that comes to stand before an LF that is a break of its own stays two breaks.
class ExactText {
public:
    ExactText() = default;
    // A text whose breaks are read as the document reads a text set in one piece: CR LF is one break.
    explicit ExactText(QString text);

    static bool isBreak(QChar c)
    {
        return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    }

    // The length of the break at `at` in `text`: CR LF is one break of two characters.
    static qsizetype breakLength(QStringView text, qsizetype at)
    {
        return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    }

    // Whether the document would make a break of any character of `text`.
    static bool holdsBreak(QStringView text) { return std::any_of(text.begin(), text.end(), isBreak); }

    const QString& text() const { return m_text; }
    // The number of positions the document gives the text.
    qsizetype positions() const { return m_text.size() - qsizetype(m_wideBreaks.size()); }
    // Where position `position` (0 to positions()) starts in text().
    qsizetype offsetOf(qsizetype position) const;
    // The exact text between two positions.
    QStringView slice(qsizetype from, qsizetype to) const;

    // Appends characters that hold no break.
    void appendCharacters(QStringView characters);
    // Appends one break, given by the characters that make it (one or two units).
    void appendBreak(QStringView form);

    // Replaces `removed` positions from `position` by `inserted`. Returns whether the text changed
    // (a break replaced by the same characters, or a selection typed over by itself, is no change).
    bool replace(qsizetype position, qsizetype removed, const ExactText& inserted);

    bool operator==(const ExactText&) const = default;

private:
    QString m_text;
    // The positions of the breaks that take two units (CR LF), in order.
    std::vector<qsizetype> m_wideBreaks;
};

} // namespace sigil
