#include "RepositoryResolve.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <cerrno>
#include <iconv.h>






GitOutcome<RepositoryResolve::MarkerRules> RepositoryResolve::markerRules(const QString &relative) const
{
    const QStringList args{QStringLiteral("check-attr"), QStringLiteral("-z"), QStringLiteral("conflict-marker-size"),
                           QStringLiteral("working-tree-encoding"), QStringLiteral("--"), relative};
    const GitResult result = git(args);
    if (!result.ok())
        return failure(args, result);
    MarkerRules rules;
    // "<path>\0<attribute>\0<value>\0" for each attribute asked.
    const QList<QByteArray> fields = result.out.split('\0');
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        const QByteArray &value = fields.at(i + 2);
        if (value == "unspecified" || value == "set" || value == "unset")
            continue;
        if (fields.at(i + 1) == "conflict-marker-size") {
            bool number = false;
            const int size = value.toInt(&number);
            // What git does with a size it cannot use: it keeps seven.
            if (number && size > 0)
                rules.size = size;
        } else if (fields.at(i + 1) == "working-tree-encoding") {
            rules.encoding = value;
        }
    }
    return rules;
}

std::optional<QByteArray> RepositoryResolve::decodedAsGitDoes(const QByteArray &bytes, const QByteArray &encoding)
{
    if (encoding.isEmpty() || encoding.compare("UTF-8", Qt::CaseInsensitive) == 0
        || encoding.compare("UTF8", Qt::CaseInsensitive) == 0)
        return bytes;
    // Git converts with iconv as well, so the same names mean the same encodings.
    const iconv_t converter = ::iconv_open("UTF-8", encoding.constData());
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray out(bytes.size() * 2 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char *to = out.data() + done;
        size_t outLeft = size_t(out.size()) - done;
        const size_t converted = ::iconv(converter, &in, &inLeft, &to, &outLeft);
        done = size_t(out.size()) - outLeft;
        if (converted != size_t(-1))
            break;
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        out.resize(out.size() * 2);
    }
    ::iconv_close(converter);
    if (!ok)
        return std::nullopt;
    out.truncate(qsizetype(done));
    return out;
}



// What finishing a conflict or a stop takes: git's markers read as git reads them, a
// submodule's commit chosen, and the steps git takes from where it stopped.

OperationStop RepositoryResolve::operationStop() const
{
    OperationStop stop;
    stop.operation = operationInProgress();
    if (stop.operation == GitOperation::none) {
        // Conflicts left outside any operation may be a stash's that did not apply cleanly; git
        // keeps that stash in the list until it is dropped. Looked at on disk, never by a git run.
        const GitDirectories dirs = gitDirectories();
        if (dirs.found()) {
            const QFileInfo ref(dirs.common + QStringLiteral("/refs/stash"));
            const QFileInfo log(dirs.common + QStringLiteral("/logs/refs/stash"));
            stop.stashListed = ref.isFile() || (log.isFile() && log.size() > 0);
        }
        return stop;
    }
    if (stop.operation == GitOperation::bisect)
        return stop;
    nameStoppedWork(stop);
    if (const GitOutcome<QStringList> unmerged = unmergedPaths(); unmerged && !unmerged.value().isEmpty()) {
        stop.reason = StopReason::conflicts;
        return stop;
    }
    const GitDirectories dirs = gitDirectories();
    const QString own = dirs.own + QLatin1Char('/');
    const auto has = [&own](const char *name) { return QFileInfo::exists(own + QLatin1String(name)); };
    // What the index holds beside HEAD: git's Continue of a pick or a patch commits exactly that.
    const auto stagedAnything = [this] {
        const QStringList args{QStringLiteral("diff-index"), QStringLiteral("--cached"), QStringLiteral("--quiet"),
                               QStringLiteral("HEAD"), QStringLiteral("--")};
        const GitResult same = git(args);
        return same.started && same.exitCode == 1;
    };
    // am keeps the patch it stopped at, non-empty, until it is applied, skipped or dropped;
    // with no conflict in the index, that patch did not apply and nothing of it is in the tree.
    if (stop.operation == GitOperation::am) {
        const QFileInfo patch(own + QStringLiteral("rebase-apply/patch"));
        if (patch.isFile() && !patch.isSymLink() && patch.size() > 0) {
            stop.reason = StopReason::patchFailed;
            const FileAccess::ReadResult message = FileAccess::readRegularFileWithin(
                own + QStringLiteral("rebase-apply/final-commit"), dirs.own, 64 * 1024);
            if (message.ok())
                stop.step = QString::fromUtf8(message.bytes.trimmed().split('\n').first().trimmed()).left(200);
            stop.staged = stagedAnything();
        }
        return stop;
    }
    const QString verb = stop.step.section(QLatin1Char(' '), 0, 0);
    if (verb == QLatin1String("exec") || verb == QLatin1String("x")) {
        stop.reason = StopReason::execFailed;
        return stop;
    }
    if ((verb == QLatin1String("edit") || verb == QLatin1String("e")) && has("rebase-merge/amend")) {
        stop.reason = StopReason::editStep;
        return stop;
    }
    // A pick git stopped on with nothing left to commit: the index is HEAD's.
    if (has("CHERRY_PICK_HEAD") || has("REBASE_HEAD") || has("REVERT_HEAD")) {
        const QStringList args{QStringLiteral("diff-index"), QStringLiteral("--cached"), QStringLiteral("--quiet"),
                               QStringLiteral("HEAD"), QStringLiteral("--")};
        const GitResult same = git(args);
        if (same.started && same.exitCode == 0)
            stop.reason = StopReason::becameEmpty;
    }
    return stop;
}

