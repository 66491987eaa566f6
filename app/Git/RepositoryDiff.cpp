// RepositoryDiff: reading one file's uncommitted changes.
#include "RepositoryDiff.h"

#include "GitText.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <Platform/Background.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Options every diff gets: a repository's own diff programs and text conversions never run,
// and the output never depends on the user's colour or submodule settings.
const QStringList kDiffOptions{QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"),
                               QStringLiteral("--no-color"), QStringLiteral("--submodule=short")};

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
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%L1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024)
        return QStringLiteral("%L1 KB").arg(bytes / 1024);
    return QStringLiteral("%L1 bytes").arg(bytes);
}

/// "1 line", "2 lines", "1,000 lines".
QString linesText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 line") : QStringLiteral("%L1 lines").arg(count);
}

/// The lines of a diff a reader sees as lines of the file: those of its hunks, not git's header
/// lines ("diff --git", "index", "---", "+++") nor the hunk headers.
qsizetype fileLinesIn(const QByteArray &diff)
{
    qsizetype count = 0;
    bool inHunk = false;
    for (qsizetype at = 0; at < diff.size();) {
        qsizetype end = diff.indexOf('\n', at);
        if (end < 0)
            end = diff.size();
        const char first = end > at ? diff.at(at) : '\0';
        if (first == '@' && diff.mid(at, 2) == "@@")
            inHunk = true;
        else if (first == 'd' && diff.mid(at, 5) == "diff ")
            inHunk = false;
        else if (inHunk && (first == ' ' || first == '+' || first == '-'))
            ++count;
        at = end + 1;
    }
    return count;
}

/// What a diff cut at the cap says: what is too large, how large, and how much is shown.
QString cutNotice(const QString &what, const QString &size, qsizetype lines, bool lastLineCut)
{
    const QString whole = QStringLiteral("%1 too large to show whole (%2).").arg(what, size);
    if (lines == 0)
        return whole + QStringLiteral(" Its contents are not shown.");
    if (!lastLineCut && lines == 1)
        return whole + QStringLiteral(" Its first line is shown.");
    if (!lastLineCut)
        return whole + QStringLiteral(" Its first %L1 lines are shown.").arg(lines);
    if (lines == 1)
        return whole + QStringLiteral(" Only the start of its first line is shown: the line is cut.");
    return whole + QStringLiteral(" Its first %L1 lines are shown, the last of them cut: only its start is shown.")
                       .arg(lines);
}

/// The length of `bytes` without a UTF-8 sequence the cut left incomplete at its end.
qsizetype wholeCharacters(const QByteArray &bytes, qsizetype from)
{
    qsizetype start = bytes.size();
    // The last character starts at most three bytes back.
    for (int back = 0; back < 4 && start > from; ++back) {
        --start;
        const auto byte = static_cast<unsigned char>(bytes.at(start));
        if ((byte & 0xC0) == 0x80)
            continue;
        const int length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 4;
        return bytes.size() - start >= length ? bytes.size() : start;
    }
    return bytes.size();
}

QString conflictNotice()
{
    return QStringLiteral("This file has unresolved merge conflicts. Shown: the file as it is now, conflict markers "
                          "included, against the last commit.");
}

QString renamedNotice(const QByteArray &output, const QString &from)
{
    return (output.contains("\n@@ ") ? QStringLiteral("Renamed from %1.")
                                     : QStringLiteral("Renamed from %1, with its content unchanged."))
        .arg(FileName::display(from));
}

} // namespace

