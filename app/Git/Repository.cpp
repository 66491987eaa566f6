#include "Repository.h"

#include <chrono>
#include <thread>

#include "GitText.h"
#include "SubmoduleGitDirs.h"

#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <mutex>

using GitText::decodeUtf8;
using GitText::withoutLineFeed;

namespace {

const QString githubHost = QStringLiteral("github.com");

const QStringList kStatusArgs{QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")};

bool sameFolder(const QString &a, const QString &b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Calls `visit(code, path, origin)` for each record of `git status --porcelain=v1 -z`: the
// two-letter code, the path, and for a rename or copy the path it came from (else empty).
template <typename Visit>
void forEachStatusRecord(const QByteArray &porcelainZ, Visit visit)
{
    const QList<QByteArray> records = porcelainZ.split('\0');
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray &record = records.at(i);
        if (record.size() < 4)
            continue;
        const char x = record.at(0), y = record.at(1);
        QByteArray origin;
        // A rename or copy is followed by one more record: the path it came from.
        if ((x == 'R' || x == 'C' || y == 'R' || y == 'C') && i + 1 < records.size())
            origin = records.at(++i);
        visit(record.left(2), record.mid(3), origin);
    }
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

// Git's index lock is taken by a status that refreshes the index and by every command that
// changes it, and the second taker fails ("index.lock': File exists") rather than waiting.
// Two of our own runs on one working tree therefore take turns here: one gate per tree in
// the whole process, so two windows on the same repository share it too.
std::shared_ptr<std::mutex> indexGateFor(const QString &topLevel)
{
    static std::mutex registryMutex;
    static QHash<QString, std::weak_ptr<std::mutex>> gates;
    const QString key = QDir::cleanPath(topLevel);
    const std::lock_guard lock(registryMutex);
    if (std::shared_ptr<std::mutex> gate = gates.value(key).lock())
        return gate;
    for (auto it = gates.begin(); it != gates.end();)
        it = it->expired() ? gates.erase(it) : std::next(it);
    auto gate = std::make_shared<std::mutex>();
    gates.insert(key, gate);
    return gate;
}

// Of what the user can ask for, only these leave the index alone; they may also wait on the
// network or a password for minutes, which must not hold up a refresh.
bool leavesIndexAlone(const QStringList &args)
{
    static const QStringList networkOnly{QStringLiteral("push"), QStringLiteral("fetch")};
    return networkOnly.contains(args.value(0));
}

// Git refused because another git process held the index lock: nothing was changed.
bool heldByAnotherGit(const GitResult &result)
{
    static const QByteArray held("index.lock': File exists");
    return result.started && (result.err.contains(held) || result.out.contains(held));
}

bool isStatus(const QStringList &args)
{
    return args.value(0) == QLatin1String("status");
}

// A status refreshes git's stat cache in the index when it can take the lock, which keeps
// the next status of a big tree fast. It never waits for the gate: while one of our own
// changes runs, it reads without the lock instead.
GitResult runStatus(const std::shared_ptr<std::mutex> &gate, const QString &folder, const QStringList &args,
                    GitRunner::Options options)
{
    std::unique_lock lock(*gate, std::defer_lock);
    if (!options.background && !lock.try_lock())
        options.background = true;
    return GitRunner::run(folder, args, options);
}

} // namespace

struct Repository::StatusNotes {
    std::mutex mutex;
    std::optional<RenameOrigins> renames;
    QSet<QString> added;
};

Repository::Repository(const QString &path, GitLog log)
    : m_path(path.endsWith(QLatin1Char('/')) && path.size() > 1 ? path.chopped(1) : path), m_log(std::move(log)),
      m_statusNotes(std::make_shared<StatusNotes>()), m_indexGate(indexGateFor(m_path))
{
}

void Repository::noteStatus(const StatusMap &status) const
{
    QSet<QString> added;
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        if (it.value() == FileStatus::added)
            added.insert(it.key());
    const std::lock_guard lock(m_statusNotes->mutex);
    m_statusNotes->renames = status.renamedFrom;
    m_statusNotes->added = std::move(added);
}

bool Repository::statusSaidAdded(const QString &rel) const
{
    const std::lock_guard lock(m_statusNotes->mutex);
    return m_statusNotes->added.contains(rel);
}

std::optional<RenameOrigins> Repository::knownRenames() const
{
    const std::lock_guard lock(m_statusNotes->mutex);
    return m_statusNotes->renames;
}

RepositoryDiff Repository::diff() const
{
    return RepositoryDiff(*this);
}

RepositoryActions Repository::actions() const
{
    return RepositoryActions(*this);
}

GitResult Repository::git(const QStringList &args, bool mergeChannels, const QProcessEnvironment &extraEnv,
                          qint64 maxOutputBytes) const
{
    GitRunner::Options options;
    options.maxOutputBytes = maxOutputBytes;
    // Only a status may refresh the index; any other read that took the lock on the way
    // could make one of the user's changes fail.
    options.background = m_background || !isStatus(args);
    options.mergeChannels = mergeChannels;
    options.extraEnv = extraEnv;
    options.configCache = m_configCache;
    options.stop = m_stop;
    if (isStatus(args))
        return runStatus(m_indexGate, m_path, args, options);
    return GitRunner::run(m_path, args, options);
}

GitResult Repository::userAction(const QStringList &args, bool mergeChannels) const
{
    GitRunner::Options options;
    options.background = m_background;
    options.mergeChannels = mergeChannels;
    options.userAction = true;
    options.consent = m_programConsent;
    // The remote the user set up for a push or fetch may be a folder on this machine.
    options.extraTransports = {QStringLiteral("file")};
    std::unique_lock lock(*m_indexGate, std::defer_lock);
    if (!leavesIndexAlone(args))
        lock.lock();
    // The agent, or the user's terminal, runs git in the same tree: its status holds the index
    // lock for a moment, and git fails at once instead of waiting. Such a failure changed
    // nothing, so the action is tried again a few times over about a second and a half.
    GitResult result = GitRunner::run(m_path, args, options);
    for (int wait = 50; !result.ok() && wait <= 800 && heldByAnotherGit(result); wait *= 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        result = GitRunner::run(m_path, args, options);
    }
    return result;
}

GitFailure Repository::failure(const QStringList &args, const GitResult &result, const QString &text) const
{
    QString detail = GitRunner::failureMessage(GitRunner::commandLine(args), m_path, result);
    QString shown = text.isEmpty() ? detail : text;
    if (!result.withheld.isEmpty()) {
        // Git's own words would only say what was missing ("cannot run", "Permission denied"),
        // not that we left it out.
        const QString withheld = RepositoryProgramText::withheld(result.withheld);
        shown = withheld + QStringLiteral("\n\n") + shown;
        detail = withheld + QStringLiteral("\n\n") + detail;
    }
    m_log.error(detail);
    return {shown, detail};
}

std::optional<GitFailure> Repository::notStarted(const QStringList &args, const GitResult &result) const
{
    if (result.started)
        return std::nullopt;
    return failure(args, result);
}

std::optional<GitFailure> Repository::requireOpen() const
{
    if (m_isOpen)
        return std::nullopt;
    return GitFailure{QStringLiteral("The repository is not open."),
                      QStringLiteral("The repository at %1 is not open.").arg(m_path), RepositoryError::notOpen};
}

GitOutcome<> Repository::open()
{
    m_log.info(QStringLiteral("Opening repository at: ") + m_path);
    const QStringList args{QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")};
    const GitResult result = git(args);
    if (const std::optional<GitFailure> failed = notStarted(args, result))
        return *failed;
    if (result.exitCode == 0) {
        const QString top = FileName::decode(withoutLineFeed(result.out));
        // Git works on the whole tree; showing only the chosen sub-folder would leave its
        // changes unmarked and list files outside it.
        if (!top.isEmpty() && !sameFolder(top, m_path)) {
            m_log.info(QStringLiteral("%1 lies inside the working tree at %2; opening the top level of that tree")
                           .arg(FileName::display(m_path), FileName::display(top)));
            m_path = top;
            m_indexGate = indexGateFor(m_path);
        }
        m_isOpen = true;
        m_log.info(QStringLiteral("Repository opened successfully"));
        if (QFileInfo(m_path + QStringLiteral("/.gitmodules")).exists())
            m_log.info(submoduleNote());
        return GitOutcome<>::success();
    }
    if (const std::optional<QString> advice = unsafeOwnershipAdvice(result.err, m_path))
        return failure(args, result, *advice);
    m_log.error(QStringLiteral("Not a valid git repository: ") + m_path);
    return GitFailure{QStringLiteral("The folder is not a Git repository."),
                      GitRunner::failureMessage(GitRunner::commandLine(args), m_path, result), RepositoryError::invalidPath};
}

QString Repository::submoduleNote()
{
    return QStringLiteral("Edits inside a submodule's own working tree are not shown here until they are committed "
                          "in the submodule: the app does not let git into a submodule by itself, because the "
                          "submodule's own settings could make git run its programs.");
}

bool Repository::hasSubmodules() const
{
    return !SubmoduleGitDirs::find(GitDirectories::at(m_path)).isEmpty();
}

GitOutcome<QString> Repository::getCurrentBranch() const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QStringList args{QStringLiteral("branch"), QStringLiteral("--show-current")};
    const GitResult result = git(args);
    if (const std::optional<GitFailure> failed = notStarted(args, result))
        return *failed;
    const QString name = FileName::decode(withoutLineFeed(result.out)).trimmed();
    return name.isEmpty() ? QStringLiteral("HEAD") : name;
}

GitOutcome<BranchList> Repository::getAllBranches() const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    // Every field ends in NUL, so no name or path can be mistaken for a separator.
    const QStringList args{
        QStringLiteral("for-each-ref"),
        QStringLiteral("--format=%(refname)%00%(HEAD)%00%(symref)%00%(worktreepath)%00%(upstream)%00"),
        QStringLiteral("refs/heads/"), QStringLiteral("refs/remotes/")};
    const GitResult result = git(args);
    if (!result.ok())
        return failure(args, result);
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
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitResult result = git(kStatusArgs);
    // An empty map means "nothing changed"; a status that failed must not look like that.
    if (!result.ok())
        return failure(kStatusArgs, result);
    StatusMap status = parseStatus(result.out);
    noteStatus(status);
    return status;
}

GitOutcome<StatusMap> Repository::getStatusOf(const QStringList &paths) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    // Pathspecs are literal for every run (GitRunner), so a name with "*" or ":" is itself.
    const QStringList args = kStatusArgs + QStringList{QStringLiteral("--")} + paths;
    const GitResult result = git(args);
    if (!result.ok())
        return failure(kStatusArgs, result);
    return parseStatus(result.out);
}