void RepositoryResolve::nameStoppedWork(OperationStop &stop) const
{
    const GitDirectories dirs = gitDirectories();
    if (!dirs.found())
        return;
    const QString own = dirs.own + QLatin1Char('/');
    // Every file read here is the repository's: capped, and only its first line counts.
    const auto firstLine = [&dirs, &own](const char *name) {
        const FileAccess::ReadResult read =
            FileAccess::readRegularFileWithin(own + QLatin1String(name), dirs.own, 64 * 1024);
        if (!read.ok())
            return QByteArray();
        const QByteArray bytes = read.bytes.trimmed();
        const qsizetype end = bytes.indexOf('\n');
        return (end < 0 ? bytes : bytes.left(end)).trimmed();
    };
    const auto isObjectId = [](const QString &id) {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{4,64}$"));
        return hex.match(id).hasMatch();
    };
    for (const char *name : {"rebase-merge/head-name", "rebase-apply/head-name"}) {
        const QString head = QString::fromUtf8(firstLine(name));
        if (head.startsWith(QLatin1String("refs/heads/")))
            stop.branch = head.mid(11).left(200);
    }
    if (stop.operation == GitOperation::am) {
        stop.subject = QString::fromUtf8(firstLine("rebase-apply/final-commit")).left(200);
        return;
    }
    QString id;
    // The last step done is the one it stopped at (git's own list, capped: it is the repository's file).
    if (QFileInfo::exists(own + QStringLiteral("rebase-merge"))) {
        const FileAccess::ReadResult done =
            FileAccess::readRegularFileWithin(own + QStringLiteral("rebase-merge/done"), dirs.own, 4 * 1024 * 1024);
        const QList<QByteArray> lines = done.bytes.trimmed().split('\n');
        stop.step = done.ok() && !lines.isEmpty() ? QString::fromUtf8(lines.last().trimmed()).left(200) : QString();
        // "pick <id> <subject>", and its kin; "fixup" may carry an option before the id.
        static const QStringList picks{QStringLiteral("pick"), QStringLiteral("p"), QStringLiteral("reword"),
                                       QStringLiteral("r"), QStringLiteral("edit"), QStringLiteral("e"),
                                       QStringLiteral("squash"), QStringLiteral("s"), QStringLiteral("fixup"),
                                       QStringLiteral("f")};
        const QStringList words = stop.step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || !picks.contains(words.first()))
            return;
        const int at = words.size() > 1 && words.at(1).startsWith(QLatin1Char('-')) ? 2 : 1;
        if (at < words.size())
            id = words.at(at);
    } else {
        // The commit the operation brings in, named by the file git keeps for it.
        const char *headFile = stop.operation == GitOperation::merge ? "MERGE_HEAD"
            : stop.operation == GitOperation::cherryPick             ? "CHERRY_PICK_HEAD"
            : stop.operation == GitOperation::revert                 ? "REVERT_HEAD"
                                                                     : "REBASE_HEAD";
        id = QString::fromLatin1(firstLine(headFile));
    }
    if (!isObjectId(id))
        return;
    const QStringList args{QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--no-show-signature"),
                           QStringLiteral("--format=%h%x00%s"), id, QStringLiteral("--")};
    const GitResult shown = git(args);
    if (!shown.ok())
        return;
    const QList<QByteArray> fields = shown.out.trimmed().split('\0');
    if (fields.size() == 2) {
        stop.commit = QString::fromLatin1(fields.at(0));
        stop.subject = QString::fromUtf8(fields.at(1)).left(200);
    }
}

