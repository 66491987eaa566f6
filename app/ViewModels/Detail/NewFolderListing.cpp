#include "NewFolderListing.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

NewFolderListing::NewFolderListing(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder)) {}

QStringList NewFolderListing::filesIn(const QString &folder, int cap, bool *cut)
{
    *cut = false;
    QStringList files;
    // Hidden names too: git lists them as new like any other. No link is followed, so a link
    // to a folder elsewhere adds itself only, as git shows it.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.fileName() == QLatin1String(".git"))
            continue;
        if (info.isDir() && !info.isSymLink())
            continue;
        // A repository of its own inside the folder is one entry for git too.
        if (it.filePath().contains(QLatin1String("/.git/")))
            continue;
        if (files.size() == cap) {
            *cut = true;
            break;
        }
        files << it.filePath();
    }
    std::sort(files.begin(), files.end());
    return files;
}

void NewFolderListing::load()
{
    m_loading = true;
    struct Listed {
        QStringList files;
        bool cut = false;
    };
    m_task.run([folder = m_folder] {
            Listed listed;
            listed.files = filesIn(folder, kCap, &listed.cut);
            return listed;
        },
        [this](const Listed &listed) {
            m_files = listed.files;
            m_cut = listed.cut;
            m_loading = false;
            Q_EMIT loaded();
        });
}

#include "moc_NewFolderListing.cpp"
