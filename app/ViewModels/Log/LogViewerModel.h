#pragma once

#include "Services/LogEntry.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <optional>

class Logger;
class OwnWrites;
class Prompter;

/// Everything one log viewer window decides: which of the logger's entries it lists
/// (minimum level, exact category, case-insensitive search in message or category
/// name), the status texts, whether the list follows new entries, and the export.
///
/// A list model with one row per shown entry, oldest first. It follows the logger: when
/// entries are appended or the oldest pushed out, rows are inserted and removed in
/// place (so the view keeps its scroll position); other changes reset the model.
/// Main thread only. Each window owns its own instance; filters start empty.
class LogViewerModel : public QAbstractListModel {
    Q_OBJECT
public:
    /// A model of `logger`'s entries whose export is noted in `ownWrites` (none: not noted);
    /// neither is owned.
    LogViewerModel(Logger &logger, OwnWrites *ownWrites, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    /// DisplayRole: the message. Use entryAt() for the rest of the entry.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const LogEntry &entryAt(int row) const { return m_shown.at(row); }
    QList<LogEntry> filteredLogs() const { return m_shown; }

    std::optional<LogLevel> selectedLevel() const { return m_level; }
    std::optional<LogCategory> selectedCategory() const { return m_category; }
    QString searchText() const { return m_searchText; }
    void setSelectedLevel(std::optional<LogLevel> level);
    void setSelectedCategory(std::optional<LogCategory> category);
    void setSearchText(const QString &text);

    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool on) { m_autoScroll = on; }

    /// "<n> entries" for the status row.
    QString countText() const;
    /// "Log file: " + the file name of this launch's log file.
    QString logFileText() const;

    /// Empties the logger's list (every viewer window follows).
    void clear();

    enum class ExportOutcome { cancelled, exported, failed };
    /// Asks `prompter` where to save (proposing suggestedExportFileName(now)), writes the
    /// shown entries there atomically and confirms with the alert "Export Logs". Cancel
    /// writes nothing and shows nothing; a failed write is logged (no alert).
    ExportOutcome exportLogs(Prompter &prompter, const QDateTime &now = QDateTime::currentDateTimeUtc());
    /// The file last exported from this model; "" before the first export.
    QString exportURL() const { return m_exportURL; }

    /// Items of the level menu: "All Levels", then emoji + " " + the upper-case name.
    static QStringList levelMenuItems();
    /// Items of the category menu: "All Categories", then each category's name.
    static QStringList categoryMenuItems();
    /// One line per entry: ISO 8601 UTC time, level name, "[category]", message;
    /// joined by single line feeds, none after the last.
    static QString exportText(const QList<LogEntry> &entries);
    /// "ZeltoWorks-logs-<ISO 8601 UTC>.txt".
    static QString suggestedExportFileName(const QDateTime &now);
    /// "2025-03-04T08:09:10Z" form, whole seconds, UTC.
    static QString isoTimestamp(const QDateTime &time);
    /// True when a row shows the expand button (message longer than 100 characters).
    static bool isExpandable(const LogEntry &entry);
    /// The expanded row's detail line: file name ":" line " " function.
    static QString detailLine(const LogEntry &entry);

Q_SIGNALS:
    /// The number of shown entries changed because the logger's list changed; the view
    /// scrolls to the last row when autoScroll() is on.
    void shownCountChanged();

private:
    void refilter(bool followingLogger);

    Logger &m_logger;
    OwnWrites *m_ownWrites;
    std::optional<LogLevel> m_level;
    std::optional<LogCategory> m_category;
    QString m_searchText;
    bool m_autoScroll = true;
    QString m_exportURL;
    QList<LogEntry> m_shown;
};
