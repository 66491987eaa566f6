#include "Repository.h"

#include <chrono>
#include <thread>

#include "GitText.h"
#include "HiddenEntries.h"
#include "IndexFile.h"
#include "SubmoduleGitDirs.h"

#include <Platform/Background.h>
#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>

#include "RepositoryPrograms.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

using GitText::decodeUtf8;
using GitText::withoutLineFeed;

namespace {

const QString githubHost = QStringLiteral("github.com");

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

// The git folder git finds from the folder the context names, as a real path; what every run
// names to git once the repository is open.
GitOutcome<QString> gitFolderFound(const RepositoryContext &context)
{
    const QStringList args{QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")};
    const GitResult located = context.git(args);
    const QString gitDirectory = FileName::decode(GitText::pathLine(located.out));
    const QString real = QFileInfo(gitDirectory).canonicalFilePath();
    if (!located.ok() || gitDirectory.isEmpty() || real.isEmpty())
        return context.failure(args, located,
                               QStringLiteral("Git names no git folder for %1.").arg(FileName::display(context.path())));
    return real;
}

} // namespace

Repository::Repository(std::shared_ptr<GitRunner> runner, const QString &path, GitLog log)
    : m_context(std::move(runner), path, std::move(log))
{
}

GitOutcome<> Repository::open()
{
    m_context.log().info(QStringLiteral("Opening repository at: ") + m_context.path());
    const QStringList args{QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")};
    const GitResult result = m_context.git(args);
    if (const std::optional<GitFailure> failed = m_context.notStarted(args, result))
        return *failed;
    if (result.exitCode == 0) {
        const QString top = FileName::decode(GitText::pathLine(result.out));
        // Git works on the whole tree; showing only the chosen sub-folder would leave its
        // changes unmarked and list files outside it.
        QString opened = m_context.path();
        QString gitDirectory;
        if (!top.isEmpty() && !sameFolder(top, opened)) {
            const GitOutcome<QString> placed = workTreeElsewhere(top);
            if (!placed)
                return placed.failed();
            gitDirectory = placed.value();
            m_context.log().info(QStringLiteral("%1 lies inside the working tree at %2; opening the top level of that tree")
                                     .arg(FileName::display(opened), FileName::display(top)));
            opened = top;
        }
        if (gitDirectory.isEmpty()) {
            const GitOutcome<QString> found = gitFolderFound(m_context);
            if (!found)
                return found.failed();
            gitDirectory = found.value();
        }
        m_context.openAt(opened, gitDirectory);
        m_context.log().info(QStringLiteral("Repository opened successfully"));
        if (QFileInfo(m_context.path() + QStringLiteral("/.gitmodules")).exists())
            m_context.log().info(submoduleNote());
        return GitOutcome<>::success();
    }
    if (const std::optional<QString> advice = unsafeOwnershipAdvice(result.err, m_context.path()))
        return m_context.failure(args, result, *advice);
    // Git that never answered said nothing about the folder: it may well be a repository.
    if (result.timedOut)
        return m_context.failure(args, result,
                                 QStringLiteral("The folder could not be opened because Git did not answer: %1")
                                     .arg(FileName::decode(result.err).section(QLatin1Char('\n'), -2).trimmed()));
    if (result.stopped)
        return m_context.failure(args, result,
                                 QStringLiteral("The folder was not opened: Git was stopped before it answered."));
    m_context.log().error(QStringLiteral("Not a valid git repository: ") + m_context.path());
    return GitFailure{QStringLiteral("The folder is not a Git repository."),
                      GitRunner::failureMessage(GitRunner::commandLine(args), m_context.path(), result), RepositoryError::invalidPath};
}

GitOutcome<QString> Repository::workTreeElsewhere(const QString &topLevel) const
{
    const QString chosen = QFileInfo(m_context.path()).canonicalFilePath();
    const QString top = QFileInfo(topLevel).canonicalFilePath();
    if (chosen.isEmpty() || top.isEmpty())
        return GitFailure{QStringLiteral("The folder %1 or the working tree git names for it, %2, cannot be found.")
                              .arg(FileName::display(m_context.path()), FileName::display(topLevel)),
                          {}, RepositoryError::invalidPath};
    // The folder holding the ".git" that git found from the chosen one is where git works unless
    // the repository's own setting (core.worktree, which git reads only from the repository's
    // file, so no override of ours reaches it) or the environment sends it elsewhere.
    if (top == GitDirectories::around(chosen).workTree)
        return QString();
    // Sent elsewhere: every later run names the git folder, since none is found from there.
    const GitOutcome<QString> located = gitFolderFound(m_context);
    if (!located)
        return located.failed<QString>();
    const GitDirectories dirs = GitDirectories::of(located.value(), top);
    if (!dirs.found())
        return GitFailure{QStringLiteral("Git names no git folder for %1.").arg(FileName::display(m_context.path())),
                          {}, RepositoryError::invalidPath};
    // A working tree inside the chosen folder stays inside what the user opened.
    if (top.startsWith(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/')))
        return dirs.own;
    const QString setIn = !qEnvironmentVariableIsEmpty("GIT_WORK_TREE")
        ? QStringLiteral("the GIT_WORK_TREE variable of this program's environment")
        : dirs.common + QStringLiteral("/config");
    const QString fingerprint = RepositoryProgram::fingerprintOf(
        "working tree elsewhere",
        {FileName::encode(chosen), FileName::encode(top), FileName::encode(dirs.own), FileName::encode(setIn)});
    const RepositoryPrograms question{chosen, {{QStringLiteral("core.worktree"), top, setIn, fingerprint}}, top};
    // Asked on no thread here: the consent answers from the yeses on record, and the window asks
    // its question itself, on its own thread, when the failure below brings it one.
    const ConsentAnswer answer = m_context.askConsent(question);
    if (answer.allows()) {
        m_context.log().info(QStringLiteral("Opening the working tree at %1, outside %2, as the user allowed")
                                 .arg(FileName::display(top), FileName::display(chosen)));
        return dirs.own;
    }
    const QString text = QStringLiteral("The repository in %1 places its working tree at %2, outside the folder you "
                                        "opened (%3 names it), so it was not opened: the app works only inside the "
                                        "folder you open. Open %2 itself to work there, or open this folder again "
                                        "and allow it.")
                             .arg(FileName::display(chosen), FileName::display(top), setIn);
    m_context.log().error(text);
    GitFailure refused{text, text, RepositoryError::workTreeElsewhere};
    refused.question = std::make_shared<const RepositoryPrograms>(question);
    return refused;
}

QString Repository::submoduleNote()
{
    return QStringLiteral("Edits inside a submodule's own working tree are not shown here until they are committed "
                          "in the submodule: the app does not let git into a submodule by itself, because the "
                          "submodule's own settings could make git run its programs.");
}

bool Repository::hasSubmodules() const
{
    return !SubmoduleGitDirs::find(m_context.gitDirectories(), *m_context.runner()).isEmpty();
}

GitOutcome<BranchList> Repository::getAllBranches() const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    // Every field ends in NUL, so no name or path can be mistaken for a separator.
    const QStringList args{
        QStringLiteral("for-each-ref"),
        QStringLiteral("--format=%(refname)%00%(HEAD)%00%(symref)%00%(worktreepath)%00%(upstream)%00"),
        QStringLiteral("refs/heads/"), QStringLiteral("refs/remotes/")};
    const GitResult result = m_context.git(args);
    if (!result.ok())
        return m_context.failure(args, result);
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

GitOutcome<StatusMap> Repository::getStatus() const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    const FileStamp index = indexStamp();
    const GitResult result = m_context.git(StatusParser::arguments());
    // An empty map means "nothing changed"; a status that failed must not look like that.
    if (!result.ok())
        return m_context.failure(StatusParser::arguments(), result);
    StatusMap status = parseStatus(result.out);
    status.indexStamp = index;
    if (const std::optional<GitFailure> failed = addHiddenChanges(status, {}))
        return *failed;
    noteStatus(status);
    return status;
}

GitOutcome<StatusMap> Repository::getStatusFinding(const UntrackedFinder &untracked) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    const FileStamp index = indexStamp();
    Background::Piece<GitResult> trackedRead([reader = *this] { return reader.m_context.git(StatusParser::trackedArguments()); });
    const GitOutcome<std::optional<FoundUntracked>> finding = untracked();
    if (!finding) {
        // Its own failure is the status's: asking git's walk instead would wait as long again.
        trackedRead.join();
        return finding.failure();
    }
    const std::optional<FoundUntracked> &found = finding.value();
    // A repository that says its file names ignore case has git match them to the index so;
    // a walk that matched them byte for byte would name files git's status does not.
    const QStringList caseArgs{QStringLiteral("config"), QStringLiteral("--type=bool"), QStringLiteral("--get"),
                               QStringLiteral("core.ignorecase")};
    const bool exactNames = found && m_context.git(caseArgs).out.trimmed() != "true";
    const GitResult tracked = trackedRead.join();
    if (!found || !exactNames || !(found->index == index) || !(indexStamp() == index))
        return getStatus();
    // An empty map means "nothing changed"; a status that failed must not look like that.
    if (!tracked.ok())
        return m_context.failure(StatusParser::arguments(), tracked);
    // In git's own order, untracked last: a file removed from the index alone is both a staged
    // deletion and an untracked file, and the untracked record is the one that stands.
    StatusMap status = parseStatus(tracked.out + StatusParser::untrackedRecords(found->paths));
    status.indexStamp = index;
    if (const std::optional<GitFailure> failed = addHiddenChanges(status, {}))
        return *failed;
    noteStatus(status);
    return status;
}

GitOutcome<StatusMap> Repository::getStatusOf(const QStringList &paths) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    // Pathspecs are literal for every run (GitRunner), so a name with "*" or ":" is itself.
    const QStringList args = StatusParser::arguments() + QStringList{QStringLiteral("--")} + paths;
    const FileStamp index = indexStamp();
    const GitResult result = m_context.git(args);
    if (!result.ok())
        return m_context.failure(StatusParser::arguments(), result);
    StatusMap status = parseStatus(result.out);
    status.indexStamp = index;
    if (const std::optional<GitFailure> failed = addHiddenChanges(status, paths))
        return *failed;
    return status;
}

GitOutcome<QHash<QString, char>> Repository::getFileChangesOfStaged(const QStringList &paths,
                                                                    const FileStamp &index) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    const IndexFile::PathLookup wanted(paths);
    QHash<QString, IndexFile::Entry> found;
    const std::optional<IndexFile::Read> read = IndexFile::forEach(
        index.path,
        [&](const IndexFile::Entry &entry) {
            if (const std::optional<qsizetype> at = wanted.find(entry.path); at && entry.stage == 0) {
                // Its views end with the call; the comparison needs only the numbers.
                IndexFile::Entry kept = entry;
                kept.path = {};
                kept.id = {};
                found.insert(paths.at(*at), kept);
            }
        },
        // What is staged was just read by git from this index, checksum and all.
        nullptr, IndexFile::Checksum::unchecked);
    if (!read || !(read->stamp == index))
        return getFileChangesOf(paths);
    return getFileChangesOfEntries(paths, found, *read);
}

