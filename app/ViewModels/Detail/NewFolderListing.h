#pragma once

#include <Platform/Background.h>

#include <QObject>
#include <QString>
#include <QStringList>

/// The files inside a folder that git lists whole as new, for the page that stands in for it:
/// each is a way to that file's own diff. Listed on a worker, names only (no file is opened),
/// links left where they are (never followed), a git directory never entered, at most kCap.
/// Main thread.
class NewFolderListing : public QObject {
    Q_OBJECT
public:
    static constexpr int kCap = 2000;

    explicit NewFolderListing(QString folder, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    /// Starts listing again; loaded() follows.
    void load();
    bool isLoading() const { return m_loading; }
    /// Absolute paths in path order.
    const QStringList &files() const { return m_files; }
    /// More files than kCap: files() holds the first kCap.
    bool isCut() const { return m_cut; }

    /// The listing itself, blocking: what load() runs on a worker.
    static QStringList filesIn(const QString &folder, int cap, bool *cut);

Q_SIGNALS:
    void loaded();

private:
    QString m_folder;
    QStringList m_files;
    bool m_cut = false;
    bool m_loading = false;
    Background::Task m_task{this};
};
