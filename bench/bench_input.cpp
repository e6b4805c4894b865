// Editing in the input box, against a bare QPlainTextEdit.
//
// An edit in the input box should cost about what the same edit costs the editor underneath it,
// whatever the length of the text. Each figure pairs the input box of a loaded window (a) with a
// bare QPlainTextEdit (b) of the same size, font and options, in the same window, doing the same on
// the same text. Edits are real events sent to the focused widget: key presses, Ctrl+V from the
// clipboard. Only the handling of those events is timed; the repaint they ask for happens before the
// next call, untimed, for both.
#include "bench/groups.h"
#include "bench/loaded_windows.h"
#include "bench/paired_timing.h"
#include "bench/targets.h"
#include "bench/vault.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace sigil::bench {

namespace {

// The two kinds of short line typed into: 7 characters, then CR LF or a lone CR.
enum class Breaks { CrLf, LoneCr };
constexpr Breaks kBreaks[] = {Breaks::CrLf, Breaks::LoneCr};
constexpr int kLineLength = 7;
constexpr qsizetype kKiB = 1024;
constexpr qsizetype kMiB = 1024 * 1024;
constexpr qsizetype kPasted = 256 * 1024;

const char* tag(Breaks breaks) { return breaks == Breaks::CrLf ? "crlf" : "cr"; }
const char* title(Breaks breaks) { return breaks == Breaks::CrLf ? "CR LF" : "lone CR"; }
QString lineBreak(Breaks breaks) { return breaks == Breaks::CrLf ? QStringLiteral("\r\n") : QStringLiteral("\r"); }
std::string sizeName(qsizetype size) { return size >= kMiB ? "1MiB" : "1KiB"; }

// The texts, made once each: `seed` tells the text in the box from the one pasted into it.
const QString& linedInput(qsizetype length, Breaks breaks, uint64_t seed = 7)
{
    static std::map<std::tuple<qsizetype, Breaks, uint64_t>, QString> texts;
    QString& text = texts[{length, breaks, seed}];
    if (text.isNull())
        text = linedText(length, kLineLength, lineBreak(breaks), seed);
    return text;
}

// Where the caret stands: inside a line halfway down the text, or at its very end.
enum class Caret { Middle, End };
const char* tag(Caret caret) { return caret == Caret::Middle ? "middle" : "end"; }

// The caret's place in the document (where each break, CR LF or not, is one character), and the same
// place in the text as a string.
struct Place {
    int position;
    qsizetype index;
};

Place place(const QString& text, Breaks breaks, Caret caret)
{
    const qsizetype breakLength = lineBreak(breaks).size();
    const qsizetype lines = text.size() / (kLineLength + breakLength);
    if (caret == Caret::End)
        return {int(text.size() - lines * (breakLength - 1)), text.size()};
    const qsizetype line = lines / 2;
    return {int(line * (kLineLength + 1) + 3), line * (kLineLength + breakLength) + 3};
}

// Lets the window repaint and handle whatever the last edit posted, outside the timed part.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The input box of a loaded window, shown, and beside it in the same window the bare editor: the
// floor of what any editor of this kind costs.
class EditingStage {
public:
    EditingStage() : m_window(freshWindow(kSmall)), m_box(*m_window.textBox1)
    {
        m_bare = new QPlainTextEdit(m_box.parentWidget());
        m_bare->setGeometry(m_box.geometry().translated(0, m_box.height() + 8));
        m_bare->setFont(m_box.font());
        m_bare->setFrameStyle(m_box.frameStyle());
        m_bare->setLineWrapMode(m_box.lineWrapMode());
        m_bare->setWordWrapMode(m_box.wordWrapMode());
        m_bare->setHorizontalScrollBarPolicy(m_box.horizontalScrollBarPolicy());
        m_bare->setVerticalScrollBarPolicy(m_box.verticalScrollBarPolicy());
        m_bare->setTabChangesFocus(m_box.tabChangesFocus());
        m_bare->document()->setDocumentMargin(m_box.document()->documentMargin());
        m_bare->show();
        m_bare->raise();
        m_window.activateWindow();
        m_ready = QTest::qWaitForWindowExposed(&m_window) && QTest::qWaitForWindowActive(&m_window);
        settle();
    }
    ~EditingStage()
    {
        delete m_bare;
        m_box.setText(QString());
        settle();
    }
    EditingStage(const EditingStage&) = delete;
    EditingStage& operator=(const EditingStage&) = delete;

