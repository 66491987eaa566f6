#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <optional>

/// The user-defaults store: typed values in a JSON file
/// ($XDG_CONFIG_HOME/ZeltoWorks/preferences.json for the shared instance).
/// Values keep their type across a reload (bool, integer, double, string, list, map).
/// Main-thread object; reads are also safe from other threads.
class Preferences : public QObject {
    Q_OBJECT
public:
    /// A file found at the store's path that could not be read as preferences.
    struct SetAside {
        QString path;   ///< where the file is now, beside the store under a dated name
        QString reason; ///< why it could not be read
    };

    /// A store backed by `filePath` (created on first write). A file there that is not a
    /// regular file, is too large, or does not hold one JSON object is never read as
    /// preferences nor overwritten: it is moved aside (setAside()) and the store starts empty.
    explicit Preferences(const QString &filePath, QObject *parent = nullptr);
    ~Preferences() override;

    /// $XDG_CONFIG_HOME/ZeltoWorks/preferences.json
    static QString defaultFilePath();

    QString filePath() const;

    /// The file moved aside when the store was opened, for telling the user where it went.
    /// When it could not be moved, `path` is empty and the reason says why.
    const std::optional<SetAside> &setAside() const { return m_setAside; }

    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    bool boolValue(const QString &key, bool defaultValue = false) const;
    int intValue(const QString &key, int defaultValue = 0) const;
    double doubleValue(const QString &key, double defaultValue = 0) const;
    QString stringValue(const QString &key, const QString &defaultValue = {}) const;
    QStringList stringList(const QString &key) const;
    QStringList allKeys() const;

    /// Stores `value` and emits changed(key) once.
    void setValue(const QString &key, const QVariant &value);
    /// Removes the key; emits changed(key) when it existed.
    void remove(const QString &key);
    /// Writes pending changes to disk now. A failed write keeps them in memory and is tried
    /// again (see writeFailure()).
    void sync();

    /// Why the last write of the file failed, naming its folder and the system's reason;
    /// empty while the file is written. Changes stay in memory meanwhile, and the store writes
    /// again every few seconds and after each change until it succeeds.
    QString writeFailure() const { return m_writeFailure; }

Q_SIGNALS:
    void changed(const QString &key);
    /// writeFailure() changed: a write failed where the one before had not, or it works again.
    void writeFailureChanged();

private:
    /// Writes what changed, and tells when writing starts or stops failing.
    void flush();

    mutable QMutex m_mutex;
    QTimer *m_flushTimer;
    QTimer *m_retryTimer;
    QString m_writeFailure;
    std::unique_ptr<QSettings> m_settings;
    std::optional<SetAside> m_setAside;
};