GitOutcome<QHash<QString, char>> Repository::getFileChangesOfEntries(const QStringList &paths,
                                                                     const QHash<QString, IndexFile::Entry> &entries,
                                                                     const IndexFile::Read &index,
                                                                     QStringList *asked) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    const QString root = m_context.path() + QLatin1Char('/');
    QStringList ask;
    for (const QString &rel : paths) {
        const auto entry = entries.constFind(rel);
        struct stat info {};
        const bool unchanged = entry != entries.cend()
                               && ::lstat(FileName::encode(root + rel).constData(), &info) == 0
                               && IndexFile::matchesStat(*entry, info, index);
        if (!unchanged)
            ask.append(rel);
    }
    if (asked)
        *asked = ask;
    if (ask.isEmpty())
        return QHash<QString, char>();
    return getFileChangesOf(ask);
}

GitOutcome<QHash<QString, char>> Repository::getFileChangesOf(const QStringList &paths) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    // The plumbing compares, and never rewrites the index: the watcher follows the index, and
    // a refresh that rewrote it would start the next one. It names a changed file without
    // hashing it (no id for the file's side), whether its content or only its stat changed;
    // those are hashed below, as git status would, to tell an edit from a touch.
    const QStringList args = QStringList{QStringLiteral("diff-files"), QStringLiteral("--raw"), QStringLiteral("-z"),
                                         QStringLiteral("--no-renames"), QStringLiteral("--")}
                             + paths;
    const GitResult result = m_context.git(args);
    if (!result.ok())
        return m_context.failure(args.mid(0, 1), result);
    QHash<QString, char> changes;
    QStringList unsure;
    QList<QByteArray> indexIds;
    const QList<QByteArray> fields = result.out.split('\0');
    static const QByteArray unknownId(40, '0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        // ":<mode> <mode> <index id> <file id> <letter>"
        const QList<QByteArray> header = fields[i].split(' ');
        if (header.size() != 5 || header[4].isEmpty() || !header[0].startsWith(':'))
            return GitFailure{QStringLiteral("git diff-files gave an answer it should not"), QString::fromUtf8(fields[i])};
        const QString rel = FileName::decode(fields[i + 1]);
        const char letter = header[4].at(0);
        // The same mode, and no id for the file: only its stat told it apart.
        if (letter == 'M' && header[0].sliced(1) == header[1] && header[3] == unknownId) {
            unsure.append(rel);
            indexIds.append(header[2]);
            continue;
        }
        changes.insert(rel, letter);
    }
    if (unsure.isEmpty())
        return changes;
    const GitOutcome<QList<QByteArray>> ids = m_context.hashedAsIndexed(unsure);
    if (!ids)
        return ids.failure();
    for (qsizetype i = 0; i < unsure.size(); ++i) {
        if (ids.value().at(i) != indexIds[i])
            changes.insert(unsure[i], 'M');
    }
    return changes;
}

