/*
 * Drives one Git working tree by running git commands and turning their exit codes and output
 * bytes into Qt values or a RepositoryError. open() has to succeed first, because it sets the flag
 * that requireOpen() tests; getRemoteURL() answers nullopt instead of throwing without it. The
 * command wrappers throw at most when git cannot start, so a nonzero exit comes back to the
 * operation to judge. File paths are made relative to the root before they reach git, leniently
 * for reading and strictly for changes. Files that git does not track are moved, deleted or shown
 * as a diff through the file system instead.
 */
#include "Repository.h"

#include <Services/Logger.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Decodes git's output; nullopt when it is not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion runs when it is assigned to a QString.
    // hasError() therefore has to be asked after this line, not before.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The fallback stands in only for bytes that are not valid UTF-8. Empty output is valid, so it
// comes back as an empty string and not as the fallback.
QString decodeOr(const QByteArray &bytes, const QString &fallback)
{
    return decodeUtf8(bytes).value_or(fallback);
}

// Works on the text alone: "src/a.txt" gives "a.txt", and a path ending in "/" gives an empty
// string.
QString lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Builds text for messages and logs only. Arguments are joined without quoting, so the result must
// not be run as a command.
QString commandName(const QStringList &args)
{
    return QStringLiteral("git ") + args.join(QLatin1Char(' '));
}

const QString githubHost = QStringLiteral("github.com");

} // namespace

// ---------------------------------------------------------------------------------------------
// RepositoryError

RepositoryError::RepositoryError(Kind kind, QString text)
    : m_kind(kind), m_text(std::move(text))
{
    // what() hands out a raw pointer, so the bytes have to live as long as the exception object.
    // Building them here, after m_kind and m_text are set, also keeps what() free of allocation,
    // as its noexcept needs.
    m_what = localizedDescription().toUtf8();
}

QString RepositoryError::localizedDescription() const
{
    // There is no default case, so a compiler with switch warnings on can point here when a new
    // Kind is added.
    switch (m_kind) {
    case Kind::gitError:
        return m_text;
    case Kind::notOpen:
        return QStringLiteral("The repository is not open.");
    case Kind::invalidPath:
        return QStringLiteral("The folder is not a Git repository.");
    }
    return m_text;
}

const char *RepositoryError::what() const noexcept
{
    return m_what.constData();
}

// ---------------------------------------------------------------------------------------------
// Repository

Repository::Repository(const QString &path)
    : m_path(path.endsWith(QLatin1Char('/')) && path.size() > 1 ? path.chopped(1) : path)
{
}

// Hands back the result even when git could not start, so the caller has to test started or ok().
// getRemoteURL() uses it directly because it reports failure as nullopt.
GitResult Repository::git(const QStringList &args, bool mergeChannels) const
{
    GitRunner::Options options;
    options.background = m_background;
    options.mergeChannels = mergeChannels;
    return GitRunner::run(m_path, args, options);
}

// Throws only for a git that never ran. A nonzero exit is returned as a normal result, since its
// meaning depends on the command: for ls-files --error-unmatch it means "not tracked".
GitResult Repository::gitOrThrow(const QStringList &args, bool mergeChannels) const
{
    GitResult result = git(args, mergeChannels);
    if (!result.started) {
        const QString message = GitRunner::failureMessage(commandName(args), m_path, result);
        Logger::shared().log(message, LogLevel::error, LogCategory::git);
        throw RepositoryError::gitError(message);
    }
    return result;
}

// Counterpart of gitOrThrow() for the commands that change the working tree: checkout, mv and rm.
// A nonzero exit is still returned, so callers have to check exitCode before they report success.
GitResult Repository::userActionOrThrow(const QStringList &args, bool mergeChannels) const
{
    GitRunner::Options options;
    options.background = m_background;
    options.mergeChannels = mergeChannels;
    options.userAction = true;
    GitResult result = GitRunner::run(m_path, args, options);
    if (!result.started) {
        const QString message = GitRunner::failureMessage(commandName(args), m_path, result);
        Logger::shared().log(message, LogLevel::error, LogCategory::git);
        throw RepositoryError::gitError(message);
    }
    return result;
}

// Tests only the flag set by open() and runs no git, so a folder that stops being a repository
// later is noticed by the command itself.
void Repository::requireOpen() const
{
    if (!m_isOpen)
        throw RepositoryError::notOpen();
}

