#include "RepositoryContext.h"

#include "GitText.h"
#include "HiddenEntries.h"
#include "IndexFile.h"
#include "StatusParser.h"

#include <Platform/FileName.h>

#include <QDir>
#include <QHash>
#include <QSet>

#include <chrono>
#include <thread>

using GitText::withoutLineFeed;

namespace {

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
GitResult runStatus(const GitRunner &runner, const std::shared_ptr<std::mutex> &gate, const QString &folder,
                    const QStringList &args, GitRunner::Options options)
{
    std::unique_lock lock(*gate, std::defer_lock);
    if (!options.background && !lock.try_lock())
        options.background = true;
    return runner.run(folder, args, options);
}

} // namespace

struct RepositoryContext::StatusNotes {
    std::mutex mutex;
    std::optional<RenameOrigins> renames;
    QSet<QString> added;
    // Only a write of the index can set or clear the bits, so what was read is good until then.
    std::optional<std::pair<FileStamp, QHash<QString, HiddenFromStatus>>> hidden;
};

RepositoryContext::RepositoryContext(std::shared_ptr<GitRunner> runner, const QString &path, GitLog log)
    : m_runner(std::move(runner)), m_path(path.endsWith(QLatin1Char('/')) && path.size() > 1 ? path.chopped(1) : path), m_log(std::move(log)),
      m_indexGate(indexGateFor(m_path)), m_statusNotes(std::make_shared<StatusNotes>())
{
}

void RepositoryContext::openAt(const QString &topLevel, const QString &gitDirectory)
{
    if (topLevel != m_path) {
        m_path = topLevel;
        m_indexGate = indexGateFor(m_path);
    }
    m_gitDirectory = gitDirectory;
    m_heldItsGitFolder = GitDirectories::at(m_path).found();
    m_opened = m_gitDirectory.isEmpty() ? GitDirectories() : GitDirectories::of(m_gitDirectory, m_path);
    m_pin = pinNow();
    m_isOpen = true;
}

std::optional<GitDirectories::Pin> RepositoryContext::pinNow() const
{
    // The git folder as git named it at open, even where our reader found no common folder for it.
    GitDirectories named = m_opened;
    named.own = m_gitDirectory;
    return named.pin(m_path);
}

std::optional<QString> RepositoryContext::changedSinceOpen() const
{
    if (m_gitDirectory.isEmpty())
        return std::nullopt;
    // Three looks at each run are the price of knowing that git works in the folders the user
    // opened: git would follow a ".git" turned into a link, or a "commondir" written later, into
    // another repository, and commit there.
    if (m_pin && pinNow() == m_pin)
        return std::nullopt;
    return QStringLiteral("the git folder %1, its common folder or the working tree %2 is no longer the folder that "
                          "was opened: it was moved, replaced, or a link to another folder was put in its place")
        .arg(FileName::display(m_gitDirectory), FileName::display(m_path));
}

GitDirectories RepositoryContext::gitDirectories() const
{
    if (m_gitDirectory.isEmpty())
        return GitDirectories::at(m_path);
    if (m_heldItsGitFolder && !GitDirectories::at(m_path).found())
        return {};
    if (changedSinceOpen())
        return {};
    return m_opened;
}

std::optional<GitRunLocation> RepositoryContext::location() const
{
    if (m_gitDirectory.isEmpty())
        return std::nullopt;
    return GitRunLocation{m_gitDirectory, m_opened.common, m_path};
}

void RepositoryContext::answerOncePerAction()
{
    if (!m_programConsent)
        return;
    struct Answers {
        std::mutex mutex;
        QHash<QString, ConsentAnswer> byProgram; ///< fingerprint -> allowed or without
    };
    auto answers = std::make_shared<Answers>();
    m_programConsent = [asked = std::move(m_programConsent), answers](const RepositoryPrograms &programs) {
        const QStringList wanted = programs.fingerprints();
        {
            const std::lock_guard lock(answers->mutex);
            std::optional<ConsentAnswer> same;
            bool allKnown = !wanted.isEmpty();
            for (const QString &one : wanted) {
                const auto found = answers->byProgram.constFind(one);
                if (found == answers->byProgram.constEnd()
                    || (same && found->allows() != same->allows())) {
                    allKnown = false;
                    break;
                }
                same = *found;
            }
            if (allKnown && same)
                return *same;
        }
        const ConsentAnswer answer = asked(programs);
        if (!answer.cancels() && !answer.refuses()) {
            const std::lock_guard lock(answers->mutex);
            for (const QString &one : wanted)
                answers->byProgram.insert(one, answer);
        }
        return answer;
    };
}

