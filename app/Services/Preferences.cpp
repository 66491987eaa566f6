#include "Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <Platform/FileAccess.h>
#include <Platform/JsonNumber.h>

#include <QDateTime>

#include <cerrno>
#include <cstdio> // renameat2
#include <cstring>
#include <fcntl.h>

namespace {

// QSettings hands us a flat map; keys are stored flat in one JSON object so keys
// that contain "/" survive unchanged.
bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    if (data.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (!doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        QVariant v = it.value().toVariant();
        // JSON has one number type; whole numbers come back as integers.
        if (v.typeId() == QMetaType::Double) {
            const std::optional<qint64> whole = jsonWholeNumber(it.value());
            if (whole && qAbs(*whole) < 9'000'000'000'000'000)
                v = QVariant::fromValue(*whole);
        }
        map.insert(it.key(), v);
    }
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

// Far more than years of settings; a file beyond it is not ours.
constexpr qint64 kMaxPreferencesFile = 32 * 1024 * 1024;

// Why the file at `path` cannot be read as preferences; empty when it can (or is absent).
// QSettings would open a FIFO and wait on it, and would replace a file it cannot parse.
QString unreadableBecause(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    const FileAccess::ReadResult read = FileAccess::readRegularFile(path, kMaxPreferencesFile + 1);
    switch (read.status) {
    case FileAccess::ReadResult::Status::notRegular:
        return QStringLiteral("it is not a regular file");
    case FileAccess::ReadResult::Status::tooLarge:
        return QStringLiteral("it is larger than %1 MB").arg(kMaxPreferencesFile / (1024 * 1024));
    case FileAccess::ReadResult::Status::failed:
        return QStringLiteral("it could not be read (%1)").arg(read.error);
    case FileAccess::ReadResult::Status::ok:
        break;
    }
    if (read.bytes.size() > kMaxPreferencesFile)
        return QStringLiteral("it is larger than %1 MB").arg(kMaxPreferencesFile / (1024 * 1024));
    if (read.bytes.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("it is not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
    if (!doc.isObject())
        return QStringLiteral("it does not hold one JSON object");
    return {};
}

// Renames without replacing anything, and without ever opening the file (QFile::rename may
// fall back to copying, which would wait on a FIFO).
// Returns 0 or the system's error number.
int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    return ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Moves an unreadable file at `path` to a dated name beside it.
std::optional<Preferences::SetAside> setAsideUnreadable(const QString &path)
{
    const QString reason = unreadableBecause(path);
    if (reason.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".unreadable-") +
                                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    int error = EEXIST;
    for (int n = 1; n <= 100 && error == EEXIST; ++n) {
        const QString target = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + suffix;
        error = renameNoReplace(path, target);
        if (error == 0)
            return Preferences::SetAside{target, reason};
    }
    return Preferences::SetAside{QString(), reason + QStringLiteral(", and it could not be moved aside: ") +
                                                QString::fromLocal8Bit(std::strerror(error))};
}

// QSettings says only that it could not write; a file made and written in the same folder says
// why (a folder without write access, a full disk).
QString whyUnwritable(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.preferences-probe-XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    const QByteArray block(64 * 1024, ' ');
    if (probe.write(block) != block.size() || !probe.flush())
        return probe.errorString();
    return QStringLiteral("the file could not be replaced");
}

} // namespace

Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent), m_flushTimer(new QTimer(this)), m_retryTimer(new QTimer(this))
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // Checked before QSettings opens the file, which it does at once.
    m_setAside = setAsideUnreadable(filePath);
    m_settings = std::make_unique<QSettings>(filePath, jsonFormat());
    // One write for a burst of changes, right after it, so a failure is known while the user
    // still looks at the setting they changed.
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(0);
    connect(m_flushTimer, &QTimer::timeout, this, &Preferences::flush);
    m_retryTimer->setInterval(5000);
    connect(m_retryTimer, &QTimer::timeout, this, &Preferences::flush);
}

Preferences::~Preferences()
{
    if (m_settings)
        m_settings->sync();
}

void Preferences::flush()
{
    bool failed = false;
    {
        QMutexLocker lock(&m_mutex);
        m_settings->sync();
        if (m_settings->status() == QSettings::AccessError) {
            // QSettings reports its first failure for ever after, so a fresh store over the same
            // file, handed every value of this one, is what tells whether writing works again.
            auto fresh = std::make_unique<QSettings>(m_settings->fileName(), jsonFormat());
            const QStringList keys = m_settings->allKeys();
            for (const QString &key : fresh->allKeys())
                if (!keys.contains(key))
                    fresh->remove(key);
            for (const QString &key : keys)
                fresh->setValue(key, m_settings->value(key));
            fresh->sync();
            failed = fresh->status() != QSettings::NoError;
            if (!failed)
                m_settings = std::move(fresh);
        }
    }
    QString failure;
    if (failed) {
        const QString folder = QFileInfo(filePath()).absolutePath();
        failure = QStringLiteral("Settings could not be saved in %1: %2. Your changes are kept while ZeltoWorks "
                                 "runs and saved as soon as the folder can be written.")
                      .arg(folder, whyUnwritable(folder));
    }
    if (failure.isEmpty())
        m_retryTimer->stop();
    else if (!m_retryTimer->isActive())
        m_retryTimer->start();
    if (failure.isEmpty() == m_writeFailure.isEmpty())
        return; // said once, not again at every retry
    m_writeFailure = failure;
    Q_EMIT writeFailureChanged();
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ZeltoWorks/preferences.json");
}

QString Preferences::filePath() const { return m_settings->fileName(); }

bool Preferences::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

QVariant Preferences::value(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key, defaultValue);
}

bool Preferences::boolValue(const QString &key, bool defaultValue) const
{
    const QVariant v = value(key);
    return v.isValid() ? v.toBool() : defaultValue;
}

int Preferences::intValue(const QString &key, int defaultValue) const
{
    const QVariant v = value(key);
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? i : defaultValue;
}

double Preferences::doubleValue(const QString &key, double defaultValue) const
{
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : defaultValue;
}

QString Preferences::stringValue(const QString &key, const QString &defaultValue) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : defaultValue;
}

QStringList Preferences::stringList(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    QStringList out;
    if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : v.toList())
            if (item.typeId() == QMetaType::QString)
                out << item.toString();
    }
    return out;
}

QStringList Preferences::allKeys() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->allKeys();
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->setValue(key, value);
    }
    m_flushTimer->start();
    Q_EMIT changed(key);
}

void Preferences::remove(const QString &key)
{
    bool existed = false;
    {
        QMutexLocker lock(&m_mutex);
        existed = m_settings->contains(key);
        m_settings->remove(key);
    }
    if (existed) {
        m_flushTimer->start();
        Q_EMIT changed(key);
    }
}

void Preferences::sync()
{
    flush();
}

#include "moc_Preferences.cpp"
