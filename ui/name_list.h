#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace sigil {

// The entries of the name box's list, one text each, kept in one list of names: the names of a
// hundred thousand records cost a text each, where an item model of the toolkit's own makes an
// item with its own table of values for every entry. The entries read as their text in every role
// a text is asked for in, and behave as the toolkit's own items (selectable, enabled, editable).
class NameList : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    const QString& text(int row) const { return m_names[row]; }
    // Puts `name` in at `row`, as one inserted row.
    void insert(int row, const QString& name);
    // Replaces every entry: the old ones are removed, and the new ones inserted, each in one step.
    void replace(QStringList names);

private:
    QStringList m_names;
};

} // namespace sigil