GitOutcome<FileDiff> RepositoryDiff::getDiff(const QString &file, const std::optional<RenameOrigins> &renames) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QString rel = relativePath(file);
    m_log.debug(QStringLiteral("Diff of %1 in %2").arg(rel, m_path));
    const std::optional<QString> hinted = hintedOrigin(rel, renames);
    QStringList asked{rel};
    if (hinted)
        asked << *hinted;

    // What the index holds for the path (nothing when untracked or its removal is staged, one
    // entry, or the stages of a conflict) and what the last commit holds, read side by side.
    const QStringList lsArgs = QStringList{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z"),
                                           QStringLiteral("--")}
        + asked;
    const QStringList treeArgs = QStringList{QStringLiteral("ls-tree"), QStringLiteral("-z"), QStringLiteral("HEAD"),
                                             QStringLiteral("--")}
        + asked;
    // ls-files reads the whole index, which on a large tree takes as long as everything else
    // together; ls-tree walks only the path's folders. So the comparison the last commit's
    // entries call for is made while the index is read.
    Background::Piece<GitResult> inIndex = Background::fork([this, lsArgs] { return git(lsArgs); });
    const GitResult head = git(treeArgs);
    const Prepared prepared = prepare(file, rel, hinted, head);
    const GitResult index = inIndex.join();
    if (!index.ok())
        return failure(lsArgs, index);
    const IndexEntries entries = indexEntries(index.out, hinted);
    if (!entries.indexed && existsOnDisk(file))
        return untrackedDiff(file, rel);

    // ls-tree fails before the first commit; whether that is all is asked only then.
    if (!head.ok() && git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                           QStringLiteral("HEAD^{commit}")})
                          .ok())
        return failure(treeArgs, head);
    return committedDiff(file, rel, hinted, renames.has_value(), head, entries, prepared);
}

std::optional<QString> RepositoryDiff::hintedOrigin(const QString &rel, const std::optional<RenameOrigins> &renames)
{
    // The old path a status paired with this one is read along with it, at no extra run.
    if (!renames)
        return std::nullopt;
    const auto named = renames->constFind(rel);
    if (named == renames->cend() || named->isEmpty() || *named == rel)
        return std::nullopt;
    return *named;
}

bool RepositoryDiff::pairable(const std::optional<HeadEntry> &origin)
{
    // A rename pairs only with a plain file of the last commit (not a folder or a submodule).
    return origin && origin->type == "blob" && origin->mode != "160000";
}

RepositoryDiff::Prepared RepositoryDiff::prepare(const QString &file, const QString &rel,
                                                 const std::optional<QString> &hinted, const GitResult &head) const
{
    // The path's own entry, or a rename's from the origin the status named, is compared ahead
    // and taken if the index agrees: exactly when the same comparison is asked for. Any other
    // path the commit lacks is most often untracked, and then the index says so and nothing
    // more is run; comparing ahead would only slow that down.
    Prepared prepared;
    if (!head.ok())
        return prepared;
    const std::optional<HeadEntry> entry = headEntry(head.out, rel);
    const std::optional<HeadEntry> origin = hinted ? headEntry(head.out, *hinted) : std::nullopt;
    if (entry && entry->type != "tree")
        prepared.comparison = Comparison{{rel}, {*entry}, {}};
    else if (!entry && pairable(origin))
        prepared.comparison = Comparison{{origin->path, rel}, {*origin}, {rel}};
    else if (!entry && !hinted && statusSaidAdded(rel))
        prepared.comparison = Comparison{{rel}, {}, {rel}};
    if (prepared.comparison && (prepared.comparison->intended.isEmpty() || existsOnDisk(file)))
        prepared.output = scratchDiff(prepared.comparison->paths, prepared.comparison->fromHead,
                                      prepared.comparison->intended);
    return prepared;
}

GitOutcome<RepositoryDiff::Output> RepositoryDiff::compare(const Prepared &prepared, const Comparison &comparison) const
{
    if (prepared.output && prepared.comparison == comparison)
        return *prepared.output;
    return scratchDiff(comparison.paths, comparison.fromHead, comparison.intended);
}