GitOutcome<bool> Repository::holdsTrackedFiles(const QString &rel) const
{
    // The trailing "/" matches what lies below a folder, never a file of that name.
    const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--"),
                           rel + QLatin1Char('/')};
    // The first name answers; git is stopped there rather than listing a whole folder.
    const GitResult result = git(args, false, {}, 1);
    if (!result.ok() && !result.truncated)
        return failure(args, result);
    return !result.out.isEmpty();
}

GitOutcome<StatusMap> Repository::readStatus(const QString &folder, std::stop_token stop)
{
    // The window watches the index for changes made outside: a load that rewrote it would
    // be followed by a refresh of its own making.
    GitRunner::Options options;
    options.background = true;
    options.stop = std::move(stop);
    const GitResult result = runStatus(indexGateFor(folder), folder, kStatusArgs, options);
    if (!result.ok()) {
        const QString message = GitRunner::failureMessage(QStringLiteral("git status"), folder, result);
        return GitFailure{message, message};
    }
    return parseStatus(result.out);
}

StatusMap Repository::parseStatus(const QByteArray &porcelainZ)
{
    StatusMap map;
    forEachStatusRecord(porcelainZ, [&map](const QByteArray &code, const QByteArray &path, const QByteArray &origin) {
        // A name that is not UTF-8 is kept byte for byte, so every action still reaches it.
        const QString name = FileName::decode(path);
        map.insert(name, statusForCode(QString::fromLatin1(code)));
        // A copy's origin stays where it was: only a rename's old path is gone from the index.
        if (!origin.isEmpty() && code.contains('R'))
            map.renamedFrom.insert(name, FileName::decode(origin));
    });
    return map;
}

