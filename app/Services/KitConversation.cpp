/*
 * Turns a send from the view into a streamed chat request, held back until the client has a key
 * and an address. The operation given to the view goes through withClient, which continues at once
 * when the client is configured and otherwise queues the call behind one key read on a worker
 * thread. The read's continuation configures the client or picks an error, then answers the queued
 * calls in the order they came.
 */
#include "KitConversation.h"

#include "KeychainService.h"

#include <Platform/AnthropicEndpoint.h>

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

KitConversation::KitConversation(KeychainService &keychain, Clock &clock, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_client(clock), m_service(m_client, clock), m_conversation(this)
{
}

ConversationPresenter::SendOperation KitConversation::sendOperation()
{
    // The returned operation can outlive this object, so it holds a guarded pointer and checks it
    // again once the key has been read.
    QPointer<KitConversation> self(this);
    return [self](const QString &text, std::function<void(const std::optional<QString> &)> finished) {
        if (!self)
            return;
        self->withClient([self, text, finished](const std::optional<QString> &error) {
            if (error || !self) {
                finished(error.value_or(QStringLiteral("The conversation was closed.")));
                return;
            }
            ZeltoService::ChatSession session = self->m_service.startChat(self->m_conversation);
            session.send(text, [finished](const std::optional<ApiError> &failure) {
                finished(failure ? std::optional<QString>(failure->description()) : std::nullopt);
            });
        });
    };
}

void KitConversation::withClient(std::function<void(const std::optional<QString> &error)> next)
{
    if (m_client.configuration()) {
        next(std::nullopt);
        return;
    }
    // Queued before the loading check, so a send made during a read joins it: two quick sends give
    // one read and two answers.
    m_waiting.append(std::move(next));
    if (m_loading)
        return;
    m_loading = true;
    QPointer<KitConversation> self(this);
    // The desktop's key store can block for as long as its unlock prompt is open.
    QtConcurrent::run([store = &m_keychain] {
        const auto loaded = store->loadAPIKey();
        return loaded ? std::optional<QString>(loaded.value()) : std::nullopt;
    }).then(this, [self](const std::optional<QString> &key) {
        if (!self)
            return;
        self->m_loading = false;
        std::optional<QString> error;
        const AnthropicEndpoint::Resolution root = AnthropicEndpoint::rootFromEnvironment();
        if (!key || key->isEmpty())
            error = QStringLiteral("No Anthropic API key is stored. Add one in Settings, then send again.");
        else if (!root)
            error = root.error();
        else
            self->m_client.configure({*key, root.value()});
        // The list is emptied before the calls run, so one that enters withClient again appends to
        // a fresh list, not the one being walked.
        for (const auto &waiting : std::exchange(self->m_waiting, {}))
            waiting(error);
    });
}
