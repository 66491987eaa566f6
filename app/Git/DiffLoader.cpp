#include "DiffLoader.h"

#include "Models/DiffParser.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <sys/stat.h>

QString DiffLoader::decodeText(const QByteArray &bytes)
{
    return FileAccess::decodeText(bytes);
}

DiffLoadResult DiffLoader::load(const QString &path, const GetDiff &getDiff, const DiffLoadResult &previous,
                                std::stop_token stop)
{
    DiffLoadResult result;
    result.gitDiffContent = previous.gitDiffContent;
    result.newContent = previous.newContent;
    if (!getDiff)
        return result;

    // A deleted file has no text and a submodule is a folder; git still has their changes.
    struct stat info {};
    const bool exists = ::stat(FileName::encode(path).constData(), &info) == 0;
    QString content;
    if (exists && !S_ISDIR(info.st_mode)) {
        const QString root = getDiff.root.isEmpty() ? path.section(QLatin1Char('/'), 0, -2) : getDiff.root;
        const FileAccess::ReadResult read = FileAccess::readInWorkingTree(path, root);
        if (read.status == FileAccess::ReadResult::Status::notRegular
            || read.status == FileAccess::ReadResult::Status::failed) {
            result.errorMessage = FileName::display(path.section(QLatin1Char('/'), -1)) + QStringLiteral(": ")
                + read.error;
            return result;
        }
        // Over the cap the text is only a fallback for a diff without hunks; the diff itself
        // comes from git whole.
        content = FileAccess::decodeText(read.bytes);
    }

    const GitOutcome<FileDiff> outcome = getDiff(path, std::move(stop));
    if (!outcome) {
        result.errorMessage = outcome.text();
        return result;
    }
    const FileDiff &diff = outcome.value();
    result.newContent = content;
    result.gitDiffContent = diff.text;
    result.isCut = diff.isCut;
    QStringList notices = diff.notices;
    if (diff.text.isEmpty()) {
        // Changes git could not put into lines must not read as "no changes".
        if (!notices.isEmpty())
            result.errorMessage = notices.join(QLatin1Char('\n'));
        else if (exists)
            result.processedDiff = DiffParser::processGitDiff(diff.text, content);
        return result;
    }
    if (diff.isBinary) {
        notices.prepend(QStringLiteral("Binary file differs; its contents are not shown."));
        result.isBinary = true;
        result.processedDiff = ProcessedDiff{};
    } else {
        result.processedDiff = DiffParser::processGitDiff(diff.text, content);
    }
    result.notice = notices.join(QLatin1Char('\n'));
    return result;
}