QStringList Repository::changedPaths(const QByteArray &porcelainZ)
{
    QStringList paths;
    forEachStatusRecord(porcelainZ, [&paths](const QByteArray &, QByteArray path, const QByteArray &origin) {
        if (path.endsWith('/'))
            path.chop(1);
        paths.append(FileName::decode(path));
        if (!origin.isEmpty())
            paths.append(FileName::decode(origin));
    });
    return paths;
}

GitOutcome<std::optional<UpstreamState>> Repository::upstreamState() const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QStringList nameArgs{QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                               QStringLiteral("--symbolic-full-name"), QStringLiteral("@{upstream}")};
    const GitResult name = git(nameArgs);
    if (const std::optional<GitFailure> failed = notStarted(nameArgs, name))
        return *failed;
    // No upstream, or a detached HEAD: git says so on stderr and exits non-zero.
    if (name.exitCode != 0)
        return std::optional<UpstreamState>();
    const GitOutcome<QString> branch = getCurrentBranch();
    if (!branch)
        return branch.failed<std::optional<UpstreamState>>();
    const QStringList countArgs{QStringLiteral("rev-list"), QStringLiteral("--left-right"), QStringLiteral("--count"),
                                QStringLiteral("HEAD...@{upstream}")};
    const GitResult counts = git(countArgs);
    if (!counts.ok())
        return failure(countArgs, counts);
    const QList<QByteArray> fields = withoutLineFeed(counts.out).split('\t');
    if (fields.size() != 2)
        return failure(countArgs, counts, QStringLiteral("Git gave no ahead/behind counts for the branch."));
    UpstreamState state;
    state.branch = branch.value();
    state.upstream = FileName::decode(withoutLineFeed(name.out));
    state.ahead = fields.at(0).toInt();
    state.behind = fields.at(1).toInt();
    return std::optional<UpstreamState>(state);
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
    m_log.info(QStringLiteral("🔍 relativePath - filePath: '") + file + QLatin1Char('\''));
    m_log.info(QStringLiteral("🔍 relativePath - repoPath: '") + m_path + QLatin1Char('\''));
    m_log.info(QStringLiteral("🔍 relativePath - hasPrefix: ") + (inside ? QStringLiteral("true") : QStringLiteral("false")));
    if (inside)
        return *inside;
    const QString name = file.section(QLatin1Char('/'), -1);
    m_log.warning(QStringLiteral("🔍 File path '") + file + QStringLiteral("' doesn't start with repo path '") + m_path
                  + QLatin1Char('\''));
    m_log.warning(QStringLiteral("🔍 Returning just filename: ") + name);
    return name;
}

GitOutcome<QString> Repository::relativePathForChange(const QString &file, const QString &operation) const
{
    const QString rel = relativePath(file);
    const std::optional<QString> inside = relativePathInside(file);
    // Mapping an outside path to a same-named file at the root would change the wrong file.
    if (!inside || inside->isEmpty())
        return GitFailure{QStringLiteral("Cannot %1 '%2': it is not inside the repository at %3").arg(operation, file, m_path),
                          {}};
    return rel;
}

GitOutcome<QStringList> Repository::relativePaths(const QStringList &files) const
{
    QStringList relative;
    for (const QString &file : files) {
        const std::optional<QString> rel = relativePathInside(file);
        if (!rel || rel->isEmpty())
            return GitFailure{QStringLiteral("%1 is not inside the repository %2").arg(file, m_path), {}};
        relative.append(*rel);
    }
    return relative;
}

std::optional<QString> Repository::getRemoteURL() const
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

GitOutcome<QString> Repository::userName() const
{
    const QStringList args{QStringLiteral("config"), QStringLiteral("user.name")};
    const GitResult result = git(args);
    if (const std::optional<GitFailure> failed = notStarted(args, result))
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
