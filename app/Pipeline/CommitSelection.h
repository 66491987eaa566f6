#pragma once

#include <QObject>
#include <QSet>
#include <QString>

/// The files the next commit takes: the boxes of the tree's rows, the sidebar's All and None
/// buttons and the commit dialog all read and change this one set. A part of
/// RepositoryViewModel, which says what "all" is (every change git status reports).
class CommitSelection : public QObject {
    Q_OBJECT
public:
    explicit CommitSelection(QObject *parent = nullptr);

    QSet<QString> files() const { return m_files; }

    /// Adds or removes one file.
    void toggle(const QString &url);
    /// Puts one file in or out.
    void setSelected(const QString &url, bool selected);
    /// Replaces the whole set (emits even when it is the same).
    void set(QSet<QString> files);

Q_SIGNALS:
    void changed();

private:
    QSet<QString> m_files;
};
