#pragma once

#include "Platform/Background.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class NotificationCenter;
class Logger;
class Preferences;
class Prompter;

/// What the settings sheet decides, without widgets: the values its controls show, the
/// choices they offer, which controls are live, and the whole-store operations.
///
/// Every write goes straight to the preferences store; open windows follow through the
/// store's change signal, so there is no Save step and nothing to undo here.
class SettingsViewModel : public QObject {
    Q_OBJECT
public:
    struct Choice {
        QString label;
        QVariant value;
    };

    SettingsViewModel(Preferences &prefs, Logger &logger, QObject *parent = nullptr);
    /// As above; a new editor font or size stored through set() is also announced as
    /// "EditorFontChanged" on `notifications` (null: nowhere).
    SettingsViewModel(Preferences &prefs, Logger &logger, NotificationCenter *notifications, QObject *parent = nullptr);

    Logger &logger() const { return m_logger; }

    Preferences &preferences() const { return m_prefs; }

    /// The value of `key`, or its default when absent or of another type.
    bool boolean(const QString &key) const;
    int integer(const QString &key) const;
    double real(const QString &key) const;
    QString text(const QString &key) const;
    void set(const QString &key, const QVariant &value);

    static const QList<Choice> &autoRefreshChoices();
    /// The period "Auto-refresh interval" asks for, in seconds, for the repository's refresh
    /// timer; nullopt for "Never". A stored value that is none of the choices (an imported or
    /// hand-edited file) reads as the default, as the picker shows it.
    static std::optional<int> autoRefreshSeconds(const Preferences &prefs);
    static const QList<Choice> &updateCheckChoices();
    static const QList<Choice> &themeChoices();
    /// The index of `value` in `choices`, or -1 when it is none of them.
    static int indexOf(const QList<Choice> &choices, const QVariant &value);

    /// Monospaced families among `available` (in its order): the well-known ones first, then
    /// any whose name says so. `current` leads when it is not among them, so the picker can
    /// show what is stored.
    static QStringList monospacedFamilies(const QStringList &available, const QString &current);
    static constexpr int kMinFontSize = 10;
    static constexpr int kMaxFontSize = 24;
    static constexpr int kMinTabWidth = 2;
    static constexpr int kMaxTabWidth = 8;
    /// The editor font size the slider starts at (a stored 0 or nothing means 12).
    double editorFontSize() const;
    void setEditorFontSize(double points);

    /// The two-phase switch only means something while AI commit messages are on.
    bool twoPhaseEditable() const;
    /// The interval and download switches show only while automatic checks are on.
    bool showsUpdateDetails() const;
    /// Why the update controls are shown disabled: the package manager updates the program.
    static QString updatesUnavailableReason();

    bool debugLogging() const;
    /// Stores the choice, switches the running logger and notes the change in the log.
    void setDebugLogging(bool enabled);

    /// The folder the log files are kept in, for the caption under the log switch.
    static QString logFolderText();

    /// What closing the sheet says of a key or token field that holds none (empty, blank, a
    /// line break inside), naming the field as a screen reader does: "The Anthropic API Key
    /// field is empty: it was not saved. The stored key is kept." `stored`: whether one is kept
    /// in the store. Empty when `typed` is a usable key.
    static QString unsavedFieldText(const QString &field, const QString &typed, bool stored, const QString &kind);

    /// Asks `prompter` for a settings file, reads it off the UI thread, shows every value it
    /// would store and stores them only when the user agrees; then says what was imported and
    /// skipped. A file that cannot be imported is reported and changes nothing.
    void importSettings(Prompter &prompter);
    /// Asks `prompter` where to save, writes every preference there off the UI thread (never
    /// through a link), and reports a failure or the values left out.
    void exportSettings(Prompter &prompter);
    /// Asks `prompter` to confirm, then puts every setting back to its default; nothing changes
    /// when the user cancels.
    void resetSettings(Prompter &prompter);
    /// Asks `prompter` for the default repository location, starting at the stored one, and
    /// stores the chosen folder (cleaned); nothing changes when the user cancels.
    void chooseDefaultRepositoryPath(Prompter &prompter);

Q_SIGNALS:
    /// A preference the sheet shows changed, whoever changed it.
    void changed(const QString &key);
    /// An import or export ended, whichever way (chosen nothing, refused, stored, written).
    void transferFinished();

private:
    Preferences &m_prefs;
    Logger &m_logger;
    NotificationCenter *m_notifications = nullptr;
};