QList<OperationStep> RepositoryResolve::stepsFrom(const OperationStop &stop)
{
    switch (stop.operation) {
    case GitOperation::none:
    case GitOperation::bisect:
        return {};
    case GitOperation::merge:
        // With conflicts left, finishing is the commit dialog's, once each is marked resolved.
        if (stop.reason == StopReason::conflicts)
            return {OperationStep::abort};
        return {OperationStep::continueIt, OperationStep::abort};
    case GitOperation::rebase:
    case GitOperation::cherryPick:
    case GitOperation::revert:
    case GitOperation::am:
        // Git's Continue refuses a patch that did not apply until something stands in for it.
        if (stop.reason == StopReason::conflicts || (stop.reason == StopReason::patchFailed && !stop.staged))
            return {OperationStep::skip, OperationStep::abort};
        return {OperationStep::continueIt, OperationStep::skip, OperationStep::abort};
    }
    return {};
}

GitOutcome<> RepositoryResolve::resumeOperation(OperationStep step, const std::optional<OperationStop> &asked)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const OperationStop stop = operationStop();
    if (!stepsFrom(stop).contains(step))
        return GitFailure{QStringLiteral("Git takes no such step here: nothing it stopped in is waiting for it."), {}};
    if (asked && (asked->operation != stop.operation || asked->commit != stop.commit || asked->subject != stop.subject))
        return GitFailure{QStringLiteral("Git no longer stops where you were asked about: it moved on meanwhile, so "
                                         "nothing was done. Look at where it stands now and choose again."),
                          {}};
    const QString flag = step == OperationStep::continueIt ? QStringLiteral("--continue")
        : step == OperationStep::skip                      ? QStringLiteral("--skip")
                                                           : QStringLiteral("--abort");
    return GitOperations::runWithoutEditor(*this, {commandOf(stop.operation), flag});
}


QList<RepositoryResolve::MarkerLine> RepositoryResolve::conflictMarkers(const QByteArray &text, int markerSize)
{
    // Git's rule (diff --check, and the merge that wrote them): exactly the size of one marker
    // character at the start of the line, then white space; the end of the text counts too.
    const auto isMarker = [&text, markerSize](qsizetype at, char c) {
        if (at + markerSize > text.size())
            return false;
        for (qsizetype i = 0; i < markerSize; ++i) {
            if (text.at(at + i) != c)
                return false;
        }
        const qsizetype after = at + markerSize;
        return after == text.size() || std::strchr(" \t\n\r\v\f", text.at(after)) != nullptr;
    };
    QList<MarkerLine> found;
    int line = 1;
    for (qsizetype at = 0; at < text.size(); ++line) {
        const qsizetype next = text.indexOf('\n', at);
        const qsizetype end = next < 0 ? text.size() : next;
        const char c = text.at(at);
        if ((c == '<' || c == '|' || c == '=' || c == '>') && isMarker(at, c)) {
            QByteArray shown = text.mid(at, std::min<qsizetype>(end - at, 80));
            if (shown.endsWith('\r'))
                shown.chop(1);
            found.append({line, QString::fromUtf8(shown)});
        }
        if (next < 0)
            break;
        at = next + 1;
    }
    return found;
}

GitOutcome<std::optional<GitlinkConflict>> RepositoryResolve::gitlinkConflict(const QString &file) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const std::optional<QString> rel = relativePathInside(file);
    if (!rel)
        return std::optional<GitlinkConflict>();
    const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-u"), QStringLiteral("-z")};
    const GitResult result = git(args);
    if (!result.ok())
        return failure(args, result);
    // "<mode> <object> <stage>\t<path>" for each side git keeps.
    GitlinkConflict sides;
    bool gitlink = false;
    for (const QByteArray &entry : result.out.split('\0')) {
        const qsizetype tab = entry.indexOf('\t');
        if (tab < 0 || FileName::decode(entry.mid(tab + 1)) != *rel)
            continue;
        const QList<QByteArray> fields = entry.left(tab).split(' ');
        if (fields.size() != 3)
            continue;
        gitlink = gitlink || fields.at(0) == "160000";
        if (fields.at(0) != "160000")
            continue;
        if (fields.at(2) == "2")
            sides.ours = QString::fromLatin1(fields.at(1));
        else if (fields.at(2) == "3")
            sides.theirs = QString::fromLatin1(fields.at(1));
    }
    if (!gitlink)
        return std::optional<GitlinkConflict>();
    return std::optional<GitlinkConflict>(sides);
}

