#include "ChatWindowModel.h"

#include <Platform/VisibleText.h>
#include <Security/UnifiedKeychainManager.h>

#include <Services/APIKeyState.h>
#include <Services/AnthropicClient.h>
#include <Services/ChatKeyStore.h>
#include <Services/ZeltoCliBridge.h>

#include <QLocale>

#include <algorithm>
#include <Security/SendableKey.h>

namespace {

ChatWindowModel::RowStyle chatRowStyle(ZeltoCliBridge::Row::Kind kind)
{
    using Kind = ZeltoCliBridge::Row::Kind;
    using Tone = ChatWindowModel::Tone;
    switch (kind) {
    case Kind::user:
        return {QStringLiteral("person.circle.fill"), Tone::blue, Tone::primary, true, true, QStringLiteral("You"), false};
    case Kind::assistant:
        return {QStringLiteral("brain"), Tone::purple, Tone::primary, false, true, QStringLiteral("Zelto")};
    case Kind::error:
        return {QStringLiteral("exclamationmark.triangle.fill"), Tone::red, Tone::red, false, true, QStringLiteral("Error")};
    case Kind::info:
        return {QStringLiteral("info.circle"), Tone::secondary, Tone::secondary, false, true, QStringLiteral("Note")};
    case Kind::warning:
        return {QStringLiteral("exclamationmark.triangle"), Tone::orange, Tone::orange, false, true, QStringLiteral("Warning")};
    case Kind::system:
        return {QStringLiteral("gearshape"), Tone::secondary, Tone::secondary, false, true, QStringLiteral("System")};
    }
    return {};
}

} // namespace

ChatWindowModel::ChatWindowModel(std::unique_ptr<ZeltoCliBridge> bridge, UnifiedKeychainManager &keychain,
                                 Preferences &prefs, APIKeyState *keyState, QObject *parent)
    : QObject(parent)
    , m_bridge(std::move(bridge))
    , m_prefs(prefs)
    , m_keys(std::make_unique<ChatKeyStore>(keychain, prefs, keyState))
    // The tool reads this variable too; an empty one would only fail at the server.
    , m_environmentHasKey(
          SendableKey::from(m_bridge->options().environment.value(QStringLiteral("ANTHROPIC_API_KEY"))).has_value())
{
    ZeltoCliBridge *tool = m_bridge.get();
    connect(tool, &ZeltoCliBridge::runningChanged, this, &ChatWindowModel::changed);
    connect(tool, &ZeltoCliBridge::startFailed, this, [this](const QString &reason) { setError(reason); });
    connect(tool, &ZeltoCliBridge::rowsReset, this, &ChatWindowModel::rowsReset);
    connect(tool, &ZeltoCliBridge::rowAdded, this, &ChatWindowModel::rowAdded);
    connect(tool, &ZeltoCliBridge::streamTextChanged, this, &ChatWindowModel::streamTextChanged);
    if (keyState)
        connect(keyState, &APIKeyState::changed, this, &ChatWindowModel::keyPresenceChanged);
}

ChatWindowModel::~ChatWindowModel() = default;

bool ChatWindowModel::isRunning() const
{
    return m_bridge->isRunning();
}

void ChatWindowModel::keyPresenceChanged(const QString &account)
{
    const QList<ChatKeyStore::Source> sources = ChatKeyStore::sources();
    const bool ours = std::any_of(sources.begin(), sources.end(),
                                  [&account](const ChatKeyStore::Source &s) { return s.account == account; });
    // A key entered in the settings sheet (or removed there) is the one the header names next;
    // a read under way already sees it. A running tool keeps the key it was started with.
    if (!ours || !m_keyLoaded || m_keyLoading)
        return;
    m_keyLoaded = false;
    loadKey();
}

QString ChatWindowModel::startStopTitle() const
{
    return isActive() ? QStringLiteral("Stop") : QStringLiteral("Start Chat");
}

