/*
 * Collects source files and has each one reviewed by the model in a request of its own. reviewPath
 * sends a folder through codeFilesIn and reviewDirectory, which calls reviewFile per file, and
 * sends a single file straight to reviewFile. There the file is read under a size limit and a
 * folder bound, wrapped into one prompt, and the reply is passed to the output as it streams. In a
 * folder walk some unreadable files are skipped with a warning, while a failed request ends the
 * whole run.
 */
#include "ReviewHandler.h"

#include "SimpleAnthropicClient.h"
#include "ToolError.h"

#include <Platform/FileAccess.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <utility>

namespace {

const QSet<QString> &codeExtensions()
{
    // Built once, on first use. Entries must be lower case and without a dot, because
    // lowerExtension() returns that form.
    static const QSet<QString> extensions{
        QStringLiteral("swift"), QStringLiteral("js"), QStringLiteral("ts"), QStringLiteral("py"),
        QStringLiteral("java"), QStringLiteral("cpp"), QStringLiteral("c"), QStringLiteral("h"),
        QStringLiteral("m"), QStringLiteral("mm"), QStringLiteral("go"), QStringLiteral("rs"),
        QStringLiteral("rb"), QStringLiteral("php"),
    };
    return extensions;
}

QString focusSentence(ReviewType type)
{
    switch (type) {
    case ReviewType::general:
        return QStringLiteral("Review the code for overall quality, maintainability, and best practices.");
    case ReviewType::security:
        return QStringLiteral("Focus on security issues, vulnerabilities, and potential attack vectors.");
    case ReviewType::performance:
        return QStringLiteral("Analyze performance bottlenecks, inefficiencies, and optimization opportunities.");
    case ReviewType::style:
        return QStringLiteral("Review code style, formatting, naming conventions, and consistency.");
    }
    // Reached only for a value outside the enumeration; the prompt then simply has no focus
    // sentence.
    return {};
}

// The extension as the list compares it: what follows the last dot of the name.
QString lowerExtension(const QString &fileName)
{
    // "Main.CPP" gives "cpp", "a.tar.gz" gives "gz" and ".h" gives "h"; "Makefile" has no dot and
    // gives an empty string, which is not in the list.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

} // namespace

ReviewHandler::ReviewHandler(SimpleAnthropicClient &client, const GlobalOptions &options, OutputHandler &output)
    : m_client(client), m_options(options), m_output(output)
{
}

QString ReviewHandler::systemPrompt(ReviewType type, bool includeFixes)
{
    QString prompt = QStringLiteral("You are a code reviewer. ") + focusSentence(type);
    // The sentence starts with a space because it continues the focus sentence on the same line.
    if (includeFixes)
        prompt += QStringLiteral(" For each issue found, provide specific code fixes or improvements.");
    prompt += QStringLiteral("\nStructure your review as follows:\n1. Summary of findings\n2. Detailed issues (if any)\n"
                             "3. Positive aspects\n4. Recommendations");
    return prompt;
}

QString ReviewHandler::reviewPrompt(ReviewType type, bool includeFixes, const QString &path, const QString &content)
{
    return systemPrompt(type, includeFixes) + QStringLiteral("\n\nFile: ") + QFileInfo(path).fileName()
        + QStringLiteral("\nPath: ") + path + QStringLiteral("\n\nContent:\n```\n") + content
        + QStringLiteral("\n```\n\nPlease provide a detailed review.");
}

QStringList ReviewHandler::codeFilesIn(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    // Folders are walked by hand so `.git` is never entered; symbolic links to folders are not
    // followed, so a link loop cannot make the walk endless.
    QStringList pending{QString()};
    // Holds folders still to be read, as paths relative to the root; the empty string it starts
    // with stands for the root itself. Taking from the end keeps the walk free of recursion,
    // however deep the tree.
    while (!pending.isEmpty()) {
        const QString relativeDir = pending.takeLast();
        // Hidden entries have to be asked for, or folders whose names start with a dot would be
        // passed over. Leaving out "." and ".." keeps the walk from going back into the same
        // folder or up to its parent.
        QDirIterator it(relativeDir.isEmpty() ? folder : root.filePath(relativeDir),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // In the root the name stands alone, elsewhere the folder is put before it: "src" and
            // "a.cpp" give "src/a.cpp".
            const QString relative = relativeDir.isEmpty() ? info.fileName() : relativeDir + u'/' + info.fileName();
            if (info.isDir()) {
                // isDir() follows links, so a link to a folder gets this far and needs its own
                // test.
                if (!info.isSymLink() && info.fileName() != QLatin1String(".git"))
                    pending.append(relative);
                continue;
            }
            // isFile() also follows links, so a link to a file is listed under the link's own name
            // and extension.
            if (info.isFile() && codeExtensions().contains(lowerExtension(info.fileName())))
                files.append(folder + u'/' + relative);
        }
    }
    // The iterator promises no order; sorting makes the reviews come in the same sequence on each
    // run over the same files.
    files.sort();
    return files;
}

void ReviewHandler::reviewPath(const QString &path, ReviewType type, bool includeFixes)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw ToolError(QStringLiteral("Path not found: ") + path);
    // For a single file the bound is the folder that holds it, and false makes a refused file an
    // error instead of a skip.
    if (info.isDir())
        reviewDirectory(path, type, includeFixes);
    else
        reviewFile(path, info.absolutePath(), false, type, includeFixes);
}

