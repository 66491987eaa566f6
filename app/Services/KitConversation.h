#pragma once

#include <Http/MessagesClient.h>
#include <ZeltoKit/Conversation.h>
#include <ZeltoKit/ConversationPresenter.h>
#include <ZeltoKit/ZeltoService.h>

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class Clock;
class KeychainService;

/// A chat through the shared kit for a window that shows a ConversationView: the
/// conversation, and the kit's client on the application's stored Anthropic key and the
/// address ANTHROPIC_BASE_URL names. The key is read off the main thread when the first
/// message is sent, and read again after a failed read (the user may have stored it since).
class KitConversation : public QObject {
public:
    /// `keychain` and `clock` must outlive the object.
    KitConversation(KeychainService &keychain, Clock &clock, QObject *parent = nullptr);

    Conversation &conversation() { return m_conversation; }
    /// The view's send: streams each message into the conversation.
    ConversationPresenter::SendOperation sendOperation();

private:
    void withClient(std::function<void(const std::optional<QString> &error)> next);

    KeychainService &m_keychain;
    MessagesClient m_client;
    ZeltoService m_service;
    Conversation m_conversation;
    bool m_loading = false;
    QList<std::function<void(const std::optional<QString> &)>> m_waiting;
};
