#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>

class NetworkActivityTracker;

/// Everything the activity indicator shows, decided from the tracker: whether it is
/// there at all, the pill's parts, the completion toast and the rows of the details
/// popover. The widgets only draw what this says. Main thread only.
///
/// Toast: each change of the tracker's completion message to a non-empty text shows
/// the toast with that text for 4 seconds. A newer toast restarts the 4 seconds; an
/// older toast's timer never hides a newer one.
class NetworkActivityPresenter : public QObject {
    Q_OBJECT
public:
    /// Colours the indicator uses; the widget maps them to palette or fixed colours.
    enum class Tint { secondary, blue, green, orange, red };

    struct Icon {
        QString symbol; ///< symbol name, e.g. "checkmark.circle.fill"
        Tint tint = Tint::secondary;
        bool operator==(const Icon &) const = default;
    };

    struct DetailRow {
        QUuid id;
        QString iconSymbol;
        QString description;
        std::optional<double> progress; ///< only when above 0
        QString elapsed;                ///< formatDuration of its start
    };

    static constexpr int toastDurationMs = 4000;

    explicit NetworkActivityPresenter(NetworkActivityTracker &tracker, QObject *parent = nullptr);

    /// False when nothing runs and no completion message is set: the indicator takes no space.
    bool isVisible() const;

    // The pill.
    bool showsSpinner() const;                  ///< while an operation runs
    std::optional<QString> typeIconSymbol() const; ///< icon of the oldest running operation's type
    std::optional<Icon> statusIcon() const;     ///< when idle with a message: the status icon
    QString pillText() const;                   ///< running: the description summary; idle: the message
    bool showsProgressBar() const;              ///< while an operation runs
    std::optional<double> progress() const;     ///< determinate value, or nullopt for an indeterminate bar
    bool showsDetailsButton() const;            ///< two or more operations run
    /// Every running operation, oldest first.
    QList<QUuid> runningOperations() const;
    /// The oldest running operation the user can stop, if any: the indicator's Cancel button.
    std::optional<QUuid> cancellableOperation() const;
    /// The Cancel button's accessible name and tool tip: "Cancel " and what it stops.
    QString cancelText() const;
    /// The Cancel button: stops cancellableOperation().
    void cancel();
    /// Pill background: nullopt for the control background, else a tint at 30% opacity.
    std::optional<Tint> pillBackgroundTint() const;

    // The completion toast (only while the indicator itself is visible).
    bool isToastShown() const;
    QString toastMessage() const { return m_toastMessage; }
    Icon toastIcon() const;
    /// The toast's close button: hides it at once.
    void closeToast();

    // The details popover.
    QList<DetailRow> detailRows() const;

    /// Elapsed seconds as "59s" or "62m 5s" (whole units, truncated; no hours).
    static QString formatDuration(double seconds);

Q_SIGNALS:
    /// Anything shown changed.
    void changed();

private:
    void onMessageChanged();

    NetworkActivityTracker &m_tracker;
    bool m_toastVisible = false;
    QString m_toastMessage;
    quint64 m_toastTimer = 0;
};
