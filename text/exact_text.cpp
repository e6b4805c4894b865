/*
 * Keeps a text with its line breaks exactly as given, while positions count a two-unit break as
 * one. A sorted list holds the positions of those breaks, and a binary search in it turns a
 * position into an offset in the stored text. Appending and replacing must keep text and list in
 * step, or later offsets go wrong.
 */
#include "text/exact_text.h"

#include <algorithm>

namespace sigil {

QString pastedLineBreaks(QStringView text)
{
    QString pasted;
    pasted.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A line feed already after a carriage return gains nothing: "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            pasted += u'\r';
        pasted += text[i];
    }
    return pasted;
}

ExactText::ExactText(QString text) : m_text(std::move(text))
{
    qsizetype breaksBefore = 0;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        if (breakLength(m_text, i) == 2) {
            m_wideBreaks.push_back(i - breaksBefore);
            ++breaksBefore;
            ++i;
        }
    }
}

qsizetype ExactText::offsetOf(qsizetype position) const
{
    // Only breaks strictly before the position add a unit: "a\r\nb" has the list {1}, so position
    // 1 is offset 1 and position 2 is offset 3.
    const auto wideBefore = std::lower_bound(m_wideBreaks.begin(), m_wideBreaks.end(), position) - m_wideBreaks.begin();
    return position + wideBefore;
}

QStringView ExactText::slice(qsizetype from, qsizetype to) const
{
    const qsizetype start = offsetOf(from);
    return QStringView(m_text).sliced(start, offsetOf(to) - start);
}

void ExactText::appendCharacters(QStringView characters) { m_text += characters; }

void ExactText::appendBreak(QStringView form)
{
    // Recorded before the text grows, so that the break gets the position where it starts.
    if (form.size() == 2)
        m_wideBreaks.push_back(positions());
    m_text += form;
}

bool ExactText::replace(qsizetype position, qsizetype removed, const ExactText& inserted)
{
    const qsizetype start = offsetOf(position);
    const qsizetype end = offsetOf(position + removed);
    const bool changed = QStringView(m_text).sliced(start, end - start) != QStringView(inserted.m_text);

    // The text first: an insertion into a long text moves its tail once.
    if (changed)
        m_text.replace(start, end - start, inserted.m_text);

    // Then the two-unit breaks: those removed go, those after the change move by its length, and
    // the inserted text's own come in between.
    const auto first = std::lower_bound(m_wideBreaks.begin(), m_wideBreaks.end(), position);
    const auto last = std::lower_bound(first, m_wideBreaks.end(), position + removed);
    // Replacing the first break of "a\r\nb\r\nc" by "xyz" drops 1 from {1, 3} and shifts 3 by 3 -
    // 1 to 5.
    const qsizetype shift = inserted.positions() - removed;
    if (shift != 0)
        std::for_each(last, m_wideBreaks.end(), [shift](qsizetype& at) { at += shift; });
    const auto at = m_wideBreaks.erase(first, last);
    const auto added = m_wideBreaks.insert(at, inserted.m_wideBreaks.begin(), inserted.m_wideBreaks.end());
    // The inserted breaks were counted from the start of their own text.
    std::for_each(added, added + qsizetype(inserted.m_wideBreaks.size()), [position](qsizetype& p) { p += position; });
    return changed;
}

} // namespace sigil
