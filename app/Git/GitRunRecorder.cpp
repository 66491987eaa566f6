/*
 * Collects the git runs handed to note() in one mutex-guarded list, attached to its runner from
 * construction to destruction.
 */
#include "GitRunRecorder.h"

#include "GitRunValues.h"
#include "GitRunner.h"

#include <QMutex>


QString GitRunRecord::commandLine() const
{
    return gitCommandLine(args);
}

struct GitRunRecorder::State {
    mutable QMutex mutex;
    QList<GitRunRecord> runs;
};

GitRunRecorder::GitRunRecorder(GitRunner &runner) : m_runner(runner), m_state(std::make_unique<State>())
{
    m_runner.attach(this);
}

// Calls into the runner, which must therefore outlive this recorder.
GitRunRecorder::~GitRunRecorder()
{
    m_runner.attach(nullptr);
}

void GitRunRecorder::note(GitRunRecord record)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->runs.append(std::move(record));
}

QList<GitRunRecord> GitRunRecorder::runs() const
{
    QMutexLocker lock(&m_state->mutex);
    // Copied while the lock is held, so callers iterate without blocking note().
    return m_state->runs;
}

QStringList GitRunRecorder::commandsIn(const QString &folder) const
{
    QStringList commands;
    // Folders match as exact strings: "/a/" does not find runs in "/a".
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