std::optional<GitFailure> Repository::addHiddenChanges(StatusMap &status, const QStringList &scope) const
{
    const GitOutcome<QHash<QString, HiddenFromStatus>> entries = m_context.hiddenEntries();
    if (!entries)
        return entries.failure();
    const QStringList candidates = HiddenEntries::within(entries.value(), scope);
    if (candidates.isEmpty())
        return std::nullopt;
    const QString root = m_context.path() + QLatin1Char('/');
    QStringList present;
    for (const QString &rel : candidates) {
        const HiddenFromStatus bits = entries.value().value(rel);
        struct stat info {};
        if (::lstat(FileName::encode(root + rel).constData(), &info) == 0) {
            present.append(rel);
        } else if (bits == HiddenFromStatus::assumeUnchanged) {
            status.insert(rel, FileStatus::deleted);
            status.hidden.insert(rel, bits);
        }
    }
    for (const QStringList &piece : HiddenEntries::inPieces(present)) {
        const QStringList stageArgs = QStringList{QStringLiteral("ls-files"), QStringLiteral("-s"), QStringLiteral("-z"),
                                                  QStringLiteral("--")}
                                      + piece;
        const GitResult staged = m_context.git(stageArgs);
        if (!staged.ok())
            return m_context.failure(stageArgs.mid(0, 2), staged);
        const QHash<QString, HiddenEntries::IndexEntry> index = HiddenEntries::parseStage(staged.out);
        QStringList files;
        for (const QString &rel : piece) {
            const auto entry = index.constFind(rel);
            if (entry == index.constEnd())
                continue;
            struct stat info {};
            const bool regular = ::lstat(FileName::encode(root + rel).constData(), &info) == 0 && S_ISREG(info.st_mode);
            const bool indexRegular = entry->mode.startsWith("100");
            if (regular && indexRegular) {
                files.append(rel);
            } else if (regular != indexRegular && !(entry->mode == "120000" && S_ISLNK(info.st_mode))) {
                // A file where the index has a link or a submodule, or the other way round.
                status.insert(rel, status.value(rel, FileStatus::modified));
                status.hidden.insert(rel, entries.value().value(rel));
            }
        }
        if (files.isEmpty())
            continue;
        const GitOutcome<QList<QByteArray>> ids = m_context.hashedAsIndexed(files);
        if (!ids)
            return ids.failure();
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (ids.value().at(i) == index.value(files.at(i)).id)
                continue;
            // What git's status says of the staged side stays; the file's side is the change.
            status.insert(files.at(i), status.value(files.at(i), FileStatus::modified));
            status.hidden.insert(files.at(i), entries.value().value(files.at(i)));
        }
    }
    return std::nullopt;
}

