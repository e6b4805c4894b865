/*
 * Shows a single-selection list whose row height comes from a delegate that can be swapped at run
 * time.
 */
#include "ui/list_box.h"

#include <QStyledItemDelegate>

namespace sigil {

namespace {

// Every row of a list box has the same fixed height.
class FixedRowHeight : public QStyledItemDelegate {
public:
    FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

} // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view may measure one row and reuse its size, which holds because the delegate gives each
    // row the same height.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ListBox::setItemHeight(int height)
{
    QAbstractItemDelegate* old = itemDelegate();
    setItemDelegate(new FixedRowHeight(height, this));
    // The view doesn't own its delegate, so replaced ones would pile up until the box dies; one
    // parented elsewhere is left alone.
    if (old && old->parent() == this)
        delete old;
}

int ListBox::selectedIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void ListBox::removeFirst(const QString& text)
{
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() == text) {
            // takeItem() hands ownership to the caller, hence the delete.
            delete takeItem(i);
            return;
        }
    }
}

QStringList ListBox::texts() const
{
    QStringList all;
    all.reserve(count());
    for (int i = 0; i < count(); ++i)
        all.append(item(i)->text());
    return all;
}

} // namespace sigil
