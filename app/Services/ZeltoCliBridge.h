#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <chrono>
#include <optional>

class Clock;
class QProcess;

/// One chat window's conversation with the command-line tool: runs `zelto chat --output-format app`
/// as a child process, writes each message the user sends to its standard input as one line, and
/// turns the tool's line protocol (standard output) and anything on its standard error into rows.
///
/// The tool keeps the conversation itself and sends the earlier turns with every new message, so
/// the child lives as long as the chat: one per bridge, ended by stop() or when the bridge is
/// destroyed. Everything arrives through QProcess signals; nothing here waits on the child.
///
/// Signals, on the bridge's thread: rowsReset() when a start empties the rows, rowAdded(i) for
/// each new row, streamTextChanged() while a reply is being assembled, runningChanged() on every
/// change of isRunning(), startFailed(why) when the tool could not be started (the bridge is idle
/// again by then).
class ZeltoCliBridge : public QObject {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { user, assistant, error, info, warning, system };
        Kind kind = Kind::system;
        QString text;
        QDateTime timestamp;

        bool operator==(const Row &) const = default;
    };

    struct Options {
        QString applicationDir;  ///< where the application ships `zelto`; searched before PATH
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        std::chrono::milliseconds grace{2000}; ///< between the terminate request and the kill
    };

    /// `clock` stamps the rows and times the kill after a stop; it must outlive the bridge.
    ZeltoCliBridge(Options options, Clock &clock, QObject *parent = nullptr);
    /// Stops the child (see stop()).
    ~ZeltoCliBridge() override;

    /// Replaces the options for the next start (used by the screenshot steps to point at a stub).
    void setOptions(Options options) { m_options = std::move(options); }
    const Options &options() const { return m_options; }

    /// Starts the tool unless one is running: empties the rows and runs it with `apiKey` (when
    /// given and not empty) as ANTHROPIC_API_KEY in its environment, never on its command line.
    /// A tool that is not found or does not start ends in startFailed() with the reason.
    /// `model` (when not empty) is the model the tool asks for, instead of its own default.
    void start(const std::optional<QString> &apiKey, const QString &model = QString());
    /// Writes `message` and a line feed to the tool's input; false (and nothing written) when no
    /// tool is running. The tool reads one message per line, so line breaks inside `message`
    /// are sent as spaces.
    bool send(const QString &message);
    /// Closes the tool's input, asks it to terminate and kills it after the grace period. The rows
    /// stay. Returns at once; the child is reaped in the background.
    void stop();

    bool isRunning() const { return m_running; }
    const QList<Row> &rows() const { return m_rows; }
    /// The reply being assembled from the tool's chunk lines ("" between replies).
    const QString &streamText() const { return m_streamText; }
    /// The running child's process id (0: none).
    qint64 processId() const;

    /// The longest line of the tool's output, and the longest reply, the bridge holds: past
    /// either the tool is stopped with an error row that says so.
    static constexpr qsizetype lineCap = 4 * 1024 * 1024;
    static constexpr qsizetype replyCap = 16'000'000;

    /// Reads one read's worth of the tool's standard output. A line cut between two reads is
    /// kept until its line feed arrives, so it is read whole.
    void readOutput(const QByteArray &bytes);
    /// One read of the tool's standard error, shown as an error row.
    void readError(const QByteArray &bytes);

Q_SIGNALS:
    void rowsReset();
    void rowAdded(int index);
    void streamTextChanged();
    void runningChanged();
    void startFailed(const QString &reason);

private:
    void handleLine(const QString &line);
    void addRow(Row::Kind kind, const QString &text);
    void setStreamText(const QString &text);
    void setRunning(bool running);
    void childFinished(int exitCode, bool crashed);
    void detachChild();
    void stopOverCap(const QString &why);

    Options m_options;
    Clock &m_clock;
    QPointer<QProcess> m_process;
    bool m_running = false;
    QList<Row> m_rows;
    QString m_streamText;
    QByteArray m_pendingLine;
    bool m_overCap = false; ///< stopped for a line or reply past its cap: the rest is not read
    QStringDecoder m_errorDecoder{QStringDecoder::Utf8};
};