FileStamp Repository::indexStamp() const
{
    const GitDirectories dirs = m_context.gitDirectories();
    return dirs.found() ? stampOf(dirs.own + QStringLiteral("/index")) : FileStamp{};
}

GitOutcome<bool> Repository::holdsTrackedFiles(const QString &rel) const
{
    // The trailing "/" matches what lies below a folder, never a file of that name.
    const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--"),
                           rel + QLatin1Char('/')};
    // The first name answers; git is stopped there rather than listing a whole folder.
    const GitResult result = m_context.git(args, false, {}, 1);
    if (!result.ok() && !result.truncated)
        return m_context.failure(args, result);
    return !result.out.isEmpty();
}

GitOutcome<QSet<QString>> Repository::ignoredAmong(const QStringList &paths) const
{
    return ignoredAmong(paths, true);
}

GitOutcome<QSet<QString>> Repository::untrackedIgnoredAmong(const QStringList &paths) const
{
    return ignoredAmong(paths, false);
}

GitOutcome<QSet<QString>> Repository::ignoredAmong(const QStringList &paths, bool withIndex) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    QSet<QString> ignored;
    if (paths.isEmpty())
        return ignored;
    // One run for all of them: the names go in and come back separated by NULs, byte for byte,
    // so a name is matched back from itself, never from a quoting. check-ignore refuses literal
    // pathspecs outright; the names stay literal all the same, as "./" keeps a leading ":" from
    // being read as pathspec magic.
    GitRunVariant notLiteral;
    notLiteral.literalPathspecs = false;
    QByteArray input;
    QHash<QByteArray, QString> asked;
    for (const QString &path : paths) {
        const QByteArray name = "./" + FileName::encode(path);
        input += name;
        input += '\0';
        asked.insert(name, path);
    }
    QStringList args{QStringLiteral("check-ignore"), QStringLiteral("--stdin"), QStringLiteral("-z")};
    if (!withIndex)
        args.insert(1, QStringLiteral("--no-index"));
    // It answers with names it was given, each at most once.
    const GitResult result = m_context.gitReading(args, input, notLiteral, input.size());
    if (!result.started || result.stopped || result.timedOut || result.truncated
        || (result.exitCode != 0 && result.exitCode != 1))
        return m_context.failure(args, result);
    for (const QByteArray &name : result.out.split('\0')) {
        if (name.isEmpty())
            continue;
        const auto found = asked.constFind(name);
        if (found == asked.cend())
            return m_context.failure(args, result, QStringLiteral("git check-ignore named a path it was not asked about."));
        ignored.insert(*found);
    }
    return ignored;
}

