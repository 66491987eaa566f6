/*
 * Keeps a filtered copy of the logger's entries and presents it as list rows. Both a filter change
 * and the logger's signal lead to refilter(), which fetches a new list and works out the smallest
 * row change it can announce to the views. The status text and the export read the same copy, so
 * they agree with the rows on show.
 */
#include "LogViewerModel.h"

#include "Services/AtomicWrite.h"
#include "Services/Logger.h"
#include "Services/Prompter.h"

#include <Platform/PlatformCompatibility.h>

#include <QDir>

LogViewerModel::LogViewerModel(Logger &logger, OwnWrites *ownWrites, QObject *parent)
    : QAbstractListModel(parent), m_logger(logger), m_ownWrites(ownWrites)
{
    connect(&m_logger, &Logger::entriesChanged, this, [this] { refilter(true); });
    // Filled directly, without model signals, since no view can be attached during construction.
    m_shown = m_logger.getFilteredLogs(m_level, m_category, m_searchText);
}

int LogViewerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant LogViewerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return m_shown.at(index.row()).message;
    return {};
}

void LogViewerModel::setSelectedLevel(std::optional<LogLevel> level)
{
    m_level = level;
    refilter(false);
}

void LogViewerModel::setSelectedCategory(std::optional<LogCategory> category)
{
    m_category = category;
    refilter(false);
}

void LogViewerModel::setSearchText(const QString &text)
{
    m_searchText = text;
    refilter(false);
}

// Replaces the shown rows with a fresh query. It looks for the new first entry among the old rows;
// if everything from there on reappears in the same order, removing at the front and inserting at
// the end is enough, otherwise the model resets. With ids 1, 2, 3, 4 shown and 3, 4, 5 fetched,
// dropped is 2: rows 0 to 1 go, then row 2 is inserted.
void LogViewerModel::refilter(bool followingLogger)
{
    QList<LogEntry> next = m_logger.getFilteredLogs(m_level, m_category, m_searchText);
    const qsizetype before = m_shown.size();

    // The common change while the logger runs: the oldest rows pushed out, new ones
    // appended. Keeping the rows in between lets the view keep its position.
    qsizetype dropped = -1;
    if (!m_shown.isEmpty() && !next.isEmpty()) {
        for (qsizetype i = 0; i < m_shown.size(); ++i) {
            if (m_shown.at(i).id == next.first().id) {
                dropped = i;
                break;
            }
        }
    }
    // The size test also guards the loop below: without it, next.at() could run past the end when
    // fewer rows remain than the overlap needs.
    bool incremental = dropped >= 0 && m_shown.size() - dropped <= next.size();
    for (qsizetype i = dropped; incremental && i < m_shown.size(); ++i)
        incremental = m_shown.at(i).id == next.at(i - dropped).id;

    if (incremental) {
        if (dropped > 0) {
            beginRemoveRows({}, 0, int(dropped) - 1);
            m_shown.remove(0, dropped);
            endRemoveRows();
        }
        if (next.size() > m_shown.size()) {
            beginInsertRows({}, int(m_shown.size()), int(next.size()) - 1);
            // The rows already shown equal the start of the new list, so taking it whole changes
            // nothing but the tail announced above.
            m_shown = std::move(next);
            endInsertRows();
        }
    } else if (!(m_shown.isEmpty() && next.isEmpty())) {
        beginResetModel();
        m_shown = std::move(next);
        endResetModel();
    }
    // Filter changes pass false, so they never ask the view to scroll.
    if (followingLogger && m_shown.size() != before)
        Q_EMIT shownCountChanged();
}

QString LogViewerModel::countText() const
{
    return QString::number(m_shown.size()) + QStringLiteral(" entries");
}

QString LogViewerModel::logFileText() const
{
    return QStringLiteral("Log file: ") + m_logger.logFileURL().section(QLatin1Char('/'), -1);
}

void LogViewerModel::clear()
{
    // The shown rows are not touched here; they follow through entriesChanged.
    m_logger.clearEntries();
}

LogViewerModel::ExportOutcome LogViewerModel::exportLogs(Prompter &prompter, const QDateTime &now)
{
    const QString folder = PlatformCompatibility::documentsDirectory();
    const std::optional<QString> chosen = prompter.chooseSaveFile(
        QStringLiteral("Export Logs"), QDir(folder).filePath(suggestedExportFileName(now)),
        QStringLiteral("Text files (*.txt)"));
    if (!chosen || chosen->isEmpty())
        return ExportOutcome::cancelled;

    // The rows are taken after the dialog closes, so the file holds what is shown then, under the
    // current filters.
    if (const std::optional<QString> error = writeFileAtomically(*chosen, exportText(m_shown).toUtf8(), m_ownWrites)) {
        m_logger.log(QStringLiteral("Failed to export logs: ") + *error, LogLevel::error,
                     LogCategory::general);
        return ExportOutcome::failed;
    }
    // Set only after a successful write, so a cancelled or failed export keeps the earlier path.
    m_exportURL = *chosen;
    prompter.alert(QStringLiteral("Export Logs"), QStringLiteral("Logs exported to: ") + *chosen);
    return ExportOutcome::exported;
}

QStringList LogViewerModel::levelMenuItems()
{
    QStringList items{QStringLiteral("All Levels")};
    for (LogLevel level : allLogLevels())
        items.append(logLevelEmoji(level) + QLatin1Char(' ') + logLevelName(level));
    return items;
}

QStringList LogViewerModel::categoryMenuItems()
{
    QStringList items{QStringLiteral("All Categories")};
    for (LogCategory category : allLogCategories())
        items.append(logCategoryName(category));
    return items;
}

QString LogViewerModel::isoTimestamp(const QDateTime &time)
{
    // The quoted Z is literal text and converts nothing, so toUTC() must come first: 10:09:10 at
    // UTC+2 becomes 08:09:10Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString LogViewerModel::exportText(const QList<LogEntry> &entries)
{
    QStringList lines;
    lines.reserve(entries.size());
    for (const LogEntry &e : entries) {
        // Line breaks inside a message are kept, so one entry may span several lines.
        lines.append(isoTimestamp(e.timestamp) + QLatin1Char(' ') + logLevelName(e.level) + QStringLiteral(" [")
                     + logCategoryName(e.category) + QStringLiteral("] ") + e.message);
    }
    return lines.join(QLatin1Char('\n'));
}

QString LogViewerModel::suggestedExportFileName(const QDateTime &now)
{
    return QStringLiteral("ZeltoWorks-logs-") + isoTimestamp(now) + QStringLiteral(".txt");
}

bool LogViewerModel::isExpandable(const LogEntry &entry)
{
    // Exactly 100 is not enough; the count is in UTF-16 units, so an emoji may count as two or
    // more.
    return entry.message.size() > 100;
}

QString LogViewerModel::detailLine(const LogEntry &entry)
{
    return entry.file.section(QLatin1Char('/'), -1) + QLatin1Char(':') + QString::number(entry.line)
        + QLatin1Char(' ') + entry.function;
}

#include "moc_LogViewerModel.cpp"
