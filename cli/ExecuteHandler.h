#pragma once

#include "GlobalOptions.h"

#include <Execution/ExecutionTransport.h>

#include <QString>

#include <memory>

class OutputHandler;
class SimpleAnthropicClient;

/// The `execute` command's worker: carries out a spec with the same engine as the desktop's
/// execution sheet, in the repository that holds the spec, printing each step and every file
/// written. Returns only when a reply declared the work complete; any other end (a failure,
/// 25 rounds without completion, an empty reply) is thrown as ToolError after the
/// files written so far were listed.
class ExecuteHandler : public ExecutionTransport {
public:
    ExecuteHandler(SimpleAnthropicClient &client, const GlobalOptions &options, OutputHandler &output);

    void executeSpec(const QString &specPath);

    /// The repository that holds `specPath`: the nearest folder at or above the spec's folder
    /// with a ".git" entry; when there is none, `currentFolder`.
    static QString repositoryFor(const QString &specPath, const QString &currentFolder);

    void send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done) override;
    /// The tool offers no Cancel (an interrupt ends the process); a round cancelled before its
    /// reply is read is never answered.
    void cancel() override;

private:
    std::shared_ptr<bool> m_roundCancelled;
    SimpleAnthropicClient &m_client;
    GlobalOptions m_options;
    OutputHandler &m_output;
};