    bool ready() const { return m_ready; }
    sigil::MultiLineTextBox& box() { return m_box; }
    QPlainTextEdit& bare() { return *m_bare; }

    // Gives `editor` the focus with the caret at `position`, everything repainted.
    // False when the focus did not go there.
    static bool focus(QPlainTextEdit& editor, int position)
    {
        settle();
        editor.setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(position);
        editor.setTextCursor(cursor);
        settle();
        return QApplication::focusWidget() == &editor;
    }

private:
    Form1& m_window;
    sigil::MultiLineTextBox& m_box;
    QPlainTextEdit* m_bare = nullptr;
    bool m_ready = false;
};

// One keystroke, as the user makes it: a character typed, then Backspace, to the focused widget.
void keystroke()
{
    QTest::keyClick(QApplication::focusWidget(), 'x');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
}

void paste() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier); }

// Whether a keystroke reaches each editor at `at`: in the box, the character stands in its text at
// the place's index, and Backspace gives the text back as it was; in the bare editor, the same.
bool keystrokeLands(EditingStage& stage, const QString& text, Place at)
{
    if (!EditingStage::focus(stage.box(), at.position))
        return false;
    QTest::keyClick(QApplication::focusWidget(), 'x');
    const bool typed = stage.box().text() == text.left(at.index) + u'x' + text.mid(at.index);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    if (!typed || stage.box().text() != text || !EditingStage::focus(stage.bare(), at.position))
        return false;
    QTextDocument& bare = *stage.bare().document();
    const int characters = bare.characterCount();
    QTest::keyClick(QApplication::focusWidget(), 'x');
    const bool bareTyped = bare.characterAt(at.position) == u'x' && bare.characterCount() == characters + 1;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    return bareTyped && bare.characterCount() == characters;
}

void reportRatio(benchmark::State& s, const Pair& pair)
{
    pair.report(s);
    s.counters["box/bare"] = s.counters["a"] / s.counters["b"];
}

} // namespace