RepositoryDiff::IndexEntries RepositoryDiff::indexEntries(const QByteArray &lsFilesZ, const std::optional<QString> &hinted)
{
    IndexEntries entries;
    for (const QByteArray &record : lsFilesZ.split('\0')) {
        const qsizetype tab = record.indexOf('\t');
        if (tab <= 0)
            continue;
        if (hinted && FileName::decode(record.mid(tab + 1)) == *hinted) {
            entries.originIndexed = true;
            continue;
        }
        entries.indexed = true;
        if (record.at(tab - 1) != '0')
            entries.conflicted = true;
    }
    return entries;
}

GitOutcome<FileDiff> RepositoryDiff::committedDiff(const QString &file, const QString &rel,
                                                   const std::optional<QString> &hinted, bool haveRenames,
                                                   const GitResult &head, const IndexEntries &entries,
                                                   const Prepared &prepared) const
{
    const std::optional<HeadEntry> entry = head.ok() ? headEntry(head.out, rel) : std::nullopt;
    // A folder in the last commit that is a file now: only git's own comparison gets it right.
    if (entry && entry->type == "tree")
        return slowHeadDiff(rel, entries.conflicted);

    // The view promises every uncommitted change, staged or not: the last commit (nothing
    // before there is one) against the working tree. Git's own `diff HEAD` is that, but in a
    // large tree it can take seconds for some paths; the same comparison over a scratch index
    // holding only the commit's entry for the path is as fast for every path, and its output
    // is the same byte for byte.
    //
    // A path the commit lacks may be the new path of a staged rename: asked about it alone,
    // git shows a new file; asked about both paths, it pairs them and shows what changed beyond
    // the move. The status named the old path, or said there is none; only without a status
    // is the whole index searched for it, beside the diff.
    const bool mayBeRenamed = head.ok() && !entry && !entries.conflicted && existsOnDisk(file);
    QStringList notices;
    if (entries.conflicted)
        notices << conflictNotice();
    bool search = mayBeRenamed && !haveRenames;
    if (mayBeRenamed && hinted) {
        if (std::optional<GitOutcome<FileDiff>> paired = pairedRename(rel, *hinted, head, entries, prepared, notices))
            return *paired;
        search = true;
    }
    return diffAtOwnPath(rel, entry, search, prepared, notices);
}

std::optional<GitOutcome<FileDiff>> RepositoryDiff::pairedRename(const QString &rel, const QString &hinted,
                                                                 const GitResult &head, const IndexEntries &entries,
                                                                 const Prepared &prepared,
                                                                 const QStringList &notices) const
{
    // The status may be older than the index: the old path must still be gone from the index
    // and a file in the last commit, and git must still pair the two.
    const std::optional<HeadEntry> origin = headEntry(head.out, hinted);
    if (entries.originIndexed || !pairable(origin))
        return std::nullopt;
    const GitOutcome<Output> paired = compare(prepared, {{origin->path, rel}, {*origin}, {rel}});
    if (!paired)
        return paired.failed<FileDiff>();
    if (!paired.value().bytes.contains("\nrename from "))
        return std::nullopt;
    FileDiff diff = fileDiffFrom(paired.value());
    diff.notices = notices + QStringList{renamedNotice(paired.value().bytes, origin->path)} + diff.notices;
    return diff;
}

GitOutcome<FileDiff> RepositoryDiff::diffAtOwnPath(const QString &rel, const std::optional<HeadEntry> &entry,
                                                   bool searchRename, const Prepared &prepared,
                                                   QStringList notices) const
{
    std::optional<Background::Piece<std::optional<HeadEntry>>> source;
    if (searchRename)
        source.emplace([this, rel] { return renameSource(rel); });
    GitOutcome<Output> output = compare(prepared, {{rel},
                                                   entry ? QList<HeadEntry>{*entry} : QList<HeadEntry>{},
                                                   entry ? QStringList{} : QStringList{rel}});
    const std::optional<HeadEntry> from = source ? source->join() : std::nullopt;
    if (!output)
        return output.failed<FileDiff>();
    if (from && output.value().bytes.contains("\nnew file mode ")) {
        output = scratchDiff({from->path, rel}, {*from}, {rel});
        if (!output)
            return output.failed<FileDiff>();
        notices << renamedNotice(output.value().bytes, from->path);
    }
    FileDiff diff = fileDiffFrom(output.value());
    diff.notices = notices + diff.notices;
    return diff;
}

