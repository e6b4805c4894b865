#pragma once

// The few places where Qt's widgets behave otherwise than the window expects of its controls,
// each adapted in one small class used by Form1 under the control's own name.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <QHash>
#include <QMargins>

#include <QMetaMethod>

#include "ui/exact_text.h"

#include <initializer_list>
#include <optional>
#include <vector>

class QCollator;
class QMimeData;

namespace sigil {

// Text for the clipboard or a drag: the plain text other programs read, and beside it the text
// exactly as this program holds it.
QMimeData* textMimeData(const QString& text);
// Whether the data holds a plain text (a bare list of URLs is no text here).
bool holdsText(const QMimeData* data);
// The exact text that this program put in the data, if it did.
std::optional<QString> exactTextOf(const QMimeData* data);

// Events a box reports to its window: a mouse press (which starts a drag of the box's text), and a
// drag entering or dropping on it when it accepts drops. Text boxes and the name box share them.
class BoxEvents : public QObject {
    Q_OBJECT
public:
    // `box` is the control: a press drags its text and gives it the focus.
    explicit BoxEvents(QWidget* box) : m_box(box) {}
    bool startsDrags() const { return isSignalConnected(QMetaMethod::fromSignal(&BoxEvents::MouseDown)); }
    bool takesDrops() const { return isSignalConnected(QMetaMethod::fromSignal(&BoxEvents::DragDrop)); }
    // The widgets the mouse over the box really reaches (the box itself, or a scroll area's viewport):
    // their mouse events are handled here, before the toolkit's own editing by mouse sees them.
    void setMouseSites(std::initializer_list<QWidget*> sites);
    // The widgets a drag over the box really reaches (the box itself, a scroll area's viewport, frame and
    // bars, a combo box's line edit): their drag events are handled here. They accept drops once the
    // window listens for DragDrop, and only then: Qt delivers no drag event at all to a widget that
    // does not accept drops.
    void setDropSites(std::initializer_list<QWidget*> sites);
    // The answer of the last DragEnter, which holds while the drag stays over the box.
    bool dropAllowed = false;

signals:
    void MouseDown(QMouseEvent* event);
    void DragEnter(QDragEnterEvent* event);
    void DragDrop(QDropEvent* event);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_box;
    std::vector<QWidget*> m_mouseSites;
    std::vector<QWidget*> m_dropSites;
};

// Single-line text box. Its change notification fires synchronously, once, and only when the text
// really changes, whether typed or set by the program.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);
    void setText(const QString& text);
    BoxEvents* events() { return &m_events; }

signals:
    void TextChanged();

private:
    void noteText();
    QString m_text;
    BoxEvents m_events{this};
};

// Multi-line text box. Its text is exactly what was set, typed, pasted or dropped, character for
// character, after any sequence of edits: the document's own conversions (no-break spaces read back
// as spaces, U+2028 and U+2029 as line breaks) never reach it. How line breaks are kept is told in
// controls.cpp. Tab moves the focus. The change notification fires synchronously, once, only when
// the text really changes. The whole control takes drops: the text area, its frame and its scroll
// bars.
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

// The name box: an editable combo box whose list is kept sorted the way a sorted list box keeps
// it (case-insensitive, in the user's locale), with no completer and no insertion on Enter.
// It reports the four notifications the window listens to, and only when the user or the program
// changed the text or chose from the list: the toolkit's own reselection when editing finishes on
// a text that equals an entry (Return, or the focus leaving the box) is no choice of the user's.
class NameBox : public QComboBox {
    Q_OBJECT
public:
    explicit NameBox(QWidget* parent = nullptr);
    ~NameBox() override;

    QString text() const { return currentText(); }
    void setText(const QString& text);

    // Adds one entry at its sorted place, after any equal entries.
    void addSorted(const QString& name);
    // Replaces the whole list in one go, sorted.
    void setSortedItems(QStringList names);
    // Whether an entry equals `name` exactly (case-sensitive).
    bool holdsExact(const QString& name) const { return m_counts.value(name) > 0; }
    BoxEvents* events() { return &m_events; }

signals:
    void TextChanged();
    void SelectedValueChanged();
    void SelectedIndexChanged();
    void SelectionChangeCommitted();

private:
    QCollator& collator() const;
    void emitChosen(void (NameBox::*notification)());
    QString m_lastText;
    // Set while the line edit finishes editing (Return, or the focus leaving it).
    int m_finishing = 0;
    QHash<QString, int> m_counts;
    mutable QCollator* m_collator = nullptr;
    BoxEvents m_events{this};
};

// A list box with a fixed row height.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);
    void setItemHeight(int height);
    // The selected item's row, or -1 when nothing is selected.
    int selectedIndex() const;
    // Removes the first item, counted from the top, whose text equals `text`.
    void removeFirst(const QString& text);
    QStringList texts() const;
};

// A label whose text wraps inside its fixed box.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
};

// A button that draws its picture centred and its text centred over it, in the text colour of its
// palette; it has no frame or background of its own.
class PictureButton : public QPushButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// A screen: a panel that paints no background of its own, and that can be docked to fill its
// parent (following it on every resize), as the window's screens are when shown.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);
    void dockFill();
    bool isDockedFill() const { return m_docked; }
    // Paint the given background instead of none (the recipe editor hides what lies behind it).
    void setBackdrop(const QPixmap& tile, QWidget* origin);
    // Keeps the child's distances to all four edges as they are now, whatever size the panel takes.
    void anchorAllSides(QWidget* child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Anchor {
        QWidget* child;
        QMargins margins;
    };
    std::vector<Anchor> m_anchored;
    bool m_docked = false;
    QPixmap m_tile;
    QWidget* m_origin = nullptr;
};

} // namespace sigil