void ChatWindowModel::startOrStop()
{
    if (isActive()) {
        m_startPending = false;
        m_bridge->stop();
        Q_EMIT changed();
        return;
    }
    setError(std::nullopt);
    if (m_keyLoaded && SendableKey::from(m_apiKey)) {
        startNow();
        return;
    }
    // The key is still on its way from the keyring (or was missing when last read, and may have
    // been entered in the settings sheet since); the tool starts with it once it is here.
    if (!m_keyLoading)
        m_keyLoaded = false;
    m_startPending = true;
    Q_EMIT changed();
    loadKey();
}

QString ChatWindowModel::missingKeyMessage()
{
    return QStringLiteral("The chat needs an Anthropic API key. Enter it with the Settings button (the gear at the "
                          "top right of this window), then start the chat again. A key saved in Settings \u25b8 "
                          "Claude AI or Settings \u25b8 CLI Tools is used too.");
}

void ChatWindowModel::startNow()
{
    m_startPending = false;
    const std::optional<SendableKey> key = SendableKey::from(m_apiKey);
    if (!key && !m_environmentHasKey) {
        // The tool would only stop at once with advice about its command line.
        m_needsKey = true;
        Q_EMIT changed();
        Q_EMIT keyNeeded();
        return;
    }
    m_needsKey = false;
    // The chat asks for the model the settings sheet shows, as every other request does.
    m_bridge->start(key ? std::optional<QString>(key->text()) : std::nullopt, AnthropicClient::selectedModel(m_prefs));
    Q_EMIT changed();
}

bool ChatWindowModel::send(const QString &text)
{
    if (!canSend(text))
        return false;
    return m_bridge->send(text);
}

void ChatWindowModel::loadKey()
{
    if (m_keyLoaded || m_keyLoading)
        return;
    m_keyLoading = true;
    m_keys->load([this](const std::optional<ChatKeyStore::Loaded> &loaded) {
        m_keyLoading = false;
        if (!loaded) {
            // A key saved meanwhile is the window's now. An empty one leaves the window to
            // the settings sheet's keys, which this read found before the save: read again.
            if (!m_keyLoaded)
                loadKey();
            else if (m_startPending)
                startNow();
            return;
        }
        m_keyLoaded = true;
        m_apiKey = loaded->key;
        m_keySource = loaded->source;
        m_keyProblem = loaded->problem;
        Q_EMIT keyChanged();
        if (m_startPending)
            startNow();
    });
}

void ChatWindowModel::saveKey(const QString &key, std::function<void(const std::optional<QString> &error)> done)
{
    m_keys->save(key, [this, key, done = std::move(done)](const std::optional<QString> &error) {
        if (!error) {
            m_apiKey = key;
            const bool isKey = SendableKey::from(key).has_value();
            m_keySource = isKey ? ChatKeyStore::sources().first().title : QString();
            // Without a key of its own the window falls back on the settings sheet's: read again.
            m_keyLoaded = isKey;
            m_keyProblem.reset();
            if (isKey)
                m_needsKey = false;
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

ChatWindowModel::RowStyle ChatWindowModel::streamStyle()
{
    return chatRowStyle(ZeltoCliBridge::Row::Kind::assistant);
}

ChatWindowModel::ShownRow ChatWindowModel::shownRow(int index) const
{
    const ZeltoCliBridge::Row &row = m_bridge->rows().at(index);
    QString text = row.text;
    if (text.endsWith(u'\n'))
        text.chop(1);
    // The tool's replies and errors are shown, never obeyed: controls and bidirectional controls
    // read as escapes, the reply's own lines and tabs stay.
    return {chatRowStyle(row.kind), VisibleText::of(text, VisibleText::Lines::kept), QLocale().toString(row.timestamp.toLocalTime().time(), QLocale::ShortFormat)};
}

QString ChatWindowModel::streamText() const
{
    return VisibleText::of(m_bridge->streamText(), VisibleText::Lines::kept);
}

#include "moc_ChatWindowModel.cpp"
