/*
 * Stores a path as a shared folder and a name, and joins them only on request. setUrl() splits at
 * the last slash; hasUrl() and holds() compare the parts in place.
 */
#include "FileItem.h"

FileItem::FileItem(const QString &url, bool isDirectory, bool isModified, std::optional<FileStatus> fileStatus,
                   HiddenFromStatus hidden, std::optional<QList<FileItem>> children)
    : isDirectory(isDirectory), isModified(isModified), fileStatus(fileStatus), hiddenFromStatus(hidden),
      children(std::move(children))
{
    setUrl(url);
}

QString FileItem::url() const
{
    if (!m_folder)
        return m_name;
    const QString &folder = m_folder->path;
    QString url;
    // Sized exactly: the path is often kept (a selection, a list of changes).
    url.reserve(folder.size() + 1 + m_name.size());
    url.append(folder).append(QLatin1Char('/')).append(m_name);
    return url;
}

void FileItem::setUrl(const QString &url)
{
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        m_folder.reset();
        m_name = url;
        return;
    }
    const QStringView folder = QStringView(url).first(slash);
    // An unchanged folder stays shared. Another path gets a new ItemFolder, since siblings may
    // still point to the old one.
    if (!m_folder || m_folder->path != folder)
        m_folder = ItemFolderRef(new ItemFolder(folder.toString()));
    m_name = url.sliced(slash + 1);
}

bool FileItem::hasUrl(QStringView path) const
{
    if (!m_folder)
        return path == m_name;
    const QString &folder = m_folder->path;
    // The length test comes first and keeps at() in range: "/src" and "a.txt" need 4 + 1 + 5 = 10
    // characters.
    return path.size() == folder.size() + 1 + m_name.size() && path.endsWith(m_name)
           && path.at(folder.size()) == QLatin1Char('/') && path.startsWith(folder);
}

bool FileItem::holds(QStringView path) const
{
    const qsizetype own = m_folder ? m_folder->path.size() + 1 + m_name.size() : m_name.size();
    // For "/src", `own` is 4: "/src/a.txt" has its slash there and is held, "/srcs/a.txt" is not,
    // nor is "/src" itself.
    return path.size() > own && path.at(own) == QLatin1Char('/') && hasUrl(path.first(own));
}
