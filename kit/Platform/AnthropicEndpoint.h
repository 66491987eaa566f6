#pragma once

#include <QString>
#include <QUrl>
#include <optional>

/// Where the Messages API is reached, for both programs. The root is a server root without
/// "/v1" (as the official SDKs read ANTHROPIC_BASE_URL); requests go to root + "/v1/messages".
///
/// The rule exists because the API key travels in a header: it may go only to an https
/// server, or over plain http to this machine, and never to an address whose query or
/// fragment would make "root + path" something else than the user meant.
namespace AnthropicEndpoint {

/// "https://api.anthropic.com"
QString defaultRoot();

/// A root that passed the rule, or why it did not.
class Resolution {
public:
    static Resolution accepted(QUrl root) { return Resolution(std::move(root), {}); }
    static Resolution refused(QString reason) { return Resolution(std::nullopt, std::move(reason)); }

    bool ok() const { return m_root.has_value(); }
    explicit operator bool() const { return ok(); }
    /// The root; only valid when ok().
    const QUrl &value() const { return *m_root; }
    /// A sentence for the user; only set when !ok(). It never repeats the value, which may
    /// hold credentials.
    const QString &error() const { return m_error; }

private:
    Resolution(std::optional<QUrl> root, QString error) : m_root(std::move(root)), m_error(std::move(error)) {}
    std::optional<QUrl> m_root;
    QString m_error;
};

/// The root named by `value` (surrounding blanks ignored), with trailing slashes dropped; the
/// default root when `value` is empty or blank. Refused: anything but an absolute https URL
/// with a host, an http URL whose host is not this machine (localhost, 127.0.0.0/8, ::1), and
/// any URL with a query or a fragment.
Resolution resolveRoot(const QString &value);

/// resolveRoot() of the environment variable ANTHROPIC_BASE_URL.
Resolution rootFromEnvironment();

/// root + "/v1": the base URL to which "/messages" is appended.
QString apiBase(const QUrl &root);

/// root + "/v1/messages": where every Messages request is posted.
QUrl messagesUrl(const QUrl &root);

/// `url` as it may be shown in a message or a log: without user name and password.
QString forDisplay(const QUrl &url);

} // namespace AnthropicEndpoint
