#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>

/// Paths for git's --pathspec-from-file, so any number of them fits one git run. They are held
/// in memory with no name in any folder (a memfd git reads through /proc), so a crash while git
/// runs leaves nothing behind; only where that is not offered do they go to a temporary file.
/// Live as long as the git run that reads them.
class PathspecFile {
public:
    explicit PathspecFile(const QStringList &paths);
    ~PathspecFile();
    PathspecFile(const PathspecFile &) = delete;
    PathspecFile &operator=(const PathspecFile &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return QStringLiteral("The list of paths could not be written: ") + m_error; }
    /// "--pathspec-from-file=<where>", "--pathspec-file-nul".
    QStringList args() const;

private:
    int m_memory = -1;
    std::unique_ptr<QTemporaryFile> m_file;
    QString m_where;
    QString m_error;
    bool m_ok = false;
};