GitOutcome<std::optional<UpstreamState>> Repository::upstreamState(const std::optional<QString> &currentBranch) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    const QStringList nameArgs{QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                               QStringLiteral("--symbolic-full-name"), QStringLiteral("@{upstream}")};
    const GitResult name = m_context.git(nameArgs);
    if (const std::optional<GitFailure> failed = m_context.notStarted(nameArgs, name))
        return *failed;
    // No upstream, or a detached HEAD: git says so on stderr and exits non-zero.
    if (name.exitCode != 0)
        return std::optional<UpstreamState>();
    const GitOutcome<QString> branch = currentBranch ? GitOutcome<QString>(*currentBranch) : getCurrentBranch();
    if (!branch)
        return branch.failed<std::optional<UpstreamState>>();
    const QStringList countArgs{QStringLiteral("rev-list"), QStringLiteral("--left-right"), QStringLiteral("--count"),
                                QStringLiteral("HEAD...@{upstream}")};
    const GitResult counts = m_context.git(countArgs);
    if (!counts.ok())
        return m_context.failure(countArgs, counts);
    const QList<QByteArray> fields = withoutLineFeed(counts.out).split('\t');
    if (fields.size() != 2)
        return m_context.failure(countArgs, counts, QStringLiteral("Git gave no ahead/behind counts for the branch."));
    UpstreamState state;
    state.branch = branch.value();
    state.upstream = FileName::decode(withoutLineFeed(name.out));
    state.ahead = fields.at(0).toInt();
    state.behind = fields.at(1).toInt();
    return std::optional<UpstreamState>(state);
}

std::optional<QString> Repository::getRemoteURL() const
{
    if (!m_context.isOpen())
        return std::nullopt;
    const GitResult result = m_context.git({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")});
    if (!result.ok())
        return std::nullopt;
    const std::optional<QString> text = decodeUtf8(result.out);
    if (!text)
        return std::nullopt;
    return displayRemoteURL(text->trimmed());
}

GitOutcome<QString> Repository::userName() const
{
    const QStringList args{QStringLiteral("config"), QStringLiteral("user.name")};
    const GitResult result = m_context.git(args);
    if (const std::optional<GitFailure> failed = m_context.notStarted(args, result))
        return *failed;
    // Exit status 1: the key is not set.
    if (!result.ok())
        return QString();
    return QString::fromUtf8(result.out).trimmed();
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
