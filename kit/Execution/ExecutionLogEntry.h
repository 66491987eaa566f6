#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

/// One line of a spec run's log.
struct ExecutionLogEntry {
    enum class LogType { info, success, warning, error, apiCall, apiResponse, fileOperation };

    QUuid id;            ///< a new random id per entry
    QDateTime timestamp; ///< when the entry was made
    QString message;
    LogType type = LogType::info;
    std::optional<QString> details;
};