void registerInputBenchmarks()
{
    using benchmark::State;

    // One keystroke (a character typed, then Backspace) into 1 KiB and 1 MiB of short lines, the
    // caret inside a line halfway down, or at the end.
    for (const qsizetype size : {kKiB, kMiB}) {
        for (const Breaks breaks : kBreaks) {
            for (const Caret caret : {Caret::Middle, Caret::End}) {
                const std::string name =
                    std::string("input/keystroke/") + tag(breaks) + "/" + tag(caret) + "/" + sizeName(size);
                const Target target{std::string("keystroke, ") + title(breaks) + ", " + tag(caret) + ", "
                                        + (size == kKiB ? "1 KiB" : "1 MiB"),
                                    "box", "bare", 1.5};
                addBenchmark(name, size == kMiB ? 30 : 300, target, [size, breaks, caret](State& s) {
                    EditingStage stage;
                    const QString& text = linedInput(size, breaks);
                    const Place at = place(text, breaks, caret);
                    stage.box().setText(text);
                    stage.bare().setPlainText(text);
                    const int characters = stage.bare().document()->characterCount();
                    if (!stage.ready() || stage.box().document()->characterCount() != characters
                        || at.position >= characters)
                        s.SkipWithError("the editors do not hold the text as expected");
                    else if (!keystrokeLands(stage, text, at))
                        s.SkipWithError("a keystroke does not reach the focused editor at the caret");
                    Pair pair;
                    for (auto _ : s)
                        pair.run([&] { EditingStage::focus(stage.box(), at.position); }, keystroke,
                                 [&] { EditingStage::focus(stage.bare(), at.position); }, keystroke);
                    if (stage.box().text() != text)
                        s.SkipWithError("the keystrokes left the box's text changed");
                    reportRatio(s, pair);
                });
            }
        }
    }

    // Setting 1 MiB of short lines into the empty box, against setPlainText of the same text.
    for (const Breaks breaks : kBreaks) {
        const Target target{std::string("set 1 MiB, ") + title(breaks), "box", "bare", 2.0};
        addBenchmark(std::string("input/set/") + tag(breaks) + "/1MiB", 8, target, [breaks](State& s) {
            EditingStage stage;
            const QString& text = linedInput(kMiB, breaks);
            if (!stage.ready())
                s.SkipWithError("the window is not shown");
            Pair pair;
            for (auto _ : s)
                pair.run(
                    [&] {
                        stage.box().setText(QString());
                        settle();
                    },
                    [&] { stage.box().setText(text); },
                    [&] {
                        stage.bare().setPlainText(QString());
                        settle();
                    },
                    [&] { stage.bare().setPlainText(text); });
            if (stage.box().text() != text)
                s.SkipWithError("the box does not hold the text set");
            reportRatio(s, pair);
        });
    }

    // Pasting 256 KiB from the clipboard (Ctrl+V) into a box holding 1 MiB, the caret inside a line
    // halfway down; the pasted text has the same kind of lines.
    for (const Breaks breaks : kBreaks) {
        const Target target{std::string("paste 256 KiB into 1 MiB, ") + title(breaks), "box", "bare", 2.0};
        addBenchmark(std::string("input/paste/") + tag(breaks) + "/1MiB", 8, target, [breaks](State& s) {
            EditingStage stage;
            const QString& text = linedInput(kMiB, breaks);
            const QString& pasted = linedInput(kPasted, breaks, 11);
            const Place at = place(text, breaks, Caret::Middle);
            QGuiApplication::clipboard()->setText(pasted);
            if (!stage.ready() || QGuiApplication::clipboard()->text() != pasted)
                s.SkipWithError("the window is not shown, or the clipboard does not hold the text");
            const auto holding = [&](QPlainTextEdit& editor, const std::function<void()>& set) {
                return [&editor, set, at, &s] {
                    set();
                    if (!EditingStage::focus(editor, at.position))
                        s.SkipWithError("the focus does not go to the editor");
                };
            };
            Pair pair;
            for (auto _ : s)
                pair.run(holding(stage.box(), [&] { stage.box().setText(text); }), paste,
                         holding(stage.bare(), [&] { stage.bare().setPlainText(text); }), paste);
            if (stage.box().text() != text.left(at.index) + pasted + text.mid(at.index))
                s.SkipWithError("the box does not hold the pasted text at the caret");
            if (stage.bare().document()->characterCount() != stage.box().document()->characterCount())
                s.SkipWithError("the bare editor does not hold as much as the box");
            reportRatio(s, pair);
        });
    }

    // How each side's keystroke grows from 1 KiB to 1 MiB: the bare editor's growth is the yardstick.
    addNote([] {
        std::string note = "Input box keystroke (a character typed, then Backspace), from 1 KiB to 1 MiB of text:";
        for (const Breaks breaks : kBreaks) {
            for (const Caret caret : {Caret::Middle, Caret::End}) {
                const std::string name = std::string("input/keystroke/") + tag(breaks) + "/" + tag(caret) + "/";
                const Figures small = outcome(name + sizeName(kKiB)).figures;
                const Figures large = outcome(name + sizeName(kMiB)).figures;
                const auto growth = [](double from, double to) {
                    char text[32] = "-";
                    if (!std::isnan(to / from))
                        std::snprintf(text, sizeof text, "x%.1f", to / from);
                    return std::string(text);
                };
                char line[200];
                std::snprintf(line, sizeof line,
                              "\n  %-7s lines, caret at the %-6s  box %s -> %s (%s), bare %s -> %s (%s)", title(breaks),
                              tag(caret), duration(small.a).c_str(), duration(large.a).c_str(),
                              growth(small.a, large.a).c_str(), duration(small.b).c_str(), duration(large.b).c_str(),
                              growth(small.b, large.b).c_str());
                note += line;
            }
        }
        return note;
    });
}

} // namespace sigil::bench
