#include "ZeltoCliBridge.h"
#include <Security/UnifiedKeychainManager.h>

#include "ZeltoTool.h"
#include "Git/ChildLifetime.h"

#include <Platform/Clock.h>
#include <ZeltoKit/ProtocolLine.h>

#include <QDir>
#include <QProcess>

#include <utility>
#include <Security/SendableKey.h>

ZeltoCliBridge::ZeltoCliBridge(Options options, Clock &clock, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_clock(clock)
{
}

ZeltoCliBridge::~ZeltoCliBridge()
{
    // Whoever listens may already be half destroyed (typically the owner that is deleting us).
    blockSignals(true);
    stop();
}

qint64 ZeltoCliBridge::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void ZeltoCliBridge::start(const std::optional<QString> &apiKey, const QString &model)
{
    if (m_running)
        return;
    m_rows.clear();
    m_streamText.clear();
    m_pendingLine.clear();
    m_overCap = false;
    m_errorDecoder.resetState();
    Q_EMIT rowsReset();
    Q_EMIT streamTextChanged();

    const QString tool = ZeltoTool::find(m_options.applicationDir, m_options.environment.value(QStringLiteral("PATH")));
    if (tool.isEmpty()) {
        const QString beside = m_options.applicationDir.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" in ") + QDir::toNativeSeparators(m_options.applicationDir) + QStringLiteral(" or");
        Q_EMIT startFailed(QStringLiteral("The Zelto CLI could not be started: no executable \"zelto\" was found")
                           + beside + QStringLiteral(" on PATH."));
        return;
    }

    auto *process = new QProcess(this);
    m_process = process;
    QProcessEnvironment environment = m_options.environment;
    // The key goes only into the child's environment: a command line is readable by every user
    // of the machine (ps, /proc/PID/cmdline), an environment only by the user and root.
    if (const std::optional<SendableKey> key = SendableKey::from(apiKey))
        environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), key->text());
    process->setProcessEnvironment(environment);
    process->setProgram(tool);
    QStringList arguments{QStringLiteral("chat"), QStringLiteral("--output-format"), QStringLiteral("app")};
    // One word with its option, so a value that begins with a dash is never read as an option.
    if (!model.isEmpty())
        arguments << QStringLiteral("--model=") + model;
    process->setArguments(arguments);
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { readOutput(process->readAllStandardOutput()); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { readError(process->readAllStandardError()); });
    connect(process, &QProcess::errorOccurred, this, [this, process, tool](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != m_process)
            return;
        const QString reason = QStringLiteral("The Zelto CLI could not be started (") + QDir::toNativeSeparators(tool)
                               + QStringLiteral("): ") + process->errorString();
        detachChild();
        setRunning(false);
        Q_EMIT startFailed(reason);
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process == m_process)
            childFinished(exitCode, status == QProcess::CrashExit);
    });
    ChildLifetime::endWithApplication(*process);
    process->start();
    // A start that failed at once has already been reported and undone.
    if (m_process == process)
        setRunning(true);
}

bool ZeltoCliBridge::send(const QString &message)
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return false;
    QString line = message;
    for (QChar &c : line)
        if (c == u'\n' || c == u'\r')
            c = u' ';
    line += u'\n';
    // Buffered by QProcess and written as the pipe takes it: a tool that reads slowly (or has
    // ended) never blocks the window.
    m_process->write(line.toUtf8());
    return true;
}

void ZeltoCliBridge::stop()
{
    detachChild();
    m_pendingLine.clear();
    setRunning(false);
}

void ZeltoCliBridge::detachChild()
{
    QProcess *process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The process object outlives the bridge until the child has ended, so stopping never waits.
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // The tool ends by itself at the end of its input; the terminate request covers a tool busy
    // with a reply, the kill one that ignores it.
    process->closeWriteChannel();
    process->terminate();
    m_clock.schedule(int(m_options.grace.count()), process, [process] { process->kill(); });
}