void ReviewHandler::reviewDirectory(const QString &path, ReviewType type, bool includeFixes)
{
    m_output.showInfo(QStringLiteral("Reviewing directory: ") + path);
    const QStringList files = codeFilesIn(path);
    m_output.showInfo(QStringLiteral("Found %1 code files to review").arg(files.size()));
    for (const QString &file : files) {
        m_output.showInfo(QStringLiteral("\n--- Reviewing: ") + file + QStringLiteral(" ---"));
        // An exception from here leaves the loop, so the files after the failing one are not
        // reviewed.
        reviewFile(file, path, true, type, includeFixes);
    }
}

void ReviewHandler::reviewFile(const QString &path, const QString &folder, bool inWalk, ReviewType type,
                               bool includeFixes)
{
    m_output.showInfo(QStringLiteral("Reviewing file: ") + path);
    // Whatever is sent is what was read, from the opened file: a link to a key or to the
    // process's environment, or a file whose size lies, never reaches the request.
    const FileAccess::ReadResult read = FileAccess::readRegularFileWithin(path, folder, maxFileSize);
    // Tested before the general failure below, so an oversized file is only a warning, even when
    // it was named directly. The text says 1 MiB outright and has to change along with
    // maxFileSize.
    if (read.status == FileAccess::ReadResult::Status::tooLarge) {
        m_output.showWarning(QStringLiteral("Skipped %1: the file is larger than 1 MiB").arg(path));
        return;
    }
    // Only this status is forgiven, and only in a folder walk; other read failures fall through to
    // the throw below.
    if (read.status == FileAccess::ReadResult::Status::notRegular && inWalk) {
        m_output.showWarning(QStringLiteral("Skipped %1: %2").arg(path, read.error));
        return;
    }
    if (!read.ok())
        throw ToolError(QStringLiteral("Cannot read file %1: %2").arg(path, read.error));
    const QString content = FileAccess::decodeText(read.bytes);
    const QString prompt = reviewPrompt(type, includeFixes, path, content);
    if (m_options.dangerouslySkipPermissions)
        m_output.showWarning(skipPermissionsWarning());

    // As in the chat: no reply label before an error.
    bool started = false;
    const auto start = [&] {
        // exchange() returns the old value, so the start is announced on the first call and later
        // calls do nothing.
        if (!std::exchange(started, true))
            m_output.startAssistantResponse();
    };
    try {
        m_client.sendMessage({{QStringLiteral("user"), prompt}}, [&](const StreamEvent &event) {
            if (const auto text = event.text()) {
                start();
                m_output.appendAssistantText(*text);
            }
        });
    } catch (ToolError &error) {
        // Caught by non-const reference and rethrown with a bare throw, so the mark reportFailure
        // may set stays on the same exception object.
        m_output.reportFailure(error);
        throw;
    }
    // A reply that brought no text has not been announced yet; this gives the end call below its
    // matching start.
    start();
    m_output.endAssistantResponse();
}
