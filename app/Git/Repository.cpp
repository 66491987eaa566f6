#include "Repository.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Services/Logger.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSet>

#include <sys/stat.h>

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
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeOr(const QByteArray &bytes, const QString &fallback)
{
    return decodeUtf8(bytes).value_or(fallback);
}

QString lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

QString commandName(const QStringList &args)
{
    return QStringLiteral("git ") + args.join(QLatin1Char(' '));
}

const QString githubHost = QStringLiteral("github.com");

// Options every diff gets: a repository's own diff programs and text conversions never run,
// and the output never depends on the user's colour or submodule settings.
const QStringList kDiffOptions{QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"),
                               QStringLiteral("--no-color"), QStringLiteral("--submodule=short")};

// One line of output without its line feed.
QByteArray withoutLineFeed(QByteArray text)
{
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}

bool sameFolder(const QString &a, const QString &b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// A word for the shell: quoted unless it is made of characters no shell treats specially.
QString shellWord(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./@%+=:,-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// What to tell the user when git refused the folder because another user owns it; nullopt
// for any other failure. Git names the folder it checked, which may be a parent of the one
// chosen, so that folder is the one to allow.
std::optional<QString> unsafeOwnershipAdvice(const QByteArray &gitError, const QString &chosen)
{
    const QString text = FileName::decode(gitError);
    if (!text.contains(QLatin1String("detected dubious ownership")))
        return std::nullopt;
    QString folder = chosen;
    static const QRegularExpression command(QStringLiteral("safe\\.directory (.+)$"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression at(QStringLiteral("dubious ownership in repository at '(.+)'$"),
                                       QRegularExpression::MultilineOption);
    if (const QRegularExpressionMatch match = command.match(text); match.hasMatch())
        folder = match.captured(1).trimmed();
    else if (const QRegularExpressionMatch found = at.match(text); found.hasMatch())
        folder = found.captured(1);
    const QString shown = FileName::display(folder);
    return QStringLiteral("Git refuses to open %1 because the folder belongs to another user, and Git only opens "
                          "such repositories once they are marked as safe. If you trust this repository, allow it "
                          "by running this in a terminal, then open it again:\n\n"
                          "git config --global --add safe.directory %2")
        .arg(shown, shellWord(shown));
}

bool existsOnDisk(const QString &path)
{
    struct stat info {};
    return ::lstat(FileName::encode(path).constData(), &info) == 0;
}

// Git's own test: a NUL byte in the first 8000 bytes makes content binary.
bool looksBinary(const QByteArray &bytes)
{
    return bytes.left(8000).contains('\0');
}

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RepositoryError

RepositoryError::RepositoryError(Kind kind, QString text)
    : m_kind(kind), m_text(std::move(text))
{
    m_what = localizedDescription().toUtf8();
}

QString RepositoryError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::gitError:
    case Kind::unsafeOwnership:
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

GitResult Repository::git(const QStringList &args, bool mergeChannels) const
{
    GitRunner::Options options;
    options.background = m_background;
    options.mergeChannels = mergeChannels;
    return GitRunner::run(m_path, args, options);
}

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

void Repository::requireOpen() const
{
    if (!m_isOpen)
        throw RepositoryError::notOpen();
}

void Repository::open()
{
    Logger &log = Logger::shared();
    log.log(QStringLiteral("Opening repository at: ") + m_path, LogLevel::info, LogCategory::git);
    const QStringList args{QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")};
    const GitResult result = gitOrThrow(args);
    if (result.exitCode == 0) {
        const QString top = FileName::decode(withoutLineFeed(result.out));
        // Git works on the whole tree; showing only the chosen sub-folder would leave its
        // changes unmarked and list files outside it.
        if (!top.isEmpty() && !sameFolder(top, m_path)) {
            log.log(QStringLiteral("%1 lies inside the working tree at %2; opening the top level of that tree")
                        .arg(FileName::display(m_path), FileName::display(top)),
                    LogLevel::info, LogCategory::git);
            m_path = top;
        }
        m_isOpen = true;
        log.log(QStringLiteral("Repository opened successfully"), LogLevel::info, LogCategory::git);
        return;
    }
    if (const std::optional<QString> advice = unsafeOwnershipAdvice(result.err, m_path)) {
        log.log(GitRunner::failureMessage(commandName(args), m_path, result), LogLevel::error, LogCategory::git);
        throw RepositoryError::unsafeOwnership(*advice);
    }
    log.log(QStringLiteral("Not a valid git repository: ") + m_path, LogLevel::error, LogCategory::git);
    throw RepositoryError::invalidPath();
}

QString Repository::getCurrentBranch()
{
    requireOpen();
    const GitResult result = gitOrThrow({QStringLiteral("branch"), QStringLiteral("--show-current")});
    const QString name = FileName::decode(withoutLineFeed(result.out)).trimmed();
    return name.isEmpty() ? QStringLiteral("HEAD") : name;
}

BranchList Repository::getAllBranches()
{
    requireOpen();
    // Every field ends in NUL, so no name or path can be mistaken for a separator.
    const QStringList args{
        QStringLiteral("for-each-ref"),
        QStringLiteral("--format=%(refname)%00%(HEAD)%00%(symref)%00%(worktreepath)%00%(upstream)%00"),
        QStringLiteral("refs/heads/"), QStringLiteral("refs/remotes/")};
    const GitResult result = gitOrThrow(args);
    if (result.exitCode != 0)
        throw RepositoryError::gitError(GitRunner::failureMessage(commandName(args), m_path, result));
    return parseBranches(result.out);
}

BranchList Repository::parseBranches(const QByteArray &forEachRef)
{
    static const QByteArray heads("refs/heads/");
    static const QByteArray remotes("refs/remotes/");
    struct Ref {
        QByteArray name;
        bool isHere = false;
        bool isSymbolic = false;
        bool inOtherWorktree = false;
        QByteArray upstream;
    };
    QList<Ref> refs;
    const QList<QByteArray> fields = forEachRef.split('\0');
    for (qsizetype i = 0; i + 4 < fields.size(); i += 5) {
        Ref ref;
        ref.name = fields.at(i);
        if (ref.name.startsWith('\n'))
            ref.name.remove(0, 1);
        ref.isHere = fields.at(i + 1) == "*";
        ref.isSymbolic = !fields.at(i + 2).isEmpty();
        ref.inOtherWorktree = !fields.at(i + 3).isEmpty() && !ref.isHere;
        ref.upstream = fields.at(i + 4);
        refs.append(ref);
    }

    BranchList list;
    QSet<QByteArray> localNames;
    QSet<QByteArray> tracked;
    for (const Ref &ref : refs) {
        if (!ref.name.startsWith(heads))
            continue;
        const QByteArray name = ref.name.mid(heads.size());
        localNames.insert(name);
        if (!ref.upstream.isEmpty())
            tracked.insert(ref.upstream);
        if (!ref.inOtherWorktree && !name.isEmpty())
            list.local.append(FileName::decode(name));
    }
    for (const Ref &ref : refs) {
        if (!ref.name.startsWith(remotes) || ref.isSymbolic || tracked.contains(ref.name))
            continue;
        const QByteArray shortName = ref.name.mid(remotes.size());
        // The local name git would give it: the part after the remote's name.
        const qsizetype slash = shortName.indexOf('/');
        if (slash <= 0 || slash + 1 >= shortName.size() || localNames.contains(shortName.mid(slash + 1)))
            continue;
        list.remote.append(FileName::decode(shortName));
    }
    return list;
}

QString Repository::trackRemoteBranch(const QString &remoteBranch)
{
    requireOpen();
    // The full ref name can never be read as an option or as a local branch of the same name;
    // git derives the local name from the remote's fetch rule.
    const QStringList args{QStringLiteral("switch"), QStringLiteral("--track"),
                           QStringLiteral("refs/remotes/") + remoteBranch};
    const GitResult result = gitOrThrow(args);
    if (result.exitCode != 0) {
        Logger::shared().log(GitRunner::failureMessage(commandName(args), m_path, result), LogLevel::error,
                             LogCategory::git);
        throw RepositoryError::gitError(QStringLiteral("Failed to create a local branch for ") + remoteBranch
                                        + QStringLiteral(": ") + FileName::decode(result.err).trimmed());
    }
    return getCurrentBranch();
}

void Repository::switchToBranch(const QString &name)
{
    requireOpen();
    // "--" ends the revision list, so a name starting with "-" is never read as an option
    // and a name that matches a file never restores that file.
    const GitResult result = userActionOrThrow({QStringLiteral("checkout"), name, QStringLiteral("--")}, true);
    if (result.exitCode != 0)
        throw RepositoryError::gitError(QStringLiteral("Failed to switch branch: ")
                                        + decodeOr(result.out, QStringLiteral("Unknown error")));
}

void Repository::createBranch(const QString &name)
{
    requireOpen();
    const GitResult result =
        userActionOrThrow({QStringLiteral("checkout"), QStringLiteral("-b"), name, QStringLiteral("--")}, true);
    if (result.exitCode != 0)
        throw RepositoryError::gitError(QStringLiteral("Failed to create branch: ")
                                        + decodeOr(result.out, QStringLiteral("Unknown error")));
}

QHash<QString, FileStatus> Repository::getStatus()
{
    requireOpen();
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
        const QByteArray &record = records.at(i);
        if (record.size() < 4)
            continue;
        const char x = record.at(0), y = record.at(1);
        // A rename or copy is followed by one more record: the path it came from.
        if (x == 'R' || x == 'C' || y == 'R' || y == 'C')
            ++i;
        // A name that is not UTF-8 is kept byte for byte, so every action still reaches it.
        map.insert(FileName::decode(record.mid(3)), statusForCode(QString::fromLatin1(record.left(2))));
    }
    return map;
}

FileStatus Repository::statusForCode(const QString &code)
{
    static const QHash<QString, FileStatus> exact{
        {QStringLiteral(" M"), FileStatus::modified}, {QStringLiteral("M "), FileStatus::modified},
        {QStringLiteral("A "), FileStatus::added},    {QStringLiteral("AM"), FileStatus::added},
        {QStringLiteral("D "), FileStatus::deleted},  {QStringLiteral("R "), FileStatus::renamed},
        {QStringLiteral("??"), FileStatus::untracked},
    };
    if (const auto it = exact.constFind(code); it != exact.constEnd())
        return *it;
    if (code.size() != 2)
        return FileStatus::unmodified;
    const QChar x = code.at(0), y = code.at(1);
    // The unmerged pairs of a merge that stopped on a conflict.
    if (x == u'U' || y == u'U' || code == QLatin1String("AA") || code == QLatin1String("DD"))
        return FileStatus::conflicted;
    // Changes the plain codes don't cover still have to show: a file deleted after staging,
    // a file changed again after staging.
    if (y == u'D')
        return FileStatus::deleted;
    if (x == u'M' || y == u'M' || x == u'T' || y == u'T')
        return FileStatus::modified;
    if (x == u'A')
        return FileStatus::added;
    if (x == u'R' || x == u'C')
        return FileStatus::renamed;
    return FileStatus::unmodified;
}

std::optional<QString> Repository::relativePathInside(const QString &file) const
{
    const QString root = QDir::cleanPath(m_path);
    const QString cleaned = QDir::cleanPath(file);
    if (cleaned == root)
        return QString();
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!cleaned.startsWith(prefix))
        return std::nullopt;
    return cleaned.mid(prefix.size());
}

QString Repository::relativePath(const QString &file) const
{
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

FileDiff Repository::getDiff(const QString &file)
{
    requireOpen();
    const QString rel = relativePath(file);
    Logger &log = Logger::shared();
    log.log(QStringLiteral("🔍 Repository.getDiff - repo path: ") + m_path, LogLevel::info, LogCategory::git);
    log.log(QStringLiteral("🔍 Repository.getDiff - file path: ") + file, LogLevel::info, LogCategory::git);
    log.log(QStringLiteral("🔍 Repository.getDiff - relative path: ") + rel, LogLevel::info, LogCategory::git);

    // What the index holds for the path: nothing (untracked, or its removal is staged), one
    // entry, or the stages of a conflict.
    const QStringList lsArgs{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z"),
                             QStringLiteral("--"), rel};
    const GitResult index = gitOrThrow(lsArgs);
    if (index.exitCode != 0)
        throw RepositoryError::gitError(GitRunner::failureMessage(commandName(lsArgs), m_path, index));
    bool conflicted = false;
    for (const QByteArray &entry : index.out.split('\0')) {
        const qsizetype tab = entry.indexOf('\t');
        if (tab > 0 && entry.at(tab - 1) != '0')
            conflicted = true;
    }
    if (index.out.isEmpty() && existsOnDisk(file))
        return untrackedDiff(file, rel);

    // The view promises every uncommitted change, staged or not: compare with the last commit,
    // or with nothing before there is one.
    const bool hasHead = git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                              QStringLiteral("HEAD^{commit}")})
                             .ok();
    QString base = QStringLiteral("HEAD");
    if (!hasHead) {
        const QStringList emptyTreeArgs{QStringLiteral("hash-object"), QStringLiteral("-t"), QStringLiteral("tree"),
                                        QStringLiteral("--stdin")};
        const GitResult emptyTree = gitOrThrow(emptyTreeArgs);
        if (!emptyTree.ok())
            throw RepositoryError::gitError(GitRunner::failureMessage(commandName(emptyTreeArgs), m_path, emptyTree));
        base = QString::fromLatin1(withoutLineFeed(emptyTree.out));
    }

    QStringList args{QStringLiteral("diff")};
    args << kDiffOptions << QStringLiteral("-M") << base << QStringLiteral("--") << rel;
    QByteArray output = runDiff(args);
    QStringList notices;
    if (conflicted)
        notices << QStringLiteral("This file has unresolved merge conflicts. Shown: the file as it is now, "
                                  "conflict markers included, against the last commit.");
    // Asked about its new path alone, a staged rename looks like a new file; asked about both
    // paths, git pairs them and shows what changed beyond the move.
    if (hasHead && !conflicted && output.contains("\nnew file mode ")) {
        if (const std::optional<QString> from = renameSource(rel)) {
            args.removeLast();
            args << *from << rel;
            output = runDiff(args);
            notices << (output.contains("\n@@ ") ? QStringLiteral("Renamed from %1.")
                                                 : QStringLiteral("Renamed from %1, with its content unchanged."))
                           .arg(FileName::display(*from));
        }
    }
    FileDiff diff = fileDiffFrom(output);
    diff.notices = notices + diff.notices;
    return diff;
}

QByteArray Repository::runDiff(const QStringList &args) const
{
    QStringList quoted;
    for (const QString &arg : args)
        quoted << QLatin1Char('"') + arg + QLatin1Char('"');
    Logger &log = Logger::shared();
    log.log(QStringLiteral("🔍 Running git diff with args: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'),
            LogLevel::info, LogCategory::git);
    log.log(QStringLiteral("🔍 In directory: ") + m_path, LogLevel::info, LogCategory::git);
    // Only standard output: a warning on standard error would corrupt the diff text.
    const GitResult result = gitOrThrow(args);
    // 1 only reports differences; anything else is a failure whose text the diff view shows,
    // rather than an empty diff that would present the file as unchanged.
    if (result.exitCode != 0 && result.exitCode != 1) {
        const QString message = GitRunner::failureMessage(commandName(args), m_path, result);
        Logger::shared().log(message, LogLevel::error, LogCategory::git);
        throw RepositoryError::gitError(message);
    }
    return result.out;
}

std::optional<QString> Repository::renameSource(const QString &rel) const
{
    QStringList args{QStringLiteral("diff")};
    args << kDiffOptions
         << QStringList{QStringLiteral("--cached"), QStringLiteral("-M"), QStringLiteral("--name-status"),
                        QStringLiteral("-z"), QStringLiteral("--diff-filter=R"), QStringLiteral("HEAD")};
    const GitResult result = gitOrThrow(args);
    if (!result.ok())
        return std::nullopt; // the plain diff is still right, only less informative
    // Records of three fields: the score ("R097"), the old path, the new path.
    const QList<QByteArray> fields = result.out.split('\0');
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        if (FileName::decode(fields.at(i + 2)) == rel)
            return FileName::decode(fields.at(i + 1));
    }
    return std::nullopt;
}

FileDiff Repository::untrackedDiff(const QString &file, const QString &rel) const
{
    FileDiff diff;
    const FileAccess::ReadResult read = FileAccess::readRegularFile(file);
    const QString name = FileName::display(rel);
    switch (read.status) {
    case FileAccess::ReadResult::Status::ok:
        break;
    case FileAccess::ReadResult::Status::tooLarge:
        diff.notices << QStringLiteral("%1 is larger than %2, so its contents are not shown.")
                            .arg(name, sizeText(FileAccess::kDefaultReadCap));
        return diff;
    case FileAccess::ReadResult::Status::notRegular:
        diff.notices << QStringLiteral("%1: %2 Its contents are not shown.").arg(name, read.error);
        return diff;
    case FileAccess::ReadResult::Status::failed:
        diff.notices << QStringLiteral("%1 could not be read: %2").arg(name, read.error);
        return diff;
    }
    if (looksBinary(read.bytes)) {
        diff.text = QStringLiteral("Binary files /dev/null and b/") + rel + QStringLiteral(" differ\n");
        diff.isBinary = true;
        return diff;
    }
    bool latin1 = false;
    const QString text = FileAccess::decodeText(read.bytes, &latin1);
    if (latin1)
        diff.notices << latin1Notice();
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    diff.text = QStringLiteral("--- /dev/null\n+++ b/") + rel + QStringLiteral("\n@@ -0,0 +1,")
        + QString::number(lines.size()) + QStringLiteral(" @@\n");
    for (const QString &line : lines)
        diff.text += QLatin1Char('+') + line + QLatin1Char('\n');
    return diff;
}

QString Repository::latin1Notice()
{
    return QStringLiteral("Some of this text is not valid UTF-8; it is shown as Latin-1.");
}

FileDiff Repository::fileDiffFrom(const QByteArray &gitOutput)
{
    FileDiff diff;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    diff.text = utf8.decode(gitOutput);
    if (utf8.hasError()) {
        // Line by line, so one Latin-1 line does not garble the UTF-8 lines around it.
        diff.text.clear();
        diff.text.reserve(gitOutput.size());
        const QList<QByteArray> lines = gitOutput.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QStringDecoder line(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = line.decode(lines.at(i));
            if (line.hasError())
                text = QString::fromLatin1(lines.at(i));
            diff.text += text;
            if (i + 1 < lines.size())
                diff.text += QLatin1Char('\n');
        }
        diff.notices << latin1Notice();
    }
    // Content lines start with "+", "-", " " or "\\", so this can only be git's own note.
    static const QRegularExpression binary(QStringLiteral("^Binary files .* differ$"),
                                           QRegularExpression::MultilineOption);
    diff.isBinary = (gitOutput.startsWith("Binary files ") || gitOutput.contains("\nBinary files "))
        && binary.match(diff.text).hasMatch();
    return diff;
}

void Repository::revert(const QStringList &files)
{
    requireOpen();
    for (const QString &file : files) {
        const QString rel = relativePathForChange(file, QStringLiteral("revert"));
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
    relativePathForChange(from, QStringLiteral("rename"));
    relativePathForChange(to, QStringLiteral("rename"));
    if (oldRel.contains(m_path) || newRel.contains(m_path))
        throw RepositoryError::gitError(
            QStringLiteral("Relative path calculation failed. Paths still contain repository path."));

    const GitResult tracked =
        gitOrThrow({QStringLiteral("ls-files"), QStringLiteral("--error-unmatch"), QStringLiteral("--"), oldRel});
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
    int dir = ::open(FileName::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray name = FileName::encode(parts.at(i));
        const int next = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        struct stat seen {};
        const bool isLink = next < 0 && ::fstatat(dir, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(seen.st_mode);
        ::close(dir);
        if (next < 0) {
            if (isLink)
                return QStringLiteral("'%1' is a symbolic link, and nothing is deleted through one").arg(FileName::display(parts.at(i)));
            return QString::fromLocal8Bit(std::strerror(openError));
        }
        dir = next;
    }
    const int removed = ::unlinkat(dir, FileName::encode(parts.last()).constData(), 0);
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
    const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--cached"),
                           QStringLiteral("--"), rel};
    const GitResult result = gitOrThrow(args);
    if (result.exitCode != 0)
        throw RepositoryError::gitError(GitRunner::failureMessage(commandName(args), m_path, result));
    // A folder's path lists the files below it; only the file's own entry counts.
    return result.out.split('\0').contains(FileName::encode(rel));
}

void Repository::removeFile(const QString &file)
{
    requireOpen();
    const QString rel = relativePathForChange(file, QStringLiteral("delete"));
    if (!isTracked(file)) {
        // Git has nothing to record for a file it does not know: the file system removes it.
        if (const std::optional<QString> error = unlinkBelow(m_path, rel))
            throw RepositoryError::gitError(QStringLiteral("Failed to delete file: could not remove '%1': %2")
                                                .arg(FileName::display(rel), *error));
        return;
    }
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
        qsizetype hostEnd = url.size();
        for (const QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
            const qsizetype at = url.indexOf(stop, hostStart);
            if (at >= 0 && at < hostEnd)
                hostEnd = at;
        }
        const qsizetype at = url.lastIndexOf(QLatin1Char('@'), hostEnd - 1);
        if (at >= hostStart)
            url.remove(hostStart, at + 1 - hostStart);
        if (https && url.endsWith(dotGit))
            url.chop(dotGit.size());
    }
    return url;
}
