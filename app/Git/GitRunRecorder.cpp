#include "GitRunRecorder.h"

#include "GitRunValues.h"

#include <QMutex>

#include <atomic>

namespace {

// The recorder alive, if any: set and cleared under the mutex, read first without it so that a
// run pays nothing more when there is none.
QMutex recorderMutex;
GitRunRecorder *recorder = nullptr;
std::atomic<bool> recording{false};

} // namespace

QString GitRunRecord::commandLine() const
{
    return gitCommandLine(args);
}

void GitRunRecorder::noteChild(const QString &workingDirectory, const QStringList &args, const QProcessEnvironment &env,
                               bool userAction, bool configurationRead)
{
    if (!recording.load(std::memory_order_acquire))
        return;
    QMutexLocker lock(&recorderMutex);
    if (recorder)
        recorder->note({workingDirectory, args, userAction, configurationRead,
                        env.value(QStringLiteral("GIT_ALLOW_PROTOCOL")),
                        env.value(QStringLiteral("GIT_OPTIONAL_LOCKS")) != QLatin1String("0"),
                        env.value(QStringLiteral("GIT_DIR")), env.value(QStringLiteral("GIT_WORK_TREE"))});
}

struct GitRunRecorder::State {
    mutable QMutex mutex;
    QList<GitRunRecord> runs;
};

GitRunRecorder::GitRunRecorder() : m_state(std::make_unique<State>())
{
    QMutexLocker lock(&recorderMutex);
    Q_ASSERT(!recorder);
    recorder = this;
    recording.store(true, std::memory_order_release);
}

GitRunRecorder::~GitRunRecorder()
{
    QMutexLocker lock(&recorderMutex);
    recorder = nullptr;
    recording.store(false, std::memory_order_release);
}

void GitRunRecorder::note(GitRunRecord record)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->runs.append(std::move(record));
}

QList<GitRunRecord> GitRunRecorder::runs() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->runs;
}

QStringList GitRunRecorder::commandsIn(const QString &folder) const
{
    QStringList commands;
    for (const GitRunRecord &run : runs())
        if (!run.configurationRead && run.workingDirectory == folder)
            commands << run.commandLine();
    return commands;
}

void GitRunRecorder::clear()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->runs.clear();
}
