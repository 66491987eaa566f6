// Repository: reading one file's uncommitted changes.
#include "Repository.h"

#include "GitText.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QRegularExpression>
#include <QStringDecoder>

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
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

} // namespace

GitOutcome<FileDiff> Repository::getDiff(const QString &file) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QString rel = relativePath(file);
    m_log.info(QStringLiteral("🔍 Repository.getDiff - repo path: ") + m_path);
    m_log.info(QStringLiteral("🔍 Repository.getDiff - file path: ") + file);
    m_log.info(QStringLiteral("🔍 Repository.getDiff - relative path: ") + rel);

    // What the index holds for the path: nothing (untracked, or its removal is staged), one
    // entry, or the stages of a conflict.
    const QStringList lsArgs{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z"),
                             QStringLiteral("--"), rel};
    const GitResult index = git(lsArgs);
    if (!index.ok())
        return failure(lsArgs, index);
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
        const GitResult emptyTree = git(emptyTreeArgs);
        if (!emptyTree.ok())
            return failure(emptyTreeArgs, emptyTree);
        base = QString::fromLatin1(GitText::withoutLineFeed(emptyTree.out));
    }

    QStringList args{QStringLiteral("diff")};
    args << kDiffOptions << QStringLiteral("-M") << base << QStringLiteral("--") << rel;
    GitOutcome<QByteArray> output = runDiff(args);
    if (!output)
        return output.failed<FileDiff>();
    QStringList notices;
    if (conflicted)
        notices << QStringLiteral("This file has unresolved merge conflicts. Shown: the file as it is now, "
                                  "conflict markers included, against the last commit.");
    // Asked about its new path alone, a staged rename looks like a new file; asked about both
    // paths, git pairs them and shows what changed beyond the move.
    if (hasHead && !conflicted && output.value().contains("\nnew file mode ")) {
        if (const std::optional<QString> from = renameSource(rel)) {
            args.removeLast();
            args << *from << rel;
            output = runDiff(args);
            if (!output)
                return output.failed<FileDiff>();
            notices << (output.value().contains("\n@@ ") ? QStringLiteral("Renamed from %1.")
                                                         : QStringLiteral("Renamed from %1, with its content unchanged."))
                           .arg(FileName::display(*from));
        }
    }
    FileDiff diff = fileDiffFrom(output.value());
    diff.notices = notices + diff.notices;
    return diff;
}

GitOutcome<QByteArray> Repository::runDiff(const QStringList &args) const
{
    QStringList quoted;
    for (const QString &arg : args)
        quoted << QLatin1Char('"') + arg + QLatin1Char('"');
    m_log.info(QStringLiteral("🔍 Running git diff with args: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
    m_log.info(QStringLiteral("🔍 In directory: ") + m_path);
    // Only standard output: a warning on standard error would corrupt the diff text.
    const GitResult result = git(args);
    // 1 only reports differences; anything else is a failure whose text the diff view shows,
    // rather than an empty diff that would present the file as unchanged.
    if (!result.started || (result.exitCode != 0 && result.exitCode != 1))
        return failure(args, result);
    return result.out;
}

std::optional<QString> Repository::renameSource(const QString &rel) const
{
    QStringList args{QStringLiteral("diff")};
    args << kDiffOptions
         << QStringList{QStringLiteral("--cached"), QStringLiteral("-M"), QStringLiteral("--name-status"),
                        QStringLiteral("-z"), QStringLiteral("--diff-filter=R"), QStringLiteral("HEAD")};
    const GitResult result = git(args);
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
