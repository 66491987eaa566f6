#include "SubmoduleGitDirs.h"

#include "FileStamp.h"
#include "GitRunner.h"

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
// An index of a million files is about a hundred megabytes.
constexpr qint64 kMaxIndexBytes = 512LL * 1024 * 1024;

quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

quint16 be16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] << 8 | u[1]);
}

// What an index's own bytes tell of its gitlinks.
struct IndexGitlinks {
    QStringList links;
    /// False when the index leaves entries elsewhere: a split index keeps most of them in its
    /// shared index, a sparse one folds whole folders into one entry.
    bool complete = true;
};

// The entries of an index read with hashes of `hashBytes`, then its extensions; nullopt when
// they do not fit it.
std::optional<IndexGitlinks> gitlinksWith(const QByteArray &index, quint32 version, quint32 count, int hashBytes)
{
    constexpr quint32 kGitlink = 0160000;
    constexpr quint32 kTypeMask = 0170000;
    constexpr quint16 kExtended = 0x4000;
    constexpr quint16 kNameMask = 0x0fff;
    const qsizetype size = index.size();
    const char *data = index.constData();
    // ctime, mtime, dev, ino, mode, uid, gid, size: ten 32-bit fields, then the hash and flags.
    const qsizetype fixed = 40 + hashBytes + 2;
    QStringList found;
    // An index lists every file of the repository, a million of them in a large one, and few or
    // none are gitlinks: names are read in place, and only a gitlink's is copied out. Version 4
    // builds each name from the one before, in one buffer that keeps its room.
    QByteArray built;
    qsizetype at = 12;
    for (quint32 i = 0; i < count; ++i) {
        if (at + fixed > size)
            return std::nullopt;
        const quint32 mode = be32(data + at + 24);
        const quint16 flags = be16(data + at + 40 + hashBytes);
        qsizetype name = at + fixed;
        if (flags & kExtended) {
            if (version < 3)
                return std::nullopt;
            name += 2;
        }
        QByteArrayView path;
        if (version == 4) {
            // The name drops this many bytes of the previous one and adds what follows.
            qint64 strip = 0;
            unsigned char c = 0;
            int shifts = 0;
            do {
                if (name >= size || ++shifts > 9)
                    return std::nullopt;
                c = static_cast<unsigned char>(data[name++]);
                strip = shifts == 1 ? (c & 127) : ((strip + 1) << 7) + (c & 127);
            } while (c & 128);
            const qsizetype end = index.indexOf('\0', name);
            if (end < 0 || strip > built.size())
                return std::nullopt;
            built.truncate(built.size() - strip);
            built.append(data + name, end - name);
            path = built;
            at = end + 1;
        } else {
            const qsizetype end = index.indexOf('\0', name);
            if (end < 0)
                return std::nullopt;
            path = QByteArrayView(data + name, end - name);
            // Padded with one to eight NULs to a multiple of eight bytes from the entry's start.
            at += ((name - at) + path.size() + 8) & ~qsizetype(7);
        }
        if ((flags & kNameMask) != kNameMask && path.size() != (flags & kNameMask))
            return std::nullopt;
        if ((mode & kTypeMask) == kGitlink) {
            const QString decoded = FileName::decode(path.toByteArray());
            if (found.isEmpty() || found.constLast() != decoded)
                found.append(decoded);
        }
    }
    // Extensions: a four-byte signature and a 32-bit length each, up to the closing hash.
    bool complete = true;
    while (at + 8 <= size - hashBytes) {
        const QByteArrayView signature(data + at, 4);
        const qsizetype length = be32(data + at + 4);
        if (length > size - hashBytes - at - 8)
            return std::nullopt;
        if (signature == "link" || signature == "sdir")
            complete = false;
        at += 8 + length;
    }
    if (at != size - hashBytes)
        return std::nullopt;
    return IndexGitlinks{found, complete};
}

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
QStringList gitlinksOfIndex(const QString &path, const QString &gitDir, const QString &workTree)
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
    const FileAccess::ReadResult read = FileAccess::readRegularFileWithin(path, gitDir, kMaxIndexBytes);
    if (!read.ok())
        return {};
    QStringList links;
    if (const std::optional<QStringList> own = SubmoduleGitDirs::gitlinks(read.bytes)) {
        links = *own;
    } else {
        GitRunner::Options options;
        // The git folder is named, so the run needs nothing of the repository's own rules.
        options.noRepository = true;
        options.background = true;
        const GitResult listed = GitRunner::run(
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

void throughIndex(const QString &realRoot, const QString &gitDir, int depth, QStringList &found)
{
    if (depth > kMaxDepth)
        return;
    for (const QString &link : gitlinksOfIndex(gitDir + QStringLiteral("/index"), gitDir, realRoot)) {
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
        throughIndex(workTree, subGitDir, depth + 1, found);
    }
}

} // namespace

std::optional<QStringList> SubmoduleGitDirs::gitlinks(const QByteArray &index)
{
    if (index.size() < 12 || !index.startsWith("DIRC"))
        return std::nullopt;
    const quint32 version = be32(index.constData() + 4);
    const quint32 count = be32(index.constData() + 8);
    if (version < 2 || version > 4)
        return std::nullopt;
    // Which hash the repository uses is in its configuration; the entries tell it just as well.
    for (const int hashBytes : {20, 32}) {
        if (std::optional<IndexGitlinks> found = gitlinksWith(index, version, count, hashBytes))
            return found->complete ? std::optional<QStringList>(found->links) : std::nullopt;
    }
    return std::nullopt;
}

QStringList SubmoduleGitDirs::find(const GitDirectories &dirs)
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
        throughIndex(dirs.workTree, dirs.own, 0, found);
    return found;
}