void ZeltoCliBridge::childFinished(int exitCode, bool crashed)
{
    // Whatever the child wrote last, also a final line without its line feed.
    readOutput(m_process->readAllStandardOutput());
    readError(m_process->readAllStandardError());
    if (!m_pendingLine.isEmpty())
        handleLine(QString::fromUtf8(std::exchange(m_pendingLine, {})));
    if (!m_streamText.isEmpty()) {
        addRow(Row::Kind::assistant, m_streamText);
        setStreamText({});
    }
    addRow(Row::Kind::warning, crashed ? QStringLiteral("The Zelto CLI stopped unexpectedly. Start the chat again to go on.")
                                       : QStringLiteral("The Zelto CLI ended (exit status %1). Start the chat again to go on.")
                                             .arg(exitCode));
    detachChild();
    setRunning(false);
}

void ZeltoCliBridge::readOutput(const QByteArray &bytes)
{
    if (bytes.isEmpty() || m_overCap)
        return;
    m_pendingLine += bytes;
    const QByteArray pending = std::exchange(m_pendingLine, {});
    qsizetype from = 0;
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', from)) {
        // Split at bytes first: a character cut between two reads is whole again here.
        handleLine(QString::fromUtf8(QByteArrayView(pending).sliced(from, end - from)));
        from = end + 1;
        if (m_overCap)
            return;
    }
    m_pendingLine = pending.sliced(from);
    // The tool speaks in short lines; one without an end would otherwise fill memory.
    if (m_pendingLine.size() > lineCap)
        stopOverCap(QStringLiteral("The Zelto CLI wrote a line longer than %1 MB. The chat was stopped.")
                        .arg(lineCap / (1024 * 1024)));
}

void ZeltoCliBridge::stopOverCap(const QString &why)
{
    if (!m_streamText.isEmpty()) {
        addRow(Row::Kind::assistant, m_streamText.left(replyCap));
        setStreamText({});
    }
    addRow(Row::Kind::error, why);
    stop();
    m_overCap = true;
}

void ZeltoCliBridge::readError(const QByteArray &bytes)
{
    const QString text = m_errorDecoder.decode(bytes);
    if (!text.isEmpty())
        addRow(Row::Kind::error, text);
}

void ZeltoCliBridge::handleLine(const QString &line)
{
    if (line.isEmpty() || line == QLatin1String("\r") || line == QLatin1String(ProtocolLine::prefix))
        return;
    using Type = ProtocolLine::Type;
    const ProtocolLine read = ProtocolLine::parse(line);
    switch (read.type) {
    case Type::Ready:
        addRow(Row::Kind::system, QStringLiteral("Zelto CLI ready (version ") + read.payload + QLatin1Char(')'));
        break;
    case Type::User:
        addRow(Row::Kind::user, read.payload);
        break;
    case Type::AssistantStart:
        setStreamText({});
        break;
    case Type::AssistantChunk:
        if (!read.payload.isEmpty()) {
            m_streamText += read.payload;
            Q_EMIT streamTextChanged();
            if (m_streamText.size() > replyCap)
                stopOverCap(QStringLiteral("The reply is longer than %1 million characters. The chat was stopped.")
                                .arg(replyCap / 1'000'000));
        }
        break;
    case Type::AssistantEnd:
        if (!m_streamText.isEmpty()) {
            addRow(Row::Kind::assistant, m_streamText);
            setStreamText({});
        }
        break;
    case Type::Error:
        // A reply that fails half way keeps what had arrived, above the error.
        if (!m_streamText.isEmpty()) {
            addRow(Row::Kind::assistant, m_streamText);
            setStreamText({});
        }
        addRow(Row::Kind::error, read.payload);
        break;
    case Type::Warning:
        addRow(Row::Kind::warning, read.payload);
        break;
    case Type::Info:
        addRow(Row::Kind::info, read.payload);
        break;
    case Type::Prompt:
    case Type::Clear:
    case Type::Plain:
        addRow(Row::Kind::system, line);
        break;
    }
}

void ZeltoCliBridge::addRow(Row::Kind kind, const QString &text)
{
    m_rows.append({kind, text, m_clock.now()});
    Q_EMIT rowAdded(int(m_rows.size() - 1));
}

void ZeltoCliBridge::setStreamText(const QString &text)
{
    if (text == m_streamText)
        return;
    m_streamText = text;
    Q_EMIT streamTextChanged();
}

void ZeltoCliBridge::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

#include "moc_ZeltoCliBridge.cpp"
