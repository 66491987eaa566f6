#include "ChatKeyStore.h"

#include "KeychainService.h"
#include "Preferences.h"

#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

ChatKeyStore::ChatKeyStore(KeychainService &keychain, Preferences &prefs, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_prefs(prefs)
{
}

void ChatKeyStore::load(std::function<void(const Loaded &)> done)
{
    const QString legacyKey = legacyPreferenceKey();
    const std::optional<QString> legacy =
        m_prefs.contains(legacyKey) ? std::optional<QString>(m_prefs.stringValue(legacyKey)) : std::nullopt;
    struct Result {
        Loaded loaded;
        bool moved = false;
    };
    QtConcurrent::run([keychain = &m_keychain, legacy] {
        Result result;
        if (legacy) {
            result.loaded.key = *legacy;
            const auto saved = keychain->saveItem(legacy->toUtf8(), account());
            result.moved = saved.ok();
            if (!saved)
                result.loaded.problem = QStringLiteral("The chat key is still in the preferences: it could not be moved "
                                                       "into the keyring. ")
                                        + saved.error().description();
            return result;
        }
        const auto read = keychain->loadItem(account());
        if (!read) {
            result.loaded.problem =
                QStringLiteral("The chat key could not be read from the keyring. ") + read.error().description();
        } else if (read.value()) {
            const QByteArray &bytes = *read.value();
            QStringDecoder decoder(QStringDecoder::Utf8);
            result.loaded.key = decoder.decode(bytes);
            if (decoder.hasError()) {
                result.loaded.key.clear();
                result.loaded.problem = QStringLiteral("The chat key in the keyring is not valid text.");
            }
        }
        return result;
    }).then(this, [this, done = std::move(done)](const Result &result) {
        // Removed only now that the keyring holds the key, so a failed move loses nothing.
        if (result.moved)
            m_prefs.remove(legacyPreferenceKey());
        done(result.loaded);
    });
}

void ChatKeyStore::save(const QString &key, std::function<void(const std::optional<QString> &error)> done)
{
    QtConcurrent::run([keychain = &m_keychain, key]() -> std::optional<QString> {
        const auto saved = keychain->saveItem(key.toUtf8(), account());
        if (saved)
            return std::nullopt;
        return QStringLiteral("The chat key could not be saved in the keyring. ") + saved.error().description();
    }).then(this, [done = std::move(done)](const std::optional<QString> &error) { done(error); });
}
