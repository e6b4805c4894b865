#include "ui/name_list.h"

namespace sigil {

int NameList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_names.size()); }

QVariant NameList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_names.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_names[index.row()];
    return {};
}

bool NameList::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_names.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_names[index.row()] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags NameList::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
           | Qt::ItemNeverHasChildren;
}

bool NameList::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > m_names.size() || count < 1)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    m_names.insert(row, count, QString());
    endInsertRows();
    return true;
}

bool NameList::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_names.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_names.remove(row, count);
    endRemoveRows();
    return true;
}

void NameList::insert(int row, const QString& name)
{
    beginInsertRows({}, row, row);
    m_names.insert(row, name);
    endInsertRows();
}

void NameList::replace(QStringList names)
{
    if (!m_names.isEmpty()) {
        beginRemoveRows({}, 0, int(m_names.size()) - 1);
        m_names.clear();
        endRemoveRows();
    }
    if (names.isEmpty())
        return;
    beginInsertRows({}, 0, int(names.size()) - 1);
    m_names = std::move(names);
    endInsertRows();
}

} // namespace sigil
