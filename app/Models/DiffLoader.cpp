/*
 * Reads a file's text, fetches its diff through the caller's function and has DiffParser combine
 * them. Each early return leaves `processedDiff` empty.
 */
#include "DiffLoader.h"

#include "DiffParser.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString DiffLoader::decodeText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, instead of waiting for more
    // bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Every byte sequence is valid ISO Latin 1, so this always succeeds.
    return QString::fromLatin1(bytes);
}

DiffLoadResult DiffLoader::load(const QString &path, const GetDiff &getDiff, const DiffLoadResult &previous)
{
    DiffLoadResult result;
    // Copied first, so every early return still carries the earlier texts; once the file is read,
    // only the diff text can be the old one.
    result.gitDiffContent = previous.gitDiffContent;
    result.newContent = previous.newContent;
    if (!getDiff || !QFileInfo(path).isFile())
        return result;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.newContent = decodeText(file.readAll());

    try {
        result.gitDiffContent = getDiff(path);
    } catch (const std::exception &error) {
        result.errorMessage = QString::fromUtf8(error.what());
        return result;
    }
    result.processedDiff = DiffParser::processGitDiff(result.gitDiffContent, result.newContent);
    return result;
}