GitOutcome<> RepositoryResolve::resolveGitlink(const QString &file, GitlinkChoice choice)
{
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("resolve"));
    if (!rel)
        return rel.failed();
    const GitOutcome<std::optional<GitlinkConflict>> sides = gitlinkConflict(file);
    if (!sides)
        return sides.failed();
    if (!sides.value())
        return GitFailure{FileName::display(rel.value()) + QStringLiteral(" is not a conflicted submodule."), {}};
    QStringList args;
    if (choice == GitlinkChoice::checkedOutInside) {
        // Git stages a submodule as the commit checked out in it, never its files.
        args = {QStringLiteral("add"), QStringLiteral("--"), rel.value()};
    } else {
        const QString commit = choice == GitlinkChoice::ours ? sides.value()->ours : sides.value()->theirs;
        if (commit.isEmpty())
            return GitFailure{QStringLiteral("That side of %1 records no commit: it removed the submodule.")
                                  .arg(FileName::display(rel.value())),
                              {}};
        // A merged entry replaces the conflicted ones: the gitlink of the chosen commit.
        args = {QStringLiteral("update-index"), QStringLiteral("--cacheinfo"),
                QStringLiteral("160000,%1,%2").arg(commit, rel.value())};
    }
    const GitResult result = userAction(args, true);
    if (!result.ok())
        return failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}

GitOutcome<QList<RepositoryResolve::MarkerLine>> RepositoryResolve::conflictMarkerLines(const QString &file) const
{
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("check for conflict markers"));
    if (!rel)
        return rel.failed<QList<MarkerLine>>();
    const QString shown = FileName::display(rel.value());
    struct stat info {};
    if (::lstat(FileName::encode(file).constData(), &info) != 0)
        return QList<MarkerLine>();
    // The whole file is read: a marker past any cap would be committed unseen.
    const FileAccess::ReadResult read = FileAccess::readInWorkingTree(file, m_path, qint64(info.st_size) + 1);
    if (!read.ok())
        return GitFailure{QStringLiteral("%1 could not be read to check for conflict markers: %2").arg(shown, read.error), {}};
    if (read.symbolicLink)
        return QList<MarkerLine>();
    // Read as git reads it: the marker size and the encoding its attributes give.
    const GitOutcome<MarkerRules> rules = markerRules(rel.value());
    if (!rules)
        return rules.failed<QList<MarkerLine>>();
    const std::optional<QByteArray> text = decodedAsGitDoes(read.bytes, rules.value().encoding);
    if (!text)
        return GitFailure{QStringLiteral("%1 could not be checked for conflict markers: it is not valid %2, "
                                         "the encoding its working-tree-encoding attribute names.")
                              .arg(shown, QString::fromUtf8(rules.value().encoding)),
                          {}};
    return conflictMarkers(*text, rules.value().size);
}

GitOutcome<> RepositoryResolve::markResolved(const QString &file, const QList<MarkerLine> &keptLines)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("mark resolved"));
    if (!rel)
        return rel.failed();
    const GitOutcome<QStringList> unmerged = unmergedPaths();
    if (!unmerged)
        return unmerged.failed();
    const QString shown = FileName::display(rel.value());
    if (!unmerged.value().contains(rel.value()))
        return GitFailure{shown + QStringLiteral(" is not conflicted."), {}};
    const GitOutcome<std::optional<GitlinkConflict>> gitlink = gitlinkConflict(file);
    if (!gitlink)
        return gitlink.failed();
    if (gitlink.value())
        return resolveGitlink(file, GitlinkChoice::checkedOutInside);
    const GitOutcome<QList<MarkerLine>> markers = conflictMarkerLines(file);
    if (!markers)
        return markers.failed();
    // Kept only as the user saw them: a line added or changed since is asked about again.
    if (!markers.value().isEmpty() && markers.value() != keptLines) {
        QStringList lines;
        for (const MarkerLine &marker : markers.value().mid(0, 8))
            lines << QStringLiteral("line %1: %2").arg(marker.line).arg(marker.text);
        if (markers.value().size() > 8)
            lines << QStringLiteral("and %1 more").arg(markers.value().size() - 8);
        return GitFailure{QStringLiteral("%1 still has conflict markers, lines git reads as the edges of a "
                                         "conflict:\n%2\nEdit them out, then mark it resolved.")
                              .arg(shown, lines.join(QLatin1Char('\n'))),
                          {}};
    }
    // "-A" stages a removal too: deleting the file is one way to resolve its conflict.
    const QStringList args{QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--"), rel.value()};
    const GitResult result = userAction(args, true);
    if (!result.ok())
        return failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}
