#include "SubmoduleGitDirs.h"

#include "FileStamp.h"
#include "GitRunner.h"
#include "IndexFile.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>
#include <Platform/GitPointerFile.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace {

// Far beyond any real repository, small enough that a crafted one cannot make a run crawl.
constexpr int kMaxDepth = 32;
constexpr int kMaxSubmodules = 1000;
// Every submodule git folder below `modules` (a name may hold slashes; a submodule's own
// submodules sit in its own "modules").
void underModules(const QString &modules, int depth, QStringList &found)
{
    if (depth > kMaxDepth)
        return;
    const QStringList entries = QDir(modules).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : entries) {
        if (found.size() >= kMaxSubmodules)
            return;
        const QString folder = modules + QLatin1Char('/') + name;
        if (QFileInfo(folder + QStringLiteral("/HEAD")).isFile() && QFileInfo(folder + QStringLiteral("/config")).isFile()) {
            found << folder;
            underModules(folder + QStringLiteral("/modules"), depth + 1, found);
        } else {
            underModules(folder, depth + 1, found);
        }
    }
}

// The gitlinks of `git ls-files -s -z` output ("<mode> <object> <stage>\t<path>\0"), each once.
QStringList gitlinksListed(const QByteArray &listing)
{
    QStringList links;
    for (const QByteArray &entry : listing.split('\0')) {
        const qsizetype tab = entry.indexOf('\t');
        if (!entry.startsWith("160000 ") || tab < 0)
            continue;
        const QString path = FileName::decode(entry.mid(tab + 1));
        if (links.isEmpty() || links.constLast() != path)
            links.append(path);
    }
    return links;
}

// The gitlinks of the index at `path` (of the git folder `gitDir`, checked out at `workTree`),
// kept while the file is unchanged: every run of git looks, and an index is rewritten far less
// often than git runs. Read from its bytes where they hold every entry; otherwise git lists
// them, which reads the index and nothing else: no filter, hook or monitor runs (the shared
// index of a split one is named by the index's bytes, so a new one is a new index too).
QStringList gitlinksOfIndex(const GitRunner &runner, const QString &path, const QString &gitDir, const QString &workTree)
{
    static QMutex mutex;
    static QHash<QString, std::pair<FileStamp, QStringList>> kept;
    const FileStamp stamp = stampOf(path);
    if (!stamp.isRegular())
        return {};
    {
        QMutexLocker lock(&mutex);
        const auto it = kept.constFind(path);
        if (it != kept.constEnd() && it->first == stamp)
            return it->second;
    }
    QStringList links;
    if (const std::optional<QStringList> own = SubmoduleGitDirs::gitlinks(path)) {
        links = *own;
    } else {
        GitRunner::Options options;
        // The git folder is named, so the run needs nothing of the repository's own rules.
        options.noRepository = true;
        options.background = true;
        const GitResult listed = runner.run(
            workTree, {QStringLiteral("--git-dir=") + gitDir, QStringLiteral("ls-files"), QStringLiteral("-s"),
                       QStringLiteral("-z")},
            options);
        // A listing that failed is not kept: the next run asks again.
        if (!listed.ok())
            return {};
        links = gitlinksListed(listed.out);
    }
    QMutexLocker lock(&mutex);
    // A handful of working trees at a time; a long session opening many must not grow it forever.
    if (kept.size() > 64)
        kept.clear();
    kept.insert(path, {stamp, links});
    return links;
}

// The git folder of the submodule checked out at `workTree` (a real folder inside `realRoot`),
// or empty: "<workTree>/.git" as a real folder, or a "gitdir:" file read only as a regular file
// inside `realRoot`.
QString gitDirOf(const QString &workTree, const QString &realRoot)
{
    const QString dotGit = workTree + QStringLiteral("/.git");
    struct stat info {};
    if (::lstat(FileName::encode(dotGit).constData(), &info) != 0)
        return {};
    // Git follows a link at ".git" wherever it leads: to a git folder elsewhere, or to a
    // "gitdir:" file (read as a regular file only, wherever it is).
    const bool link = S_ISLNK(info.st_mode);
    if (link && ::stat(FileName::encode(dotGit).constData(), &info) != 0)
        return {};
    QString gitDir;
    if (S_ISDIR(info.st_mode)) {
        gitDir = dotGit;
    } else if (S_ISREG(info.st_mode)) {
        // Read as git reads it, and (not through a link) only inside the repository.
        if (!link && !FileAccess::readRegularFileWithin(dotGit, realRoot, GitPointerFile::kMaxDotGitBytes).ok())
            return {};
        gitDir = GitPointerFile::gitDirOf(dotGit).value_or(QString());
    } else {
        return {};
    }
    gitDir = QFileInfo(gitDir).canonicalFilePath();
    if (gitDir.isEmpty() || !QFileInfo(gitDir + QStringLiteral("/config")).isFile())
        return {};
    return gitDir;
}

void throughIndex(const GitRunner &runner, const QString &realRoot, const QString &gitDir, int depth,
                  QStringList &found)
{
    if (depth > kMaxDepth)
        return;
    for (const QString &link : gitlinksOfIndex(runner, gitDir + QStringLiteral("/index"), gitDir, realRoot)) {
        if (found.size() >= kMaxSubmodules)
            return;
        // Git never follows a link on a submodule's path: the folder must be where its name says.
        const QString workTree = QDir::cleanPath(realRoot + QLatin1Char('/') + link);
        if (link.startsWith(QLatin1Char('/')) || QFileInfo(workTree).canonicalFilePath() != workTree
            || !workTree.startsWith(realRoot + QLatin1Char('/')))
            continue;
        const QString subGitDir = gitDirOf(workTree, realRoot);
        if (subGitDir.isEmpty() || found.contains(subGitDir))
            continue;
        found << subGitDir;
        throughIndex(runner, workTree, subGitDir, depth + 1, found);
    }
}

} // namespace

std::optional<QStringList> SubmoduleGitDirs::gitlinks(const QString &indexPath)
{
    // The one reader of the index, the one that also tells what hides from status: git reads
    // the same entries in the same order (every run loads the index without threads), so the
    // submodules asked about are those git will meet. Its checksum is git's to check, as git
    // refuses an index whose bytes do not match before it enters any submodule.
    constexpr quint32 kTypeMask = 0170000;
    constexpr quint32 kGitlink = 0160000;
    QStringList found;
    const std::optional<IndexFile::Read> read = IndexFile::forEach(
        indexPath,
        [&found](const IndexFile::Entry &entry) {
            if ((entry.mode & kTypeMask) != kGitlink)
                return;
            const QString path = FileName::decode(QByteArray(entry.path.data(), qsizetype(entry.path.size())));
            if (found.isEmpty() || found.constLast() != path)
                found.append(path);
        },
        nullptr, IndexFile::Checksum::unchecked);
    if (!read || !read->stamp.exists)
        return std::nullopt;
    return found;
}

QStringList SubmoduleGitDirs::find(const GitDirectories &dirs, const GitRunner &runner)
{
    QStringList found;
    if (dirs.common.isEmpty())
        return found;
    underModules(dirs.common + QStringLiteral("/modules"), 0, found);
    for (QString &folder : found) {
        if (const QString real = QFileInfo(folder).canonicalFilePath(); !real.isEmpty())
            folder = real;
    }
    if (!dirs.workTree.isEmpty() && !dirs.own.isEmpty())
        throughIndex(runner, dirs.workTree, dirs.own, 0, found);
    return found;
}
