#include "ChatWindowModel.h"

#include <QLocale>

ChatWindowModel::ChatWindowModel(ZeltoCliBridge::Options options, KeychainService &keychain, Preferences &prefs,
                                 Clock &clock, QObject *parent)
    : QObject(parent), m_bridge(std::move(options), clock, this), m_keys(keychain, prefs, this)
{
    connect(&m_bridge, &ZeltoCliBridge::runningChanged, this, &ChatWindowModel::changed);
    connect(&m_bridge, &ZeltoCliBridge::startFailed, this, [this](const QString &reason) { setError(reason); });
}

QString ChatWindowModel::startStopTitle() const
{
    return isActive() ? QStringLiteral("Stop") : QStringLiteral("Start Chat");
}

void ChatWindowModel::startOrStop()
{
    if (isActive()) {
        m_startPending = false;
        m_bridge.stop();
        Q_EMIT changed();
        return;
    }
    setError(std::nullopt);
    if (m_keyLoaded) {
        startNow();
        return;
    }
    // The key is still on its way from the keyring; the tool starts with it once it is here.
    m_startPending = true;
    Q_EMIT changed();
    loadKey();
}

void ChatWindowModel::startNow()
{
    m_startPending = false;
    m_bridge.start(m_apiKey.isEmpty() ? std::nullopt : std::optional<QString>(m_apiKey));
    Q_EMIT changed();
}

bool ChatWindowModel::send(const QString &text)
{
    if (!canSend(text))
        return false;
    return m_bridge.send(text);
}

void ChatWindowModel::loadKey()
{
    if (m_keyLoaded || m_keyLoading)
        return;
    m_keyLoading = true;
    m_keys.load([this, saves = m_keySaves](const ChatKeyStore::Loaded &loaded) {
        m_keyLoading = false;
        m_keyLoaded = true;
        // A key saved while this read was under way is newer than what the read found.
        if (saves == m_keySaves) {
            m_apiKey = loaded.key;
            m_keyProblem = loaded.problem;
            Q_EMIT keyChanged();
        }
        if (m_startPending)
            startNow();
    });
}

void ChatWindowModel::saveKey(const QString &key, std::function<void(const std::optional<QString> &error)> done)
{
    m_keys.save(key, [this, key, done = std::move(done)](const std::optional<QString> &error) {
        if (!error) {
            ++m_keySaves;
            m_apiKey = key;
            m_keyLoaded = true;
            m_keyProblem.reset();
            Q_EMIT keyChanged();
        }
        done(error);
    });
}

void ChatWindowModel::dismissError()
{
    setError(std::nullopt);
}

void ChatWindowModel::setError(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorChanged();
}

ChatWindowModel::RowStyle ChatWindowModel::rowStyle(ZeltoCliBridge::Row::Kind kind)
{
    using Kind = ZeltoCliBridge::Row::Kind;
    switch (kind) {
    case Kind::user:
        return {QStringLiteral("person.circle.fill"), Tone::blue, Tone::primary, true, true};
    case Kind::assistant:
        return {QStringLiteral("brain"), Tone::purple, Tone::primary, false, true};
    case Kind::error:
        return {QStringLiteral("exclamationmark.triangle.fill"), Tone::red, Tone::red, false, true};
    case Kind::info:
        return {QStringLiteral("info.circle"), Tone::secondary, Tone::secondary, false, true};
    case Kind::warning:
        return {QStringLiteral("exclamationmark.triangle"), Tone::orange, Tone::orange, false, true};
    case Kind::system:
        return {QStringLiteral("gearshape"), Tone::secondary, Tone::secondary, false, true};
    }
    return {};
}

QString ChatWindowModel::timeText(const QDateTime &time)
{
    return QLocale().toString(time.toLocalTime().time(), QLocale::ShortFormat);
}

QString ChatWindowModel::displayText(const ZeltoCliBridge::Row &row)
{
    QString text = row.text;
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}