void RepositoryContext::noteStatus(const StatusMap &status) const
{
    QSet<QString> added;
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        if (it.value() == FileStatus::added)
            added.insert(it.key());
    const std::lock_guard lock(m_statusNotes->mutex);
    m_statusNotes->renames = status.renamedFrom;
    m_statusNotes->added = std::move(added);
}

bool RepositoryContext::statusSaidAdded(const QString &rel) const
{
    const std::lock_guard lock(m_statusNotes->mutex);
    return m_statusNotes->added.contains(rel);
}

GitOutcome<QHash<QString, HiddenFromStatus>> RepositoryContext::hiddenEntries() const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    // Stamped before git reads it: an index written meanwhile is read again next time.
    const GitDirectories dirs = gitDirectories();
    const FileStamp index = dirs.found() ? stampOf(dirs.own + QStringLiteral("/index")) : FileStamp{};
    {
        const std::lock_guard lock(m_statusNotes->mutex);
        if (index.exists && m_statusNotes->hidden && m_statusNotes->hidden->first == index)
            return m_statusNotes->hidden->second;
    }
    // Read from the index itself where it is a form this program reads: git can only print every
    // entry of it, which on a large repository costs more than the status that needs the answer.
    // Its checksum is left to git, which reads the same index in the same refresh (the status, or
    // what is staged) and refuses one that does not match; hashing it here would cost more than
    // the whole read.
    QHash<QString, HiddenFromStatus> entries;
    const std::optional<IndexFile::Read> read = IndexFile::forEach(
        index.path,
        [&entries](const IndexFile::Entry &entry) {
            if (entry.assumeUnchanged || entry.skipWorktree)
                entries.insert(FileName::decode(QByteArray(entry.path.data(), qsizetype(entry.path.size()))),
                               hiddenFromStatusOfBits(entry.skipWorktree, entry.assumeUnchanged));
        },
        nullptr, IndexFile::Checksum::unchecked);
    if (!read || !(read->stamp == index)) {
        const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-v"), QStringLiteral("-z")};
        const GitResult result = git(args);
        if (!result.ok())
            return failure(args, result);
        entries = HiddenEntries::parseTags(result.out);
    }
    const std::lock_guard lock(m_statusNotes->mutex);
    m_statusNotes->hidden = std::make_pair(index, entries);
    return entries;
}

void RepositoryContext::noteHiddenEntries(const FileStamp &index, const QHash<QString, HiddenFromStatus> &entries) const
{
    if (!index.exists)
        return;
    const std::lock_guard lock(m_statusNotes->mutex);
    m_statusNotes->hidden = std::make_pair(index, entries);
}

GitOutcome<QList<QByteArray>> RepositoryContext::hashedAsIndexed(const QStringList &relative) const
{
    QList<QByteArray> ids;
    for (const QStringList &piece : HiddenEntries::inPieces(relative)) {
        const QStringList args = QStringList{QStringLiteral("hash-object"), QStringLiteral("--")} + piece;
        const GitResult hashed = git(args);
        if (!hashed.ok())
            return failure(args.mid(0, 1), hashed);
        const QList<QByteArray> lines = hashed.out.trimmed().split('\n');
        if (lines.size() != piece.size())
            return GitFailure{QStringLiteral("git hash-object gave an answer it should not"), QString::fromUtf8(hashed.out)};
        for (const QByteArray &line : lines)
            ids.append(line.trimmed());
    }
    return ids;
}

