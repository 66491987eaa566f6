#include "GitignoreFile.h"

#include "Platform/FileAccess.h"
#include "Platform/FileName.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace GitignoreFile {

QString entryFor(const QString &relativePath, bool isDirectory)
{
    QString escaped;
    escaped.reserve(relativePath.size() + 4);
    for (QChar c : relativePath) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // Git strips unescaped trailing spaces from a pattern.
    qsizetype trailing = 0;
    while (trailing < escaped.size() && escaped.at(escaped.size() - 1 - trailing) == QLatin1Char(' '))
        ++trailing;
    if (trailing > 0) {
        escaped.chop(trailing);
        for (qsizetype i = 0; i < trailing; ++i)
            escaped += QStringLiteral("\\ ");
    }
    // Without a slash before the end a pattern matches at every depth; anchor it to the root.
    const bool topLevel = !relativePath.contains(QLatin1Char('/'));
    if (topLevel)
        escaped.prepend(QLatin1Char('/'));
    else if (escaped.startsWith(QLatin1Char('#')) || escaped.startsWith(QLatin1Char('!')))
        escaped.prepend(QLatin1Char('\\'));
    if (isDirectory)
        escaped += QLatin1Char('/');
    return escaped;
}

std::optional<QByteArray> appendedContents(const QByteArray &existing, const QString &entry, bool skipIfPresent)
{
    QByteArray text = existing;
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    if (skipIfPresent) {
        static const QRegularExpression separators(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
        const QStringList lines = QString::fromUtf8(text).split(separators);
        if (lines.contains(entry))
            return std::nullopt;
    }
    text += entry.toUtf8();
    text += '\n';
    return text;
}

std::optional<QString> refusalFor(const QString &relativePath)
{
    if (!relativePath.contains(QLatin1Char('\n')) && !relativePath.contains(QLatin1Char('\r')))
        return std::nullopt;
    // Shown with the breaks spelled out, so the user sees why the name is odd.
    QString shown = relativePath;
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QStringLiteral("The name \u201c%1\u201d contains a line break. A .gitignore entry is one line, so it "
                          "cannot name this file; nothing was added.")
        .arg(shown);
}

std::optional<QString> append(const QString &repositoryPath, const QString &relativePath, bool isDirectory,
                              bool skipIfPresent)
{
    // Such a name would be written as text with "?" for its odd bytes: a pattern that also
    // ignores other files.
    if (FileName::hasRawBytes(relativePath))
        return QStringLiteral("%1 cannot be added to .gitignore: its name is not valid UTF-8.")
            .arg(FileName::display(relativePath));
    // Written as it is, "build.log" + line feed + "src" would become two patterns and ignore a folder.
    if (const std::optional<QString> refusal = refusalFor(relativePath))
        return refusal;
    const QString path = repositoryPath + QStringLiteral("/.gitignore");
    // A link could point anywhere (a shell profile in the user's home); its target is neither
    // read nor written, and the link is not replaced behind the user's back either.
    if (FileAccess::isSymbolicLink(path))
        return QStringLiteral("%1 is a symbolic link. Entries are not written through links; replace it with a "
                              "regular file to add entries.")
            .arg(path);
    QByteArray existing;
    if (QFileInfo::exists(path)) {
        const FileAccess::ReadResult read = FileAccess::readRegularFile(path, kMaxBytes);
        if (!read.ok())
            return QStringLiteral("Could not read %1: %2").arg(path, read.error);
        existing = read.bytes;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(existing);
        Q_UNUSED(decoded);
        if (decoder.hasError())
            return QStringLiteral("%1 is not valid UTF-8 text.").arg(path);
    }
    const auto contents = appendedContents(existing, entryFor(relativePath, isDirectory), skipIfPresent);
    if (!contents)
        return std::nullopt;
    if (const std::optional<QString> error = FileAccess::writeAtomically(path, *contents))
        return QStringLiteral("Could not write %1: %2").arg(path, *error);
    return std::nullopt;
}

} // namespace GitignoreFile
