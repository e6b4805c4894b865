#pragma once

#include <QListWidget>

namespace sigil {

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

} // namespace sigil
