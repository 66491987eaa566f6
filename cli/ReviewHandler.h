#pragma once

#include "GlobalOptions.h"
#include "OutputHandler.h"

#include <QString>
#include <QStringList>

class SimpleAnthropicClient;

/// The `review` command's worker: reviews one file, or every code file below a folder, one
/// fresh single-message request per file, each review shown as it streams in.
class ReviewHandler {
public:
    /// Files above this size are skipped with a warning rather than sent whole.
    static constexpr qint64 maxFileSize = 1024 * 1024;

    ReviewHandler(SimpleAnthropicClient &client, const GlobalOptions &options, OutputHandler &output);

    /// Reviews the file or folder at `path`. Only regular files are sent, read from the opened
    /// file with the size checked there, never a file of /proc, /sys or /dev, and a link only
    /// when its real location stays inside the folder reviewed (for a single file: the folder
    /// that holds it). A file of a folder that is refused or over the size is skipped with a
    /// warning. Throws ToolError "Path not found: " + path when nothing is there (nothing
    /// shown), "Cannot read file …" for a single file that is refused, and the first failing
    /// read or request otherwise (the remaining files of a folder are then not reviewed).
    void reviewPath(const QString &path, ReviewType type, bool includeFixes);

    /// The code files below `folder`, at any depth and including hidden folders except `.git`:
    /// regular files (and links to them, which the review then judges by where they lead)
    /// whose lower-cased extension is one of the reviewed languages, as folder + "/" +
    /// relative path, sorted. Folders and `.git` contents are never listed.
    static QStringList codeFilesIn(const QString &folder);

    /// The prompt's opening: role, the focus of `type`, optionally the fixes sentence, and the
    /// structure the review should follow.
    static QString systemPrompt(ReviewType type, bool includeFixes);

    /// The whole request text for one file.
    static QString reviewPrompt(ReviewType type, bool includeFixes, const QString &path, const QString &content);

private:
    /// Reviews `path`, read only when its real location stays inside `folder`; `inWalk`: a
    /// refused file is skipped with a warning instead of failing the command.
    void reviewFile(const QString &path, const QString &folder, bool inWalk, ReviewType type, bool includeFixes);
    void reviewDirectory(const QString &path, ReviewType type, bool includeFixes);

    SimpleAnthropicClient &m_client;
    GlobalOptions m_options;
    OutputHandler &m_output;
};
