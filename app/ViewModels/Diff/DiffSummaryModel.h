#pragma once

#include <Http/ApiError.h>
#include <Platform/Background.h>
#include <Platform/Expected.h>

#include <QObject>
#include <chrono>
#include <QString>
#include <QStringList>
#include <functional>

class AnthropicClient;
class QTimer;

/// The AI summary of one file's diff: the summary text (or the error of the last failed
/// generation), the detected risks, and whether a generation runs. Main thread only.
///
/// A reply that arrives after the model was destroyed (the file was closed or switched while
/// a request ran) is dropped: the callbacks hold the model only through a guarded pointer.
class DiffSummaryModel : public QObject {
    Q_OBJECT
public:
    /// A request's answer: AnthropicClient::Callback, named here without the client's header.
    template <typename T>
    using Reply = std::function<void(const Expected<T, ApiError> &)>;
    /// The two requests, asynchronous; the client's by default, a fake in tests.
    struct Backend {
        std::function<void(const QString &diff, QObject *context, Reply<QString>)> summarize;
        std::function<void(const QString &diff, QObject *context, Reply<QStringList>)> detectRisks;
        /// Ends the requests made for `context` at once; their replies never come.
        std::function<void(QObject *context)> cancel;
        /// How long a generation may wait for both replies before it gives up and says so.
        std::chrono::milliseconds deadline{std::chrono::seconds(60)};
    };
    static Backend clientBackend(AnthropicClient &client);

    explicit DiffSummaryModel(Backend backend, QObject *parent = nullptr);

    QString diffContent() const { return m_diff; }
    void setDiffContent(const QString &diff);

    QString summary() const { return m_summary; }
    /// The summary as the bar shows it: the reply is Markdown, formatted by the preview's
    /// converter (every character of it escaped, nothing loaded); an error is its plain sentence.
    QString summaryHtml() const;
    QStringList risks() const { return m_risks; }
    bool isLoading() const { return m_loading; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    /// "Generate" is enabled: a diff text and no generation running.
    bool canGenerate() const { return !m_loading && !m_diff.isEmpty(); }

    /// Clears the summary and risks and asks for the summary, then for the risks (never in
    /// parallel). Both in: summary and risks shown; either fails: "Error generating summary: "
    /// and the error, no risks. Either way the bar opens. Nothing without a diff text.
    void generate();
    /// Ends the running generation: its replies, when they come, are dropped, and the bar says
    /// it was cancelled. Nothing while none runs.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    void finishWithError(const ApiError &error);
    void finishWithText(const QString &text);

    Backend m_backend;
    QString m_diff;
    QString m_summary;
    bool m_summaryIsError = false;
    QStringList m_risks;
    bool m_loading = false;
    bool m_expanded = false;
    Background::Task m_run{this}; ///< the generation whose replies are still wanted
    QTimer *m_deadline = nullptr;
};