void Repository::open()
{
    Logger::shared().log(QStringLiteral("Opening repository at: ") + m_path, LogLevel::info, LogCategory::git);
    // git status exits with 0 only where it finds a working tree, which makes it the test for a
    // valid folder. A git that cannot start throws gitError here, so invalidPath below means that
    // git ran and refused.
    const GitResult result = gitOrThrow({QStringLiteral("status")}, true);
    if (result.exitCode == 0) {
        m_isOpen = true;
        Logger::shared().log(QStringLiteral("Repository opened successfully"), LogLevel::info, LogCategory::git);
        return;
    }
    Logger::shared().log(QStringLiteral("Not a valid git repository: ") + m_path, LogLevel::error, LogCategory::git);
    throw RepositoryError::invalidPath();
}

QString Repository::getCurrentBranch()
{
    requireOpen();
    const GitResult result = gitOrThrow({QStringLiteral("branch"), QStringLiteral("--show-current")});
    const QString name = decodeOr(result.out, QString()).trimmed();
    // On a detached HEAD git succeeds and prints nothing, so the empty name is shown as "HEAD".
    return name.isEmpty() ? QStringLiteral("HEAD") : name;
}

QStringList Repository::getAllBranches()
{
    requireOpen();
    const GitResult result = gitOrThrow({QStringLiteral("branch"), QStringLiteral("-a")});
    const std::optional<QString> text = decodeUtf8(result.out);
    if (!text)
        return {};
    // Without the multiline option, ^ and $ match the ends of the whole string, which is enough
    // because each line is cleaned separately.
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    QStringList branches;
    for (QString line : text->split(QLatin1Char('\n'))) {
        // The padding has to go before the marker: "* main" becomes "main" and "  dev" becomes
        // "dev". Remote branches keep their prefix, as in "remotes/origin/dev".
        line.remove(edges);
        line.remove(QStringLiteral("* "));
        if (!line.isEmpty())
            branches << line;
    }
    return branches;
}

void Repository::switchToBranch(const QString &name)
{
    requireOpen();
    // "--" ends the revision list, so a name starting with "-" is never read as an option
    // and a name that matches a file never restores that file.
    const GitResult result = userActionOrThrow({QStringLiteral("checkout"), name, QStringLiteral("--")}, true);
    // The channels are merged, so git's explanation, which it writes to standard error, is found
    // in out.
    if (result.exitCode != 0)
        throw RepositoryError::gitError(QStringLiteral("Failed to switch branch: ")
                                        + decodeOr(result.out, QStringLiteral("Unknown error")));
}

void Repository::createBranch(const QString &name)
{
    requireOpen();
    // checkout -b creates the branch at the current commit and switches to it in one step. A name
    // that is already taken makes git fail, and the existing branch stays as it was.
    const GitResult result =
        userActionOrThrow({QStringLiteral("checkout"), QStringLiteral("-b"), name, QStringLiteral("--")}, true);
    if (result.exitCode != 0)
        throw RepositoryError::gitError(QStringLiteral("Failed to create branch: ")
                                        + decodeOr(result.out, QStringLiteral("Unknown error")));
}

