#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>

/// The part every accessible interface of a view's item shares (a line of a diff, a cell of a
/// tree): no object and no children of its own; its window and its parent are its view's.
class AccessibleLeaf : public QAccessibleInterface {
public:
    explicit AccessibleLeaf(QWidget *view) : m_owner(view) {}

    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_owner.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}

private:
    QPointer<QWidget> m_owner;
};