std::optional<RepositoryDiff::HeadEntry> RepositoryDiff::headEntry(const QByteArray &lsTreeZ, const QString &rel)
{
    // "<mode> SP <type> SP <object> TAB <path>" records, each ended by NUL.
    for (const QByteArray &record : lsTreeZ.split('\0')) {
        const qsizetype tab = record.indexOf('\t');
        if (tab < 0 || FileName::decode(record.mid(tab + 1)) != rel)
            continue;
        const QList<QByteArray> fields = record.left(tab).split(' ');
        if (fields.size() != 3)
            return std::nullopt;
        return HeadEntry{fields.at(0), fields.at(1), fields.at(2), rel};
    }
    return std::nullopt;
}

GitOutcome<RepositoryDiff::Output> RepositoryDiff::scratchDiff(const QStringList &paths, const QList<HeadEntry> &fromHead,
                                               const QStringList &intended) const
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return GitFailure{QStringLiteral("No temporary folder for the diff: ") + scratch.errorString(), {}};
    GitRunVariant scratchIndex;
    scratchIndex.indexFile = scratch.filePath(QStringLiteral("index"));
    if (!fromHead.isEmpty()) {
        QStringList args{QStringLiteral("update-index"), QStringLiteral("--add")};
        for (const HeadEntry &entry : fromHead)
            args << QStringLiteral("--cacheinfo")
                 << QString::fromLatin1(entry.mode + ',' + entry.object + ',') + entry.path;
        const GitResult written = git(args, false, scratchIndex);
        if (!written.ok())
            return failure(args, written);
    }
    // A path the commit lacks enters as "intent to add": the diff shows it as a new file with
    // the working tree's content, as against the commit. Only what is on disk can enter.
    QStringList present;
    for (const QString &path : intended)
        if (existsOnDisk(m_path + QLatin1Char('/') + path))
            present << path;
    if (!present.isEmpty()) {
        QStringList args{QStringLiteral("add"), QStringLiteral("--intent-to-add"), QStringLiteral("--force"),
                         QStringLiteral("--")};
        args << present;
        const GitResult added = git(args, false, scratchIndex);
        if (!added.ok())
            return failure(args, added);
    }
    QStringList args{QStringLiteral("diff")};
    args << kDiffOptions << QStringLiteral("-M") << QStringLiteral("--") << paths;
    return runDiff(args, scratchIndex);
}

GitOutcome<FileDiff> RepositoryDiff::slowHeadDiff(const QString &rel, bool conflicted) const
{
    QStringList args{QStringLiteral("diff")};
    args << kDiffOptions << QStringLiteral("-M") << QStringLiteral("HEAD") << QStringLiteral("--") << rel;
    const GitOutcome<Output> output = runDiff(args);
    if (!output)
        return output.failed<FileDiff>();
    FileDiff diff = fileDiffFrom(output.value());
    if (conflicted)
        diff.notices.prepend(conflictNotice());
    return diff;
}

