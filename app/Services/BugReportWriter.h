#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

class OwnWrites;

/// Numbered bug-report files written from a dictated transcript into the specs folder.
class BugReportWriter {
public:
    struct Result {
        bool ok = false;
        QString path;       ///< the written file
        QString fileName;
        QString error;      ///< why it failed
    };

    /// One more than the highest number N among the folder's entries (files and folders) whose
    /// name starts with digits and "-"; 1 when none or when the folder cannot be read.
    static int nextSpecNumber(const QString &folder);

    /// The local time in the locale's medium style without a date, ":" replaced by "-"
    /// ("09-41-07"; a 12-hour locale keeps its day-period marker).
    static QString timeStamp(const QTime &time, const QLocale &locale = QLocale());

    /// The report's Markdown for time stamp `stamp`, transcript `text` and system `osName`.
    static QString content(const QString &stamp, const QString &text, const QString &osName);

    /// The running system's name from os-release text (PRETTY_NAME, else NAME), else "Linux".
    static QString osNameFrom(const QByteArray &osRelease);
    /// The running system's name from /etc/os-release.
    static QString osName();

    /// Writes "<N>-bug-report-<stamp>.md" atomically into `folder` (created when missing),
    /// noted in `ownWrites` first (none: not noted).
    static Result write(const QString &folder, const QString &text, const QDateTime &now, OwnWrites *ownWrites);
};