std::optional<RenameOrigins> RepositoryContext::knownRenames() const
{
    const std::lock_guard lock(m_statusNotes->mutex);
    return m_statusNotes->renames;
}

GitResult RepositoryContext::git(const QStringList &args, bool mergeChannels, const GitRunVariant &variant,
                                 qint64 maxOutputBytes) const
{
    return read(args, mergeChannels, variant, maxOutputBytes, {});
}

GitResult RepositoryContext::gitReading(const QStringList &args, const QByteArray &input, const GitRunVariant &variant,
                                        qint64 maxOutputBytes) const
{
    return read(args, false, variant, maxOutputBytes, input);
}

GitResult RepositoryContext::read(const QStringList &args, bool mergeChannels, const GitRunVariant &variant,
                                  qint64 maxOutputBytes, const QByteArray &input) const
{
    if (const std::optional<GitResult> refused = refusedBeforeStart(variant))
        return *refused;
    GitRunner::Options options;
    options.maxOutputBytes = maxOutputBytes;
    options.standardInput = input;
    // Only a status may refresh the index; any other read that took the lock on the way
    // could make one of the user's changes fail.
    options.background = m_background || !isStatus(args);
    options.mergeChannels = mergeChannels;
    options.location = location();
    options.variant = variant;
    options.configCache = m_configCache;
    options.stop = m_stop;
    if (isStatus(args))
        return runStatus(*m_runner, m_indexGate, m_path, args, options);
    return m_runner->run(m_path, args, options);
}

GitResult RepositoryContext::gitAfterStop(const QStringList &args) const
{
    RepositoryContext reader = *this;
    reader.m_stop = {};
    return reader.git(args);
}

GitRunner::Options RepositoryContext::userActionOptions(std::optional<GitAction> action, bool mergeChannels,
                                                       const GitRunVariant &variant) const
{
    GitRunner::Options options;
    options.action = action;
    options.background = m_background;
    options.mergeChannels = mergeChannels;
    options.userAction = true;
    options.location = location();
    options.variant = variant;
    options.consent = m_programConsent;
    // Set only by an action that can be cancelled (a commit, a push, an update): its git ends,
    // hooks and all.
    options.stop = m_stop;
    return options;
}

GitOutcome<RepositoryPrograms> RepositoryContext::programsFor(const QList<GitAction> &kinds) const
{
    const QStringList args{QStringLiteral("config"), QStringLiteral("--list")};
    if (const std::optional<GitResult> refused = refusedBeforeStart({}))
        return failure(args, *refused, QString::fromUtf8(refused->err));
    RepositoryPrograms all;
    QSet<QString> known;
    for (const GitAction kind : kinds) {
        const GitRunner::Programs found = m_runner->programsFor(m_path, kind, userActionOptions(kind, false, {}));
        if (found.refused)
            return failure(args, *found.refused, QString::fromUtf8(found.refused->err));
        all.repository = found.programs.repository;
        for (const RepositoryProgram &program : found.programs.programs) {
            if (known.contains(program.fingerprint))
                continue;
            known.insert(program.fingerprint);
            all.programs.append(program);
        }
    }
    // One question for the whole action: what no single run of it would refuse may still be
    // more than the question can show.
    if (const std::optional<QString> unaskable = all.unaskable())
        return GitFailure{*unaskable, *unaskable};
    return all;
}

GitResult RepositoryContext::userAction(const QStringList &args, bool mergeChannels,
                                        std::optional<GitAction> action, const GitRunVariant &variant) const
{
    if (const std::optional<GitResult> refused = refusedBeforeStart(variant))
        return *refused;
    const GitRunner::Options options = userActionOptions(action, mergeChannels, variant);
    // A remote that is a folder on this machine is reached only after a yes that named it
    // (GitRunner): its hooks run on a push.
    std::unique_lock lock(*m_indexGate, std::defer_lock);
    if (!leavesIndexAlone(args))
        lock.lock();
    // The agent, or the user's terminal, runs git in the same tree: its status holds the index
    // lock for a moment, and git fails at once instead of waiting. Such a failure changed
    // nothing, so the action is tried again a few times over about a second and a half.
    GitResult result = m_runner->run(m_path, args, options);
    for (int wait = 50; !result.ok() && wait <= 800 && heldByAnotherGit(result); wait *= 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        result = m_runner->run(m_path, args, options);
    }
    return result;
}

