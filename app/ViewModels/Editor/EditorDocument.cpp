#include "EditorDocument.h"

#include "Platform/Clock.h"
#include "Platform/FileAccess.h"
#include "Platform/FileName.h"
#include "Services/AtomicWrite.h"
#include "Services/Prompter.h"
#include "Services/EditRecovery.h"
#include "Git/Repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <Platform/Background.h>
#include <QLocale>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Timestamps come from a coarse kernel clock (and whole seconds on some file systems): a
// file rewritten this soon after we read it can keep its old stamp. Such a recent stamp
// proves nothing, so the content is compared instead.
constexpr qint64 kRacyStampMs = 2000;

EditorDocument::DiskStamp diskStampOf(const QString &path)
{
    EditorDocument::DiskStamp stamp;
    struct stat info {};
    if (::stat(FileName::encode(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = info.st_size;
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp.inode = info.st_ino;
    return stamp;
}

// Whether the file's mode lets this user write it. An atomic save replaces the file whatever
// its mode, and root passes every permission check, so the mode is read as what the owner
// asked for: root is held back only by a file nobody may write.
bool modeForbidsWriting(const QString &path)
{
    struct stat info {};
    if (::stat(FileName::encode(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const uid_t user = ::geteuid();
    if (user == 0)
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (info.st_uid == user)
        return (info.st_mode & S_IWUSR) == 0;
    bool member = info.st_gid == ::getegid();
    if (!member) {
        gid_t groups[256];
        const int count = ::getgroups(256, groups);
        for (int i = 0; i < count && !member; ++i)
            member = groups[i] == info.st_gid;
    }
    return (info.st_mode & (member ? S_IWGRP : S_IWOTH)) == 0;
}

// What stands at a path that is no longer a regular file; empty while it is one, or nothing is
// there at all (a vanished file is said as deleted).
QString nonFileKind(const QString &path)
{
    struct stat info {};
    if (::lstat(FileName::encode(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("no longer a regular file");
}

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QString displayName(const QString &path)
{
    return FileName::display(QFileInfo(path).fileName());
}

// How many numbered copy names ("<name> copy 2" ...) git is asked about when a file loads, and
// how many are tried at most outside a repository or for a file git sees.
constexpr int kCheckedCopyNumbers = 9;
constexpr int kMostCopyNames = 1000;

// Names a copy of `path` may take beside it, best first: "<base> copy<suffix>" and numbered
// ones up to `numbered`, then, with `others`, forms an ignore rule written for the file's own
// name or suffix matches too ("<base>.copy<suffix>", "<name>.copy", "<name>~"). The suffix
// starts at the name's first dot after its first character, so ".env" has none.
QStringList copyCandidates(const QString &path, int numbered, bool others)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot);
    QStringList names{base + QStringLiteral(" copy") + suffix};
    for (int n = 2; n <= numbered; ++n)
        names.append(base + QStringLiteral(" copy %1").arg(n) + suffix);
    if (others)
        names << base + QStringLiteral(".copy") + suffix << name + QStringLiteral(".copy") << name + QLatin1Char('~');
    names.removeDuplicates();
    const QDir folder = info.dir();
    for (QString &each : names)
        each = folder.filePath(each);
    return names;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'g', 3);
}

} // namespace

/// What a read on the worker found, applied on the main thread.
struct EditorDocument::LoadOutcome {
    DiskStamp stamp;
    bool isLink = false;
    bool writeProtected = false; ///< the file's mode does not let this user write it
    FileAccess::ReadResult::Status status = FileAccess::ReadResult::Status::failed;
    QString text;     ///< the decoded text (the beginning, for a file over the cap)
    bool linesCut = false; ///< lines past kLongestLine were cut in `text`
    QString error;    ///< why nothing can be shown
    QByteArray digest;
};

namespace {

QString cutLongLines(const QString &text, bool *cut)
{
    *cut = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (end - start > EditorDocument::kLongestLine) {
            *cut = true;
            break;
        }
        start = end + 1;
    }
    if (!*cut)
        return text;
    QString shown;
    shown.reserve(text.size());
    start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last)
            end = text.size();
        if (end - start > EditorDocument::kLongestLine) {
            shown += QStringView(text).mid(start, EditorDocument::kLongestLine);
            shown += QChar(0x2026);
        } else {
            shown += QStringView(text).mid(start, end - start);
        }
        if (!last)
            shown += QLatin1Char('\n');
        start = end + 1;
    }
    return shown;
}

// The folder whose files the document may read: the working tree, else the file's own folder.
QString confinementOf(const QString &path, const QString &root)
{
    return root.isEmpty() ? QFileInfo(path).absolutePath() : root;
}

EditorDocument::LoadOutcome readForEditing(const QString &path, qint64 cap, const QString &root)
{
    using Status = FileAccess::ReadResult::Status;
    EditorDocument::LoadOutcome outcome;
    // The stamp is taken before reading: a change in between then looks like a change since
    // the read, which asks the user, rather than a read that missed it.
    outcome.stamp = diskStampOf(path);
    FileAccess::ReadResult read = FileAccess::readInWorkingTree(path, confinementOf(path, root), cap);
    // A link shows where it points, as git keeps it: never the file it leads to.
    outcome.isLink = read.symbolicLink;
    outcome.status = read.status;
    outcome.writeProtected = !read.symbolicLink && modeForbidsWriting(path);
    if (read.status != Status::ok && read.status != Status::tooLarge) {
        outcome.error = read.error;
        return outcome;
    }
    outcome.digest = digestOf(read.bytes);
    QByteArray bytes = read.bytes;
    if (read.status == Status::tooLarge) {
        // The cut may fall inside a character: drop its leading bytes rather than call the file broken.
        qsizetype keep = bytes.size();
        for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
            const uchar c = uchar(bytes.at(bytes.size() - back));
            if ((c & 0xC0) == 0xC0) { // the lead byte of a sequence
                const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                if (length > back)
                    keep = bytes.size() - back;
                break;
            }
            if ((c & 0x80) == 0)
                break;
        }
        bytes.truncate(keep);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    outcome.text = utf8.decode(bytes);
    if (utf8.hasError()) {
        outcome.status = Status::failed;
        outcome.text.clear();
        outcome.error = QStringLiteral("The file is not valid UTF-8 text.");
        return outcome;
    }
    outcome.text = cutLongLines(outcome.text, &outcome.linesCut);
    return outcome;
}

} // namespace

QStringList EditorDocument::externalChangeButtons()
{
    return {QStringLiteral("Keep Editing"), QStringLiteral("Overwrite"), QStringLiteral("Reload from Disk"),
            QStringLiteral("Keep Both")};
}

QStringList EditorDocument::writeProtectedButtons()
{
    return {QStringLiteral("Keep Editing"), QStringLiteral("Save Anyway"), QStringLiteral("Discard Edits")};
}

QString EditorDocument::writeProtectedNotice(const QString &name)
{
    return QStringLiteral("\u201c%1\u201d is read-only: its permissions do not allow writing it. Your edits are "
                          "kept here and not saved automatically; saving asks before replacing the file.")
        .arg(name);
}

QStringList EditorDocument::deletedFileButtons()
{
    return {QStringLiteral("Keep Editing"), QStringLiteral("Save As\u2026"), QStringLiteral("Save Here")};
}

QStringList EditorDocument::replacedFileButtons()
{
    return {QStringLiteral("Keep Editing"), QStringLiteral("Save As\u2026")};
}

QStringList EditorDocument::unsavedEditsButtons()
{
    return {QStringLiteral("Keep Editing"), QStringLiteral("Save"), QStringLiteral("Discard")};
}

EditorDocument::EditorDocument(QObject *parent) : EditorDocument(Clock::system(), nullptr, parent) {}

EditorDocument::EditorDocument(Clock &clock, OwnWrites *ownWrites, QObject *parent)
    : QObject(parent), m_clock(clock), m_ownWrites(ownWrites)
{
}

EditorDocument::~EditorDocument() = default;

EditorDocument::IgnoreCheck EditorDocument::ignoreCheckOf(std::shared_ptr<const Repository> repository)
{
    if (!repository)
        return {};
    return [repository](const QStringList &paths) -> std::optional<QSet<QString>> {
        Repository reader = *repository;
        reader.setBackground(true);
        QStringList inside;
        for (const QString &path : paths) {
            const std::optional<QString> relative = reader.relativePathInside(path);
            if (!relative || relative->isEmpty())
                return std::nullopt;
            inside.append(*relative);
        }
        const GitOutcome<QSet<QString>> ignored = reader.ignoredAmong(inside);
        if (!ignored)
            return std::nullopt;
        QSet<QString> answer;
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (ignored.value().contains(inside.at(i)))
                answer.insert(paths.at(i));
        return answer;
    };
}

void EditorDocument::setWorkingTree(const QString &root)
{
    m_root = root;
}

void EditorDocument::open(const QString &path)
{
    m_load.cancel();
    m_reloadingFromDisk = false;
    m_staleBase = false;
    m_restoredBase.clear();
    ++m_revision;
    if (path != m_path) {
        m_originalContent.clear();
        m_copyPath.clear();
        m_copyNotice.clear();
        m_copyCheck.cancel();
    }
    m_path = path;
    m_content = m_originalContent;
    m_hasUnsavedChanges = false;
    m_notice.clear();
    m_stamp = {};
    m_digest.clear();
    if (path.isEmpty()) {
        m_loading = false;
        m_readOnly = true;
        Q_EMIT changed();
        return;
    }
    m_loading = true;
    m_stampTakenMs = m_clock.now().toMSecsSinceEpoch();
    m_copyNames = {};
    if (m_ignoreCheck)
        // Most files are not ignored, and their copies need no name chosen in advance: one run
        // answers for them; the names a copy may take are asked about only for an ignored file.
        m_copyNamesCheck.run(
            [check = m_ignoreCheck, path]() -> std::optional<CopyNames> {
                const std::optional<QSet<QString>> original = check({path});
                if (!original)
                    return std::nullopt;
                if (!original->contains(path))
                    return CopyNames{true, false, {}};
                const std::optional<QSet<QString>> names = check(copyCandidates(path, kCheckedCopyNumbers, true));
                if (!names)
                    return std::nullopt;
                return CopyNames{true, true, *names};
            },
            [this, path](const std::optional<CopyNames> &names) {
                if (names && path == m_path)
                    m_copyNames = *names;
            });
    else
        m_copyNamesCheck.cancel();
    Q_EMIT changed();
    // The result always arrives through the event loop, even for a read that is already done,
    // so callers see loaded() after open() returned.
    m_load.run([path, cap = m_readCap, root = m_root] { return readForEditing(path, cap, root); },
        [this](const LoadOutcome &outcome) { apply(outcome); });
}

void EditorDocument::apply(const LoadOutcome &outcome)
{
    using Status = FileAccess::ReadResult::Status;
    m_loading = false;
    ++m_revision;
    m_stamp = outcome.stamp;
    m_digest = outcome.digest;
    m_hasUnsavedChanges = false;
    m_writeProtected = false;
    const QString name = displayName(m_path);
    switch (outcome.status) {
    case Status::ok:
        m_content = m_originalContent = outcome.text;
        // Saving goes to the link's own path, which writeAtomically refuses: say so up front.
        m_readOnly = outcome.isLink || outcome.linesCut;
        m_writeProtected = !m_readOnly && outcome.writeProtected;
        if (outcome.linesCut)
            m_notice = QStringLiteral("\u201c%1\u201d has lines longer than %2 characters. They are shown cut, "
                                      "read-only.").arg(name, QLocale(QLocale::English).toString(qlonglong(kLongestLine)));
        else if (outcome.isLink)
            m_notice = QStringLiteral("\u201c%1\u201d is a symbolic link. Where it points is shown, read-only: the "
                                      "application never reads or writes through links.").arg(name);
        else if (m_writeProtected)
            m_notice = writeProtectedNotice(name);
        else if (m_reloadingFromDisk)
            m_notice = QStringLiteral("\u201c%1\u201d was changed by another program and has been reloaded.").arg(name);
        else
            m_notice.clear();
        break;
    case Status::tooLarge:
        m_content = m_originalContent = outcome.text;
        m_readOnly = true;
        m_notice = QStringLiteral("\u201c%1\u201d is larger than %2 MB. Only its beginning is shown, read-only.")
                       .arg(name, megabytes(m_readCap));
        break;
    case Status::notRegular:
    case Status::failed:
        m_content = m_originalContent = QStringLiteral("Error loading file: ") + outcome.error;
        m_readOnly = true; // never write the error text over a file we could not read
        m_notice.clear();
        break;
    }
    Q_EMIT changed();
    Q_EMIT loaded();
}

void EditorDocument::edit(const QString &text)
{
    if (isReadOnly())
        return;
    if (text == m_content)
        return;
    m_content = text;
    ++m_revision;
    m_hasUnsavedChanges = m_content != m_originalContent;
    Q_EMIT changed();
    Q_EMIT edited();
}

bool EditorDocument::restoreEdits(const QString &text, const QByteArray &base)
{
    if (isReadOnly())
        return false;
    m_content = text;
    ++m_revision;
    m_hasUnsavedChanges = m_content != m_originalContent;
    // Typed on another version than the one now loaded (or nobody knows which): another program
    // wrote the file since, and saving must not replace that unseen.
    m_staleBase = m_hasUnsavedChanges && (base.isEmpty() || base != m_digest);
    m_restoredBase = m_staleBase ? base : QByteArray();
    if (!m_staleBase)
        m_notice = QStringLiteral("Edits kept when ZeltoWorks last ended were restored. They are not saved yet.");
    else if (base.isEmpty())
        m_notice = QStringLiteral("Edits kept when ZeltoWorks last ended were restored. They are not saved yet, "
                                  "and whether \u201c%1\u201d changed since they were typed is not known: saving "
                                  "asks which version to keep.").arg(displayName(m_path));
    else
        m_notice = QStringLiteral("Edits kept when ZeltoWorks last ended were restored, but \u201c%1\u201d was "
                                  "changed by another program since they were typed. They are not saved yet; "
                                  "saving asks which version to keep.").arg(displayName(m_path));
    Q_EMIT changed();
    return true;
}

QString EditorDocument::notice() const
{
    QStringList lines;
    for (const QString *line : {&m_notice, &m_copyNotice, &m_keepProblem})
        if (!line->isEmpty())
            lines.append(*line);
    return lines.join(QLatin1Char('\n'));
}

void EditorDocument::setKeepProblem(const QString &problem)
{
    if (m_keepProblem == problem)
        return;
    m_keepProblem = problem;
    Q_EMIT changed();
}

void EditorDocument::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT changed();
}

void EditorDocument::remember(const DiskStamp &stamp, const QByteArray &bytes)
{
    m_stamp = stamp;
    m_digest = digestOf(bytes);
}

bool EditorDocument::changedOnDisk() const
{
    if (m_staleBase)
        return true;
    const DiskStamp now = diskStampOf(m_path);
    if (now != m_stamp)
        return true;
    // Without bytes from the last read (a folder, a FIFO, a failed read) the stamp has to do.
    if (!now.exists || m_digest.isEmpty())
        return false;
    if (now.modifiedNs / 1000000 + kRacyStampMs < m_stampTakenMs)
        return false;
    const FileAccess::ReadResult read = FileAccess::readInWorkingTree(m_path, confinementOf(m_path, m_root), m_readCap);
    const bool readSomething = read.ok() || read.status == FileAccess::ReadResult::Status::tooLarge;
    return !readSomething || digestOf(read.bytes) != m_digest;
}

void EditorDocument::checkDisk()
{
    if (m_path.isEmpty() || m_loading || !changedOnDisk())
        return;
    if (!m_hasUnsavedChanges) {
        open(m_path);
        m_reloadingFromDisk = true;
        return;
    }
    if (!diskStampOf(m_path).exists) {
        setNotice(QStringLiteral("\u201c%1\u201d was deleted by another program. Your edits are kept; "
                                 "saving asks where to save them.")
                      .arg(displayName(m_path)));
        return;
    }
    if (const QString kind = nonFileKind(m_path); !kind.isEmpty()) {
        setNotice(QStringLiteral("\u201c%1\u201d is now %2. Your edits are kept; saving asks where to save them.")
                      .arg(displayName(m_path), kind));
        return;
    }
    setNotice(QStringLiteral("\u201c%1\u201d was changed on disk by another program. Your edits are kept; "
                             "saving asks which version to keep.")
                  .arg(displayName(m_path)));
}

EditorDocument::SaveResult EditorDocument::keepBoth(Prompter &prompter, const QByteArray &bytes, QString *failure)
{
    QStringList names;
    CopyVisibility visibility = CopyVisibility::noRepository;
    QString whyAsk;
    if (!m_ignoreCheck) {
        names = copyCandidates(m_path, kMostCopyNames, false);
    } else if (!m_copyNames.known) {
        whyAsk = QStringLiteral("Whether git ignores \"%1\" could not be found out, so a copy beside it might be seen "
                                "by git (and committed) while the file itself is not.")
                     .arg(displayName(m_path));
    } else if (m_copyNames.originalIgnored) {
        // The copy is as private as the file only under a name an ignore rule matches too.
        for (const QString &name : copyCandidates(m_path, kCheckedCopyNumbers, true))
            if (m_copyNames.ignored.contains(name))
                names.append(name);
        visibility = CopyVisibility::ignored;
        whyAsk = QStringLiteral("\"%1\" is ignored by git, and no free name for a copy beside it is ignored too: a "
                                "copy there would be seen by git (and could be committed).")
                     .arg(displayName(m_path));
    } else {
        names = copyCandidates(m_path, kMostCopyNames, false);
    }

    for (const QString &name : std::as_const(names)) {
        // The name is taken in the same step that writes the file: one that appeared since it
        // was found free (a file, a link) is left as it is and the next name is tried.
        bool taken = false;
        const std::optional<QString> error =
            writeFileAtomically(name, bytes, m_ownWrites, FileAccess::Existing::refuse, &taken);
        if (taken)
            continue;
        if (error) {
            *failure = *error;
            return SaveResult::failed;
        }
        // A copy of a file git sees may still match a rule of its own ("* copy.*"): git is asked.
        if (m_ignoreCheck && visibility != CopyVisibility::ignored)
            visibility = CopyVisibility::checking;
        Q_EMIT saved(name);
        open(m_path);
        m_copyPath = name;
        noteCopy(name, visibility);
        return SaveResult::savedAsCopy;
    }
    if (whyAsk.isEmpty()) {
        *failure = QStringLiteral("There is no free name for a copy of \"%1\" beside it.").arg(displayName(m_path));
        return SaveResult::failed;
    }
    const int choice = prompter.alert(QStringLiteral("Where Should the Copy Go?"),
                                      whyAsk + QStringLiteral(" Your edits are not saved yet: Save As chooses where "
                                                              "the copy goes."),
                                      replacedFileButtons(), Prompter::Style::Warning);
    if (choice != 1)
        return SaveResult::kept;
    const std::optional<QString> chosen =
        prompter.chooseSaveFile(QStringLiteral("Save Copy As"), copyCandidates(m_path, 1, false).value(0));
    if (!chosen)
        return SaveResult::kept;
    if (const std::optional<QString> error = writeFileAtomically(*chosen, bytes, m_ownWrites)) {
        *failure = *error;
        return SaveResult::failed;
    }
    Q_EMIT saved(*chosen);
    open(m_path);
    m_copyPath = *chosen;
    noteCopy(*chosen, m_ignoreCheck ? CopyVisibility::checking : CopyVisibility::noRepository);
    return SaveResult::savedAsCopy;
}

void EditorDocument::noteCopy(const QString &copy, CopyVisibility visibility)
{
    const bool beside = QFileInfo(copy).absolutePath() == QFileInfo(m_path).absolutePath();
    const QString inTree = m_root.isEmpty() ? copy : QDir(m_root).relativeFilePath(copy);
    const QString shown = FileName::display(beside ? QFileInfo(copy).fileName()
                                                   : inTree.startsWith(QStringLiteral("../")) ? copy : inTree);
    QString notice = QStringLiteral("Your edits were saved to a copy, \u201c%1\u201d").arg(shown);
    switch (visibility) {
    case CopyVisibility::noRepository: notice += QLatin1Char('.'); break;
    case CopyVisibility::ignored: notice += QStringLiteral(", which is ignored by git."); break;
    case CopyVisibility::seen: notice += QStringLiteral(", which git sees: it is not ignored."); break;
    case CopyVisibility::checking: notice += QStringLiteral("; whether git sees it is being checked."); break;
    case CopyVisibility::unknown: notice += QStringLiteral("; whether git sees it could not be found out."); break;
    }
    notice += QStringLiteral(" \u201c%1\u201d shows its version on disk.").arg(displayName(m_path));
    m_copyNotice = notice;
    Q_EMIT changed();
    // Only a copy whose answer is still to come asks git; both callers ask only with a check.
    if (visibility != CopyVisibility::checking || !m_ignoreCheck)
        return;
    m_copyCheck.run([check = m_ignoreCheck, copy] { return check({copy}); },
                    [this, copy](const std::optional<QSet<QString>> &ignored) {
                        if (m_copyPath != copy)
                            return;
                        noteCopy(copy, !ignored ? CopyVisibility::unknown
                                       : ignored->contains(copy) ? CopyVisibility::ignored
                                                                 : CopyVisibility::seen);
                    });
}

EditorDocument::SaveResult EditorDocument::saveEdits(Prompter *prompter, QString *failure)
{
    if (isReadOnly() || !m_hasUnsavedChanges)
        return SaveResult::nothingToSave;

    const QByteArray bytes = m_content.toUtf8();
    const QString target = m_path;
    // A file changed, deleted or replaced since asks about that first: for a read-only file
    // that became a folder, Save As is the only way, and a changed one asks which version wins.
    const bool diskChanged = changedOnDisk();
    if (m_writeProtected && !diskChanged) {
        // Nothing lands in a file its owner marked read-only unless the user says so, each time.
        if (!prompter) {
            setNotice(writeProtectedNotice(displayName(m_path)));
            return SaveResult::kept;
        }
        const int choice = prompter->alert(
            QStringLiteral("File Is Read-Only"),
            QStringLiteral("\"%1\" is read-only: its permissions do not allow writing it. Save Anyway replaces the "
                           "file with your edits and leaves it read-only.")
                .arg(displayName(m_path)),
            writeProtectedButtons(), Prompter::Style::Warning);
        switch (choice) {
        case 1: break; // save anyway
        case 2: open(m_path); return SaveResult::reloaded;
        default: return SaveResult::kept;
        }
    }
    const QString replacedBy = diskChanged ? nonFileKind(m_path) : QString();
    if (diskChanged && (!diskStampOf(m_path).exists || !replacedBy.isEmpty())) {
        // Gone from disk, or something that is not a file stands in its place: there is no
        // version there to reload or to keep beside the edits.
        const bool vanished = replacedBy.isEmpty();
        if (!prompter) {
            setNotice(vanished ? QStringLiteral("\u201c%1\u201d was deleted by another program, so it was not saved "
                                                "automatically. Your edits are kept; saving asks where to save them.")
                                     .arg(displayName(m_path))
                               : QStringLiteral("\u201c%1\u201d is now %2, so it was not saved automatically. Your "
                                                "edits are kept; saving asks where to save them.")
                                     .arg(displayName(m_path), replacedBy));
            return SaveResult::kept;
        }
        const int choice = vanished
            ? prompter->alert(QStringLiteral("File Deleted"),
                              QStringLiteral("\"%1\" was deleted by another program since you opened it. Your edits "
                                             "are not saved yet.")
                                  .arg(displayName(m_path)),
                              deletedFileButtons(), Prompter::Style::Warning)
            : prompter->alert(QStringLiteral("File Replaced"),
                              QStringLiteral("\"%1\" is now %2, so your edits cannot be saved there. They are not "
                                             "saved yet: Save As writes them to another file.")
                                  .arg(displayName(m_path), replacedBy),
                              replacedFileButtons(), Prompter::Style::Warning);
        if (choice == 1) {
            const std::optional<QString> chosen = prompter->chooseSaveFile(QStringLiteral("Save As"), m_path);
            if (!chosen)
                return SaveResult::kept;
            if (const std::optional<QString> error = writeFileAtomically(*chosen, bytes, m_ownWrites)) {
                *failure = *error;
                return SaveResult::failed;
            }
            Q_EMIT saved(*chosen);
            m_copyPath = *chosen;
            open(*chosen);
            return SaveResult::savedAsCopy;
        }
        if (choice != 2 || !vanished)
            return SaveResult::kept;
        // "Save Here": the file is written again where it was.
    } else if (diskChanged) {
        if (!prompter) {
            setNotice(QStringLiteral("\u201c%1\u201d was changed on disk by another program, so it was not saved "
                                     "automatically. Your edits are kept; saving asks which version to keep.")
                          .arg(displayName(m_path)));
            return SaveResult::kept;
        }
        // A read-only file asks once, about both: the change is what decides.
        const QString message = m_writeProtected
            ? QStringLiteral("\"%1\" was changed by another program since your edits were made on it, and it is "
                             "read-only: its permissions do not allow writing it. Your edits are not saved yet. "
                             "Overwrite replaces the file with your edits and leaves it read-only.")
                  .arg(displayName(m_path))
            : QStringLiteral("\"%1\" was changed by another program since you opened it. Your edits are not saved yet.")
                  .arg(displayName(m_path));
        const int choice = prompter->alert(QStringLiteral("File Changed on Disk"), message, externalChangeButtons(),
                                           Prompter::Style::Warning);
        switch (choice) {
        case 1: break; // overwrite
        case 2: open(m_path); return SaveResult::reloaded;
        case 3: return keepBoth(*prompter, bytes, failure);
        default: return SaveResult::kept;
        }
    }

    const qint64 writtenAt = m_clock.now().toMSecsSinceEpoch();
    if (const std::optional<QString> error = writeFileAtomically(target, bytes, m_ownWrites)) {
        *failure = *error;
        return SaveResult::failed;
    }
    Q_EMIT saved(target);
    // What we wrote is now the file: the next save compares against it, not against the read.
    m_stampTakenMs = writtenAt;
    remember(diskStampOf(target), bytes);
    m_staleBase = false;
    m_restoredBase.clear();
    m_originalContent = m_content;
    m_hasUnsavedChanges = false;
    m_notice = m_writeProtected ? writeProtectedNotice(displayName(m_path)) : QString();
    m_copyNotice.clear();
    Q_EMIT changed();
    return SaveResult::saved;
}

EditorDocument::SaveResult EditorDocument::save(Prompter &prompter)
{
    QString failure;
    const SaveResult result = saveEdits(&prompter, &failure);
    if (result == SaveResult::failed)
        prompter.alert(QStringLiteral("Save Failed"), QStringLiteral("Could not save file: ") + failure,
                       {QStringLiteral("OK")}, Prompter::Style::Critical);
    return result;
}

EditorDocument::SaveResult EditorDocument::autoSave()
{
    QString failure;
    const SaveResult result = saveEdits(nullptr, &failure);
    if (result == SaveResult::failed)
        setNotice(QStringLiteral("Auto-save could not write \u201c%1\u201d (%2). Your edits are kept.")
                      .arg(displayName(m_path), failure));
    return result;
}

EditorDocument::EndResult EditorDocument::keepAtEnd(const EditRecovery &recovery, const QString &key,
                                                    const QString &session, QString *error, int window)
{
    if (!m_hasUnsavedChanges)
        return EndResult::nothingToKeep;
    if (autoSave() == SaveResult::saved)
        return EndResult::saved;
    EditRecovery::Entry edit;
    edit.key = key;
    edit.session = session;
    edit.window = window;
    edit.path = m_path;
    edit.workingTree = m_root;
    edit.text = m_content;
    edit.base = baseDigest();
    if (const std::optional<QString> failure = recovery.keep(edit)) {
        if (error)
            *error = *failure;
        return EndResult::lost;
    }
    return EndResult::keptAside;
}

bool EditorDocument::finishEditing(Prompter &prompter)
{
    for (;;) {
        QString failure;
        const SaveResult result = saveEdits(&prompter, &failure);
        if (result == SaveResult::kept)
            return false;
        if (result != SaveResult::failed)
            return true;
        const int choice = prompter.alert(
            QStringLiteral("Save Failed"),
            QStringLiteral("Could not save file: %1\n\nYour edits to \"%2\" are not saved.").arg(failure, displayName(m_path)),
            unsavedEditsButtons(), Prompter::Style::Critical);
        if (choice == 1)
            continue; // save again
        if (choice != 2)
            return false; // keep editing (also when dismissed)
        // Discarded: nothing of them is kept anywhere any more.
        m_content = m_originalContent;
        m_hasUnsavedChanges = false;
        m_staleBase = false;
        ++m_revision;
        Q_EMIT changed();
        return true;
    }
}

bool EditorDocument::switchTo(const QString &path, Prompter &prompter)
{
    if (path == m_path)
        return true;
    if (!finishEditing(prompter))
        return false;
    open(path);
    return true;
}

#include "moc_EditorDocument.cpp"
