/*
 * Builds a numbered Markdown bug report from a transcript and saves it. write() ties the pieces
 * together: it makes sure the folder exists, takes the time stamp, picks the next free number from
 * the folder's entries, fills the template with the stamp, the text and the system's name, and
 * saves the result. The helpers keep no state; the number is worked out afresh from the folder for
 * each report.
 */
#include "BugReportWriter.h"

#include "Services/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// With "007-login.md", a folder "12-export" and "3b-notes.md" present, the numbers found are 7 and
// 12, and the result is 13; "3b" does not count because a letter comes before the dash.
int BugReportWriter::nextSpecNumber(const QString &folder)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^(\\d+)-"));
    const QDir dir(folder);
    qint64 highest = 0;
    // Hidden and system entries are listed too, so that a number they use is not given out again.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = leadingNumber.match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qint64 number = match.captured(1).toLongLong(&ok);
        if (ok)   // a number beyond 64 bits is skipped
            highest = std::max(highest, number);
    }
    return int(highest + 1);
}

QString BugReportWriter::timeStamp(const QTime &time, const QLocale &locale)
{
    // A locale's short time format tells whether it counts hours to 12; the medium style is
    // that format with seconds.
    const QString shortFormat = locale.timeFormat(QLocale::ShortFormat);
    // Qt writes the day-period marker as "AP" or "ap" depending on the locale, hence the
    // comparison without case.
    const bool twelveHour = shortFormat.contains(QLatin1String("ap"), Qt::CaseInsensitive);
    const QString format = twelveHour ? QStringLiteral("h:mm:ss AP") : QStringLiteral("HH:mm:ss");
    // 14:05:09 becomes "14-05-09", or "2-05-09 PM" in an English 12-hour locale. The stamp is used
    // both in the file name and in the report's heading.
    return locale.toString(time, format).replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString BugReportWriter::content(const QString &stamp, const QString &text, const QString &osName)
{
    // `text` goes in unchanged as one entry, so line breaks and Markdown inside it are kept.
    const QStringList lines = {
        QStringLiteral("# Bug Report: ") + stamp,
        QString(),
        QStringLiteral("## Description"),
        text,
        QString(),
        QStringLiteral("## Steps to Reproduce"),
        QStringLiteral("1. [To be filled]"),
        QStringLiteral("2. [To be filled]"),
        QStringLiteral("3. [To be filled]"),
        QString(),
        QStringLiteral("## Expected Behavior"),
        QStringLiteral("[To be filled]"),
        QString(),
        QStringLiteral("## Actual Behavior"),
        QStringLiteral("[To be filled]"),
        QString(),
        QStringLiteral("## Environment"),
        QStringLiteral("- OS: ") + osName,
        QStringLiteral("- Version: [To be filled]"),
        QString(),
        QStringLiteral("## Additional Context"),
        QStringLiteral("This bug report was captured via voice dictation in Zelto Mode."),
        QString(),
        QStringLiteral("---"),
        QStringLiteral("*AI Enhancement: Enabled*"),
    };
    return lines.join(QLatin1Char('\n'));
}

QString BugReportWriter::osNameFrom(const QByteArray &osRelease)
{
    QString name;
    for (const QByteArray &raw : osRelease.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips blank lines and lines without a key. A comment line containing "=" gets past this,
        // but its key starts with "#" and matches neither name below.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        QString value = line.mid(eq + 1);
        // The length check keeps a lone quote character from counting as both the opening and the
        // closing one. Only a matching pair is removed: "Debian" in double quotes loses them,
        // while a value quoted at one end stays as it is.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) && value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("PRETTY_NAME") && !value.isEmpty())
            return value;
        // Remembered rather than returned, because PRETTY_NAME may still follow and takes
        // precedence whatever the order of the lines.
        if (key == QLatin1String("NAME") && !value.isEmpty())
            name = value;
    }
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString BugReportWriter::osName()
{
    QFile file(QStringLiteral("/etc/os-release"));
    if (!file.open(QIODevice::ReadOnly)) {
        // The second place where os-release may be found, tried only if the first cannot be
        // opened.
        file.setFileName(QStringLiteral("/usr/lib/os-release"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("Linux");
    }
    return osNameFrom(file.readAll());
}

BugReportWriter::Result BugReportWriter::write(const QString &folder, const QString &text, const QDateTime &now,
                                               OwnWrites *ownWrites)
{
    Result result;
    QDir().mkpath(folder);   // a failure shows up as the write's failure below
    const QString stamp = timeStamp(now.time());
    // The number is read after mkpath(), and a missing folder counts as empty: the first report at
    // 09:41:07 in a 24-hour locale is "1-bug-report-09-41-07.md".
    result.fileName = QStringLiteral("%1-bug-report-%2.md").arg(nextSpecNumber(folder)).arg(stamp);
    result.path = QDir(folder).filePath(result.fileName);
    // The file name and path are already set at this point, so a failed result still tells which
    // file was meant.
    if (const std::optional<QString> error =
            writeFileAtomically(result.path, content(stamp, text, osName()).toUtf8(), ownWrites)) {
        result.error = QStringLiteral("Could not write %1: %2").arg(result.path, *error);
        return result;
    }
    result.ok = true;
    return result;
}