GitOutcome<RepositoryDiff::Output> RepositoryDiff::runDiff(const QStringList &args,
                                                           const GitRunVariant &variant) const
{
    // Only standard output: a warning on standard error would corrupt the diff text.
    GitResult result = git(args, false, variant, m_cap.bytes);
    // 1 only reports differences; anything else is a failure whose text the diff view shows,
    // rather than an empty diff that would present the file as unchanged.
    if (!result.started || (!result.truncated && result.exitCode != 0 && result.exitCode != 1))
        return failure(args, result);
    Output output{std::move(result.out), {}};
    const std::optional<Cut> kept = cutToLines(output.bytes, m_cap.lines, result.truncated);
    if (!kept)
        return output;
    // How large the change is, from git's count of it (a few bytes, whatever its size).
    QStringList countArgs = args;
    countArgs.insert(1, QStringLiteral("--numstat"));
    const GitResult counted = git(countArgs, false, variant);
    qint64 added = 0;
    qint64 removed = 0;
    bool countedLines = counted.ok() || counted.exitCode == 1;
    for (const QByteArray &line : counted.out.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 3)
            continue;
        bool addedOk = false;
        bool removedOk = false;
        added += fields.at(0).toLongLong(&addedOk);
        removed += fields.at(1).toLongLong(&removedOk);
        countedLines = countedLines && addedOk && removedOk;
    }
    const QString size = countedLines ? QStringLiteral("%1 added and %L2 removed").arg(linesText(added)).arg(removed)
                                      : QStringLiteral("more than %1 of diff").arg(sizeText(m_cap.bytes));
    // Counted as the reader counts them: the file's lines shown, not git's header lines.
    output.capNotice =
        cutNotice(QStringLiteral("This change is"), size, fileLinesIn(output.bytes), kept->lastLineCut);
    return output;
}

std::optional<RepositoryDiff::Cut> RepositoryDiff::cutToLines(QByteArray &text, qsizetype maxLines, bool partialLast)
{
    qsizetype lines = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype next = text.indexOf('\n', end);
        if (next < 0)
            break;
        if (lines == maxLines) {
            text.truncate(end);
            return Cut{lines, false};
        }
        ++lines;
        end = next + 1;
    }
    if (end == text.size())
        return partialLast ? std::optional<Cut>(Cut{lines, false}) : std::nullopt;
    // A last line without a line break: whole unless the byte cap cut it.
    if (!partialLast && lines < maxLines)
        return std::nullopt;
    if (lines == maxLines) {
        text.truncate(end);
        return Cut{lines, false};
    }
    // The line end added below stays within what was read, and so within the cap.
    text.chop(1);
    const qsizetype kept = wholeCharacters(text, end);
    if (kept <= end) {
        text.truncate(end);
        return Cut{lines, false};
    }
    text.truncate(kept);
    text.append('\n');
    return Cut{lines + 1, true};
}

FileDiff RepositoryDiff::fileDiffFrom(const Output &output)
{
    FileDiff diff = fileDiffFrom(output.bytes);
    if (!output.capNotice.isEmpty()) {
        diff.notices.prepend(output.capNotice);
        diff.isCut = true;
    }
    return diff;
}

std::optional<QList<RepositoryDiff::StagedRename>> RepositoryDiff::stagedRenameRecords() const
{
    QStringList args{QStringLiteral("diff")};
    args << kDiffOptions
         << QStringList{QStringLiteral("--cached"), QStringLiteral("-M"), QStringLiteral("--raw"), QStringLiteral("-z"),
                        QStringLiteral("--no-abbrev"), QStringLiteral("--diff-filter=R"), QStringLiteral("HEAD")};
    const GitResult result = git(args);
    if (!result.ok())
        return std::nullopt;
    // Records of three fields: ":<old mode> <new mode> <old object> <new object> R<score>", the
    // old path, the new path.
    QList<StagedRename> renames;
    const QList<QByteArray> fields = result.out.split('\0');
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        const QList<QByteArray> raw = fields.at(i).mid(1).split(' ');
        if (raw.size() != 5 || raw.at(0) == "160000")
            continue;
        renames.append({HeadEntry{raw.at(0), "blob", raw.at(2), FileName::decode(fields.at(i + 1))},
                        FileName::decode(fields.at(i + 2))});
    }
    return renames;
}

