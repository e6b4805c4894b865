#pragma once

#include "ui/box_events.h"

#include <QComboBox>
#include <QHash>

#include <array>
#include <cstdint>
#include <optional>

class QCollator;

namespace sigil {

class NameList;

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
    // The collator's order of names made of printable ASCII alone, where it is one of letter after
    // letter, each character with a weight of its own (its rank here, 0 for none; case aside, equal
    // ranks): the order of English, German and most other locales.
    struct AsciiOrder {
        bool letterByLetter = false;
        std::array<uint8_t, 128> rank{};
    };
    QCollator& collator() const;
    const AsciiOrder& asciiOrder() const;
    void emitChosen(void (NameBox::*notification)());
    QString m_lastText;
    // Set while the line edit finishes editing (Return, or the focus leaving it).
    int m_finishing = 0;
    QHash<QString, int> m_counts;
    NameList* m_list;
    mutable QCollator* m_collator = nullptr;
    mutable std::optional<AsciiOrder> m_asciiOrder;
    BoxEvents m_events{this};
};

} // namespace sigil
