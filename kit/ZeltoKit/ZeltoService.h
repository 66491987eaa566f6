#pragma once

#include <Http/ApiError.h>
#include <Http/ApiResult.h>
#include "MessagesClient.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Clock;
class Conversation;

/// Ready-made AI tasks over the kit's Messages client: a question, code from an instruction,
/// a review, chat sessions over a conversation, and a run of rounds over a specification.
///
/// Lives on the main thread; every `done` runs later from the event loop, exactly once (unless
/// the service is destroyed first). The tasks keep no state between calls and may overlap,
/// except executeSpec, which runs one specification at a time and publishes its log and
/// progress.
class ZeltoService : public QObject {
    Q_OBJECT
public:
    enum class ReviewFocus { bugs, performance, security, style, documentation, testing };
    /// The focus areas in the order they are offered.
    static QList<ReviewFocus> allReviewFocuses();
    /// "bugs", "performance", "security", "code style", "documentation", "testing".
    static QString reviewFocusText(ReviewFocus focus);
    /// The focus area with exactly that text, if any.
    static std::optional<ReviewFocus> reviewFocusFromText(const QString &text);

    struct CodeContext {
        std::optional<QString> existingCode;
        std::optional<QString> requirements;
    };
    struct CodeResult {
        QString code;
        QString explanation;
        QString fullResponse;
        friend bool operator==(const CodeResult &, const CodeResult &) = default;
    };
    struct ReviewIssue {
        enum class Severity { critical, major, minor, suggestion };
        Severity severity = Severity::suggestion;
        QString category;
        QString description;
        std::optional<int> line;
        friend bool operator==(const ReviewIssue &, const ReviewIssue &) = default;
    };
    struct ReviewResult {
        QString summary;
        QList<ReviewIssue> issues;
        QStringList suggestions;
        std::optional<int> overallScore;
    };

    struct ExecutionLog {
        enum class Type { info, action, success, warning, error };
        QDateTime timestamp;
        Type type = Type::info;
        QString message;
    };
    struct ExecutionResult {
        /// True only when a reply said the implementation is complete.
        bool finished = false;
        /// Requests made.
        int rounds = 0;
        /// Always empty: the run writes no files.
        QStringList modifiedFiles;
        QList<ExecutionLog> logs;
        /// Why the run stopped early: the specification could not be read, or a request failed.
        std::optional<QString> error;
    };

    /// A chat over a conversation shared with whoever handed it in; each send streams the reply
    /// into it.
    class ChatSession {
    public:
        ChatSession(MessagesClient &client, Conversation &conversation, std::optional<QString> systemPrompt,
                    std::optional<QString> model);
        Conversation &conversation() const { return *m_conversation; }
        void send(const QString &message, MessagesClient::StreamDone done);
        void clear();
        /// "User: …" and "Assistant: …" entries, oldest first, a blank line between them.
        QString history() const;

    private:
        MessagesClient *m_client;
        QPointer<Conversation> m_conversation;
        std::optional<QString> m_systemPrompt;
        std::optional<QString> m_model;
    };

    /// Log times are read from `clock`; both must outlive the service.
    ZeltoService(MessagesClient &client, Clock &clock, QObject *parent = nullptr);

    MessagesClient &client() const { return m_client; }

    ChatSession startChat(Conversation &conversation, std::optional<QString> systemPrompt = std::nullopt,
                          std::optional<QString> model = std::nullopt);

    /// The reply's text. The system prompt is `context` when given (also when empty), else a
    /// plain assistant prompt.
    void ask(const QString &question, const std::optional<QString> &context, const std::optional<QString> &model,
             std::optional<int> maxTokens, std::function<void(const ApiResult<QString> &)> done);
    void generateCode(const QString &instruction, const std::optional<QString> &language,
                      const std::optional<CodeContext> &context, const std::optional<QString> &model,
                      std::function<void(const ApiResult<CodeResult> &)> done);
    void reviewCode(const QString &code, const std::optional<QString> &language, const QList<ReviewFocus> &focusAreas,
                    const std::optional<QString> &model, std::function<void(const ApiResult<ReviewResult> &)> done);

    /// Sends the specification at `specPath` (a regular file, read off the main thread) and
    /// then asks for the next step, one request per round, until a reply says the work is
    /// complete or `maxRounds` requests were made; a run that reaches its limit is not
    /// finished. `onProgress` hears "Executing round r/M" before each request. Refused while
    /// another run is executing.
    void executeSpec(const QString &specPath, const QString &workingDirectory, int maxRounds,
                     std::function<void(const QString &)> onProgress, std::function<void(const ExecutionResult &)> done);

    bool isExecuting() const { return m_isExecuting; }
    /// The log of the latest run.
    const QList<ExecutionLog> &logs() const { return m_logs; }
    /// The fraction of the round limit the latest run has reached.
    double progress() const { return m_progress; }

    /// A fenced block's body as the code (the whole reply when there is none) and the reply
    /// without its fenced blocks as the explanation.
    static CodeResult splitCode(const QString &reply);
    /// Lines naming an issue or a problem become issues, with the severity they name; lines
    /// naming a suggestion or a recommendation become suggestions.
    static ReviewResult parseReviewResult(const QString &reply);
    /// Whether a reply says the implementation is complete.
    static bool isImplementationComplete(const QString &reply);

Q_SIGNALS:
    void isExecutingChanged(bool executing);
    void logAdded(const ZeltoService::ExecutionLog &entry);
    void logsCleared();
    void progressChanged(double progress);

private:
    struct Run;
    void addLog(ExecutionLog::Type type, const QString &message);
    void setExecuting(bool executing);
    void setProgress(double progress);
    void beginRounds(const std::shared_ptr<Run> &run, const QString &specText);
    void round(const std::shared_ptr<Run> &run, const QString &message);
    void endRun(const std::shared_ptr<Run> &run, std::optional<QString> error);

    MessagesClient &m_client;
    Clock &m_clock;
    bool m_isExecuting = false;
    QList<ExecutionLog> m_logs;
    double m_progress = 0;
};
