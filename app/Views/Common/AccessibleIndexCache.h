#pragma once

#include <QAccessible>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>

#include <functional>
#include <utility>

/// The accessible interfaces of an item view's rows or cells, made when a reader asks for one and
/// kept while its index lives: a view may hold thousands of rows, of which a reader visits a few.
/// Owned by the view's own interface; main thread only.
class AccessibleIndexCache {
public:
    AccessibleIndexCache() = default;
    ~AccessibleIndexCache()
    {
        for (const auto &[index, id] : std::as_const(m_made))
            QAccessible::deleteAccessibleInterface(id);
    }
    AccessibleIndexCache(const AccessibleIndexCache &) = delete;
    AccessibleIndexCache &operator=(const AccessibleIndexCache &) = delete;

    /// The interface kept for `index`, or the one `make` makes now; those of rows that are gone
    /// are let go on the way.
    QAccessibleInterface *of(const QModelIndex &index, const std::function<QAccessibleInterface *()> &make)
    {
        for (auto it = m_made.begin(); it != m_made.end();) {
            if (!it->first.isValid()) {
                QAccessible::deleteAccessibleInterface(it->second);
                it = m_made.erase(it);
                continue;
            }
            if (it->first == index)
                return QAccessible::accessibleInterface(it->second);
            ++it;
        }
        QAccessibleInterface *made = make();
        m_made.append({QPersistentModelIndex(index), QAccessible::registerAccessibleInterface(made)});
        return made;
    }

    /// The index `child` was made for; invalid when it was not made here or its row is gone.
    QModelIndex indexOf(const QAccessibleInterface *child) const
    {
        for (const auto &[index, id] : std::as_const(m_made))
            if (QAccessible::accessibleInterface(id) == child && index.isValid())
                return index;
        return {};
    }

private:
    QList<std::pair<QPersistentModelIndex, QAccessible::Id>> m_made;
};