std::optional<GitResult> RepositoryContext::refusedBeforeStart(const GitRunVariant &variant) const
{
    std::optional<QString> why;
    if (const std::optional<QString> moved = changedSinceOpen())
        why = *moved + QStringLiteral(". Open the repository again to work there.");
    if (!why && !m_gitDirectory.isEmpty()) {
        // git opens the index and waits on it when it is a pipe or a device, until the run's
        // deadline (an hour for the user's action): that is said at once instead.
        const QString index =
            variant.indexFile.isEmpty() ? m_gitDirectory + QStringLiteral("/index") : variant.indexFile;
        const FileStamp stamp = stampOf(index);
        if (stamp.exists && !stamp.isRegular())
            why = QStringLiteral("the index %1 is not a regular file (a pipe, a device or a folder was put in its "
                                 "place), and git would wait on it. Nothing is read until it is a file again.")
                      .arg(FileName::display(index));
    }
    if (!why)
        return std::nullopt;
    GitResult refused;
    refused.started = true;
    refused.exitCode = 128;
    refused.err = QStringLiteral("git was not run: %1").arg(*why).toUtf8();
    return refused;
}

GitFailure RepositoryContext::failure(const QStringList &args, const GitResult &result, const QString &text) const
{
    QString detail = GitRunner::failureMessage(GitRunner::commandLine(args), m_path, result);
    QString shown = text.isEmpty() ? detail : text;
    GitFailure failed;
    if (!result.withheld.isEmpty()) {
        // Git's own words come first, then what we left out: they would only say what was
        // missing ("cannot run", "transport 'file' not allowed"), not that we left it out.
        const bool folderRefused = (result.err + result.out).contains("transport 'file' not allowed");
        const QString withheld = RepositoryProgramText::withheld(result.withheld, folderRefused);
        shown += QStringLiteral("\n\n") + withheld;
        detail += QStringLiteral("\n\n") + withheld;
        failed.mayAskAgain = true;
    }
    failed.declined = result.declined;
    failed.stopped = result.stopped && !result.declined;
    failed.timedOut = result.timedOut;
    if (!failed.declined)
        m_log.error(detail);
    failed.text = shown;
    failed.detail = detail;
    return failed;
}

std::optional<GitFailure> RepositoryContext::notStarted(const QStringList &args, const GitResult &result) const
{
    if (result.started)
        return std::nullopt;
    return failure(args, result);
}

std::optional<GitFailure> RepositoryContext::requireOpen() const
{
    if (m_isOpen)
        return std::nullopt;
    return GitFailure{QStringLiteral("The repository is not open."),
                      QStringLiteral("The repository at %1 is not open.").arg(m_path), RepositoryError::notOpen};
}

GitOutcome<QString> RepositoryContext::currentBranch() const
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

std::optional<QString> RepositoryContext::relativePathInside(const QString &file) const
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

QString RepositoryContext::relativePath(const QString &file) const
{
    const std::optional<QString> inside = relativePathInside(file);
    if (inside)
        return *inside;
    const QString name = file.section(QLatin1Char('/'), -1);
    m_log.warning(QStringLiteral("%1 lies outside the repository at %2; read as %3 at its top").arg(file, m_path, name));
    return name;
}

GitOutcome<QString> RepositoryContext::relativePathForChange(const QString &file, const QString &operation) const
{
    const QString rel = relativePath(file);
    const std::optional<QString> inside = relativePathInside(file);
    // Mapping an outside path to a same-named file at the root would change the wrong file.
    if (!inside || inside->isEmpty())
        return GitFailure{QStringLiteral("Cannot %1 '%2': it is not inside the repository at %3").arg(operation, file, m_path),
                          {}};
    return rel;
}

GitOutcome<QStringList> RepositoryContext::relativePaths(const QStringList &files) const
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
