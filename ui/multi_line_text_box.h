#pragma once

#include "text/exact_text.h"
#include "ui/box_events.h"

#include <QPlainTextEdit>

namespace sigil {

// Multi-line text box. Its text is exactly what was set, typed, pasted or dropped, character for
// character, after any sequence of edits: the document's own conversions (no-break spaces read back
// as spaces, U+2028 and U+2029 as line breaks) never reach it. Which line breaks it keeps as they
// came is told in text/exact_text.h, how it keeps them over its document in multi_line_text_box.cpp.
// Tab moves the focus. The change notification fires synchronously, once, only when the text really
// changes. The whole control takes drops: the text area, its frame and its scroll bars.
class MultiLineTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineTextBox(QWidget* parent = nullptr);
    QString text() const { return m_exact.text(); }
    void setText(const QString& text);
    BoxEvents* events() { return &m_events; }

signals:
    void TextChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void onContentsChange(int position, int removed, int added);
    void onEdited();
    // Inserts at the caret, in one step of the undo history.
    void insertAtCaret(const QString& text);
    ExactText m_exact;
    // Whether the text changed since the last change notification.
    bool m_changed = false;
    bool m_settingText = false;
    BoxEvents m_events{this};
};

} // namespace sigil