std::optional<RepositoryDiff::HeadEntry> RepositoryDiff::renameSource(const QString &rel) const
{
    // Without the list the plain diff is still right, only less informative.
    const std::optional<QList<StagedRename>> renames = stagedRenameRecords();
    for (const StagedRename &rename : renames.value_or(QList<StagedRename>{}))
        if (rename.newPath == rel)
            return rename.origin;
    return std::nullopt;
}

std::optional<RenameOrigins> RepositoryDiff::stagedRenames() const
{
    if (requireOpen())
        return std::nullopt;
    const std::optional<QList<StagedRename>> records = stagedRenameRecords();
    if (!records)
        return std::nullopt;
    RenameOrigins renames;
    for (const StagedRename &rename : *records)
        renames.insert(rename.newPath, rename.origin.path);
    return renames;
}

FileDiff RepositoryDiff::untrackedDiff(const QString &file, const QString &rel) const
{
    FileDiff diff;
    FileAccess::ReadResult read = FileAccess::readInWorkingTree(file, path(), m_cap.bytes);
    const QString name = FileName::display(rel);
    switch (read.status) {
    case FileAccess::ReadResult::Status::ok:
    case FileAccess::ReadResult::Status::tooLarge:
        break;
    case FileAccess::ReadResult::Status::notRegular:
        diff.notices << QStringLiteral("%1: %2 Its contents are not shown.").arg(name, read.error);
        return diff;
    case FileAccess::ReadResult::Status::failed:
        diff.notices << QStringLiteral("%1 could not be read: %2").arg(name, read.error);
        return diff;
    }
    if (read.symbolicLink) {
        // As git shows a new link: its one line is where it points.
        diff.notices << QStringLiteral("%1 is a symbolic link; what it points to is shown, not the file it leads to.")
                            .arg(name);
        diff.text = QStringLiteral("--- /dev/null\n+++ b/") + rel + QStringLiteral("\n@@ -0,0 +1 @@\n+")
            + FileName::display(FileName::decode(read.bytes)) + QStringLiteral("\n\\ No newline at end of file\n");
        return diff;
    }
    if (looksBinary(read.bytes)) {
        diff.text = QStringLiteral("Binary files /dev/null and b/") + rel + QStringLiteral(" differ\n");
        diff.isBinary = true;
        return diff;
    }
    // The same cap as git's output: what fits is shown, and how large the file is.
    const bool cutBySize = read.status == FileAccess::ReadResult::Status::tooLarge;
    const std::optional<Cut> kept = cutToLines(read.bytes, m_cap.lines, cutBySize);
    if (kept) {
        diff.notices << cutNotice(name + QStringLiteral(" is"), sizeText(read.size), kept->lines, kept->lastLineCut);
        diff.isCut = true;
    }
    bool latin1 = false;
    const QString text = FileAccess::decodeText(read.bytes, &latin1);
    if (latin1)
        diff.notices << latin1Notice();
    if (text.isEmpty()) {
        if (!kept)
            diff.notices << QStringLiteral("%1 is a new file with nothing in it.").arg(name);
        return diff;
    }
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    // A final line break ends the last line; it does not start another one.
    const bool endsWithBreak = lines.last().isEmpty();
    if (endsWithBreak)
        lines.removeLast();
    diff.text = QStringLiteral("--- /dev/null\n+++ b/") + rel + QStringLiteral("\n@@ -0,0 +1,")
        + QString::number(lines.size()) + QStringLiteral(" @@\n");
    for (const QString &line : lines)
        diff.text += QLatin1Char('+') + line + QLatin1Char('\n');
    if (!endsWithBreak)
        diff.text += QStringLiteral("\\ No newline at end of file\n");
    return diff;
}

QString RepositoryDiff::latin1Notice()
{
    return QStringLiteral("Some of this text is not valid UTF-8; it is shown as Latin-1.");
}

FileDiff RepositoryDiff::fileDiffFrom(const QByteArray &gitOutput)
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
