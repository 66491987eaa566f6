#include "Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <Platform/JsonNumber.h>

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

Preferences *g_override = nullptr;

} // namespace

Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_settings = std::make_unique<QSettings>(filePath, jsonFormat());
}

Preferences::~Preferences()
{
    if (m_settings)
        m_settings->sync();
}

Preferences &Preferences::shared()
{
    if (g_override)
        return *g_override;
    static Preferences *prefs = new Preferences(defaultFilePath());
    return *prefs;
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ZeltoWorks/preferences.json");
}

void Preferences::setShared(Preferences *prefs) { g_override = prefs; }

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
    if (existed)
        Q_EMIT changed(key);
}

void Preferences::sync()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}