QHash<QString, FileStatus> Repository::getStatus()
{
    requireOpen();
    // With -z, records end in a NUL byte and paths come unquoted, so spaces, quotes and line feeds
    // in a name survive. parseStatus() relies on this format.
    const QStringList args{QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")};
    const GitResult result = gitOrThrow(args);
    // An empty map means "nothing changed"; a status that failed must not look like that.
    if (result.exitCode != 0) {
        const QString message = GitRunner::failureMessage(commandName(args), m_path, result);
        Logger::shared().log(message, LogLevel::error, LogCategory::git);
        throw RepositoryError::gitError(message);
    }
    return parseStatus(result.out);
}

QHash<QString, FileStatus> Repository::parseStatus(const QByteArray &porcelainZ)
{
    QHash<QString, FileStatus> map;
    const QList<QByteArray> records = porcelainZ.split('\0');
    for (qsizetype i = 0; i < records.size(); ++i) {
        // This refers to an element of the list, not to position i, so it still names the current
        // record after i moves on below.
        const QByteArray &record = records.at(i);
        // The shortest real record has two status characters, a space and one path character. This
        // also drops the empty piece that split() leaves after the final NUL.
        if (record.size() < 4)
            continue;
        // x is the state in the index and y the state in the working tree. The record "R  new.txt"
        // followed by "old.txt" stores new.txt as renamed, and the second record is stepped over,
        // as it would otherwise be read as a status line. That step comes before the path is
        // decoded, so skipping an undecodable path keeps the records aligned.
        const char x = record.at(0), y = record.at(1);
        // A rename or copy is followed by one more record: the path it came from.
        if (x == 'R' || x == 'C' || y == 'R' || y == 'C')
            ++i;
        // One file name that is not UTF-8 must not hide every other change.
        const std::optional<QString> path = decodeUtf8(record.mid(3));
        if (!path) {
            Logger::shared().log(QStringLiteral("Skipping a status entry whose path is not UTF-8"), LogLevel::warning,
                                 LogCategory::git);
            continue;
        }
        map.insert(*path, statusForCode(QString::fromLatin1(record.left(2))));
    }
    return map;
}

FileStatus Repository::statusForCode(const QString &code)
{
    // Looked up before the general rules because it can differ from them: "AM" is added here,
    // while the test for M further down would call it modified.
    static const QHash<QString, FileStatus> exact{
        {QStringLiteral(" M"), FileStatus::modified}, {QStringLiteral("M "), FileStatus::modified},
        {QStringLiteral("A "), FileStatus::added},    {QStringLiteral("AM"), FileStatus::added},
        {QStringLiteral("D "), FileStatus::deleted},  {QStringLiteral("R "), FileStatus::renamed},
        {QStringLiteral("??"), FileStatus::untracked},
    };
    if (const auto it = exact.constFind(code); it != exact.constEnd())
        return *it;
    // Guards the two at() calls below, which need both characters to exist.
    if (code.size() != 2)
        return FileStatus::unmodified;
    const QChar x = code.at(0), y = code.at(1);
    // Changes the plain codes don't cover still have to show: a conflict, a file deleted
    // after staging, a file changed again after staging.
    if (x == u'U' || y == u'U' || code == QLatin1String("AA") || code == QLatin1String("DD"))
        return FileStatus::modified;
    // Comes after the conflict test, so "UD" counts as modified, and before the test for M, so
    // "MD" counts as deleted. A plain " D" is also caught here, as the table has no entry for it.
    if (y == u'D')
        return FileStatus::deleted;
    if (x == u'M' || y == u'M' || x == u'T' || y == u'T')
        return FileStatus::modified;
    if (x == u'A')
        return FileStatus::added;
    // Reached only when the file was not changed again after staging: "RM" has already returned
    // modified. A copy has no status of its own and is shown as renamed.
    if (x == u'R' || x == u'C')
        return FileStatus::renamed;
    return FileStatus::unmodified;
}

std::optional<QString> Repository::relativePathInside(const QString &file) const
{
    // cleanPath() works on the text and does not resolve symbolic links, so a file reached through
    // a link that points into the tree counts as outside.
    const QString root = QDir::cleanPath(m_path);
    const QString cleaned = QDir::cleanPath(file);
    if (cleaned == root)
        return QString();
    // The added slash stops "/work/app2/x" from matching the root "/work/app". Only the root "/"
    // already ends in one, and a second slash would match nothing. With the root "/work/app",
    // "/work/app/src/../a.txt" gives "a.txt".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!cleaned.startsWith(prefix))
        return std::nullopt;
    return cleaned.mid(prefix.size());
}

QString Repository::relativePath(const QString &file) const
{
    // The optional keeps two cases apart that both matter to callers: an empty string for the root
    // itself, and nullopt for a path outside, which falls through to the bare file name.
    const std::optional<QString> inside = relativePathInside(file);
    Logger &log = Logger::shared();
    log.log(QStringLiteral("🔍 relativePath - filePath: '") + file + QLatin1Char('\''), LogLevel::info, LogCategory::git);
    log.log(QStringLiteral("🔍 relativePath - repoPath: '") + m_path + QLatin1Char('\''), LogLevel::info,
            LogCategory::git);
    log.log(QStringLiteral("🔍 relativePath - hasPrefix: ") + (inside ? QStringLiteral("true") : QStringLiteral("false")),
            LogLevel::info, LogCategory::git);
    if (inside)
        return *inside;
    const QString name = lastComponent(file);
    log.log(QStringLiteral("🔍 File path '") + file + QStringLiteral("' doesn't start with repo path '") + m_path
                + QLatin1Char('\''),
            LogLevel::warning, LogCategory::fileOperations);
    log.log(QStringLiteral("🔍 Returning just filename: ") + name, LogLevel::warning, LogCategory::fileOperations);
    return name;
}

// Repeats the check with relativePathInside(), because the text from relativePath() no longer
// shows whether it is a real location or the fallback name. The root itself is refused too, since
// its empty path names no single file.
QString Repository::relativePathForChange(const QString &file, const QString &operation) const
{
    const QString rel = relativePath(file);
    const std::optional<QString> inside = relativePathInside(file);
    // Mapping an outside path to a same-named file at the root would change the wrong file.
    if (!inside || inside->isEmpty())
        throw RepositoryError::gitError(QStringLiteral("Cannot %1 '%2': it is not inside the repository at %3")
                                            .arg(operation, file, m_path));
    return rel;
}

QString Repository::getDiff(const QString &file)
{
    requireOpen();
    const QString rel = relativePath(file);
    Logger &log = Logger::shared();
    log.log(QStringLiteral("🔍 Repository.getDiff - repo path: ") + m_path, LogLevel::info, LogCategory::git);
    log.log(QStringLiteral("🔍 Repository.getDiff - file path: ") + file, LogLevel::info, LogCategory::git);
    log.log(QStringLiteral("🔍 Repository.getDiff - relative path: ") + rel, LogLevel::info, LogCategory::git);

    // Any output at all, even bytes that are not UTF-8, means git knows the file.
    const GitResult tracked = gitOrThrow({QStringLiteral("ls-files"), QStringLiteral("--"), rel});
    // The file is unknown to git, so git diff would print nothing for it. A file that cannot be
    // opened or is not UTF-8 gives an empty diff.
    if (tracked.out.isEmpty()) {
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            return QString();
        const std::optional<QString> text = decodeUtf8(source.readAll());
        if (!text)
            return QString();
        // "\r\n" has to come first in the pattern, or a Windows line break would be split twice
        // and add an empty line.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
        const QStringList lines = text->split(lineBreak);
        // An empty old range, 0,0, marks the whole text as new. The contents "a\nb" split into two
        // lines, so the header reads "@@ -0,0 +1,2 @@" and two "+" lines follow.
        QString diff = QStringLiteral("--- /dev/null\n+++ b/") + rel + QStringLiteral("\n@@ -0,0 +1,")
            + QString::number(lines.size()) + QStringLiteral(" @@\n");
        for (const QString &line : lines)
            diff += QLatin1Char('+') + line + QLatin1Char('\n');
        return diff;
    }

    const QStringList args{QStringLiteral("diff"), QStringLiteral("--"), rel};
    // The quoted copy is for the log only; git receives args unchanged.
    QStringList quoted;
    for (const QString &arg : args)
        quoted << QLatin1Char('"') + arg + QLatin1Char('"');
    log.log(QStringLiteral("🔍 Running git diff with args: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'),
            LogLevel::info, LogCategory::git);
    log.log(QStringLiteral("🔍 In directory: ") + m_path, LogLevel::info, LogCategory::git);
    // Only standard output: a warning on standard error would corrupt the diff text.
    const GitResult result = gitOrThrow(args);
    // 1 only reports differences; anything else is a failure whose text the diff view shows,
    // rather than an empty diff that would present the file as unchanged.
    if (result.exitCode != 0 && result.exitCode != 1) {
        const QString message = GitRunner::failureMessage(commandName(args), m_path, result);
        log.log(message, LogLevel::error, LogCategory::git);
        throw RepositoryError::gitError(message);
    }
    return decodeOr(result.out, QString());
}

void Repository::revert(const QStringList &files)
{
    requireOpen();
    // Files are handled one git run at a time, and the first failure throws. Files earlier in the
    // list stay reverted, and later ones are not touched.
    for (const QString &file : files) {
        const QString rel = relativePathForChange(file, QStringLiteral("revert"));
        // Naming HEAD restores both the index and the working file, so staged changes to the file
        // are dropped as well.
        const QStringList args{QStringLiteral("checkout"), QStringLiteral("HEAD"), QStringLiteral("--"), rel};
        const GitResult result = userActionOrThrow(args);
        if (result.exitCode != 0) {
            Logger::shared().log(GitRunner::failureMessage(commandName(args), m_path, result), LogLevel::error,
                                 LogCategory::git);
            throw RepositoryError::gitError(QStringLiteral("Failed to revert ") + lastComponent(file)
                                            + QStringLiteral(": ") + decodeOr(result.err, QString()).trimmed());
        }
    }
}

void Repository::moveFile(const QString &from, const QString &to)
{
    requireOpen();
    const QString oldRel = relativePath(from);
    const QString newRel = relativePath(to);
    Logger &log = Logger::shared();
    log.log(QStringLiteral("🔵 GIT MV: Repository path: ") + m_path, LogLevel::debug, LogCategory::fileOperations);
    log.log(QStringLiteral("🔵 GIT MV: Old path: ") + from + QStringLiteral(" -> ") + oldRel, LogLevel::debug,
            LogCategory::fileOperations);
    log.log(QStringLiteral("🔵 GIT MV: New path: ") + to + QStringLiteral(" -> ") + newRel, LogLevel::debug,
            LogCategory::fileOperations);

    if (oldRel.isEmpty() || newRel.isEmpty())
        throw RepositoryError::gitError(QStringLiteral("Invalid file paths: old='") + oldRel + QStringLiteral("' new='")
                                        + newRel + QLatin1Char('\''));
    // Called for their exceptions only: oldRel and newRel may be bare file names standing in for
    // paths outside the tree, and these calls refuse such paths before anything is moved.
    relativePathForChange(from, QStringLiteral("rename"));
    relativePathForChange(to, QStringLiteral("rename"));
    if (oldRel.contains(m_path) || newRel.contains(m_path))
        throw RepositoryError::gitError(
            QStringLiteral("Relative path calculation failed. Paths still contain repository path."));

    // --error-unmatch makes git exit with a nonzero code when no tracked path matches, so the exit
    // code answers the question and the output is not needed.
    const GitResult tracked =
        gitOrThrow({QStringLiteral("ls-files"), QStringLiteral("--error-unmatch"), QStringLiteral("--"), oldRel});
    // The destination check needs both tests: exists() follows links and reports false for a link
    // whose target is gone, while isSymLink() still sees it.
    if (tracked.exitCode != 0) {
        // Untracked: git has nothing to record, so the file system does the move. Never
        // replace what is already at the destination.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
            throw RepositoryError::gitError(QStringLiteral("Failed to rename file: '") + newRel
                                            + QStringLiteral("' already exists"));
        if (!QDir().rename(from, to))
            throw RepositoryError::gitError(QStringLiteral("Failed to rename file: could not move '") + oldRel
                                            + QStringLiteral("' to '") + newRel + QLatin1Char('\''));
        return;
    }
    // Git renames the file and updates the index together, so the move is already staged. Merged
    // channels put any refusal into out for the message below.
    const GitResult result = userActionOrThrow(
        {QStringLiteral("mv"), QStringLiteral("-v"), QStringLiteral("--"), oldRel, newRel}, true);
    if (result.exitCode != 0)
        throw RepositoryError::gitError(QStringLiteral("Failed to rename file: ")
                                        + decodeOr(result.out, QStringLiteral("Unknown error")));
}

namespace {

/// Unlinks `rel` below `root` without following a symbolic link on the way: each folder is
/// opened with O_NOFOLLOW from the one above it, so a folder swapped for a link fails instead
/// of leading outside, and a link at the end is removed itself. A folder is refused.
std::optional<QString> unlinkBelow(const QString &root, const QString &rel)
{
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("no file named");
    // From here on exactly one folder descriptor is open, held in dir. The root itself is opened
    // without O_NOFOLLOW, so a repository opened through a symbolic link still works.
    int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Stops before the last part, which is the name to remove. For "a/b/c.txt" it opens a, then b
    // inside a, and c.txt is unlinked inside b.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts.at(i));
        const int next = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved at once, because fstatat() and close() below may overwrite errno before the
        // message is built.
        const int openError = errno;
        struct stat seen {};
        // The open error alone does not say that the name was a link, so the entry is looked at
        // again without following it. This only chooses the message; the refusal has already
        // happened.
        const bool isLink = next < 0 && ::fstatat(dir, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(seen.st_mode);
        ::close(dir);
        // The parent is closed by now, so both returns leave no descriptor open.
        if (next < 0) {
            if (isLink)
                return QStringLiteral("'%1' is a symbolic link, and nothing is deleted through one").arg(parts.at(i));
            return QString::fromLocal8Bit(std::strerror(openError));
        }
        dir = next;
    }
    // Flag 0 removes a file or link but refuses a folder; AT_REMOVEDIR would be needed for that.
    // The name is resolved inside dir, so a change to the folders above cannot redirect it.
    const int removed = ::unlinkat(dir, QFile::encodeName(parts.last()).constData(), 0);
    const int removeError = errno;
    ::close(dir);
    if (removed != 0)
        return removeError == EISDIR ? QStringLiteral("it is a folder")
                                     : QString::fromLocal8Bit(std::strerror(removeError));
    return std::nullopt;
}

} // namespace

bool Repository::isTracked(const QString &file)
{
    requireOpen();
    const QString rel = relativePathForChange(file, QStringLiteral("look up"));
    // -z keeps git from quoting unusual names, so each entry can be compared byte for byte with
    // the path. For the folder "src" git lists entries such as "src/a.txt" but not "src", so the
    // answer is false.
    const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--cached"),
                           QStringLiteral("--"), rel};
    const GitResult result = gitOrThrow(args);
    if (result.exitCode != 0)
        throw RepositoryError::gitError(GitRunner::failureMessage(commandName(args), m_path, result));
    // A folder's path lists the files below it; only the file's own entry counts.
    return result.out.split('\0').contains(rel.toUtf8());
}

void Repository::removeFile(const QString &file)
{
    requireOpen();
    const QString rel = relativePathForChange(file, QStringLiteral("delete"));
    // A folder also counts as untracked here and is then refused by unlinkBelow(), so this method
    // does not delete whole folders.
    if (!isTracked(file)) {
        // Git has nothing to record for a file it does not know: the file system removes it.
        if (const std::optional<QString> error = unlinkBelow(m_path, rel))
            throw RepositoryError::gitError(QStringLiteral("Failed to delete file: could not remove '%1': %2")
                                                .arg(rel, *error));
        return;
    }
    // Without -f, git rm refuses a file whose changes would be lost. The channels stay separate
    // here, so the reason is read from err.
    const GitResult result = userActionOrThrow({QStringLiteral("rm"), QStringLiteral("--"), rel});
    if (result.exitCode != 0)
        throw RepositoryError::gitError(QStringLiteral("Failed to delete file: ")
                                        + decodeOr(result.err, QStringLiteral("Unknown error")));
}

std::optional<QString> Repository::getRemoteURL()
{
    if (!m_isOpen)
        return std::nullopt;
    const GitResult result = git({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")});
    // A repository without a remote named origin is an ordinary case, so it gives nullopt like a
    // failed start and is not logged here.
    if (!result.ok())
        return std::nullopt;
    const std::optional<QString> text = decodeUtf8(result.out);
    if (!text)
        return std::nullopt;
    return displayRemoteURL(text->trimmed());
}

QString Repository::displayRemoteURL(const QString &raw)
{
    QString url = raw.trimmed();
    const QString sshPrefix = QStringLiteral("git@") + githubHost + QLatin1Char(':');
    const QString dotGit = QStringLiteral(".git");
    if (url.startsWith(sshPrefix)) {
        QString rest = url.mid(sshPrefix.size());
        if (rest.endsWith(dotGit))
            rest.chop(dotGit.size());
        return QStringLiteral("https://") + githubHost + QLatin1Char('/') + rest;
    }
    const bool https = url.startsWith(QLatin1String("https://"));
    if (https || url.startsWith(QLatin1String("http://"))) {
        // A user name or token in the remote must never be shown or opened.
        const qsizetype hostStart = url.indexOf(QLatin1String("://")) + 3;
        // The host part ends at the first "/", "?" or "#", or at the end of the text. Without this
        // limit an "@" in the path would be taken for the end of the credentials.
        qsizetype hostEnd = url.size();
        for (const QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
            const qsizetype at = url.indexOf(stop, hostStart);
            if (at >= 0 && at < hostEnd)
                hostEnd = at;
        }
        const qsizetype at = url.lastIndexOf(QLatin1Char('@'), hostEnd - 1);
        if (at >= hostStart)
            url.remove(hostStart, at + 1 - hostStart);
        // Only https addresses lose the suffix; an http address keeps its ".git".
        if (https && url.endsWith(dotGit))
            url.chop(dotGit.size());
    }
    return url;
}
