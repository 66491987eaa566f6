#include "CodeHandler.h"

#include "Console.h"
#include "SimpleAnthropicClient.h"
#include "ToolError.h"

#include <QRegularExpression>

namespace {

const QString guidelines = QStringLiteral(
    "You are a code generation and modification assistant. Follow these guidelines:\n"
    "1. Generate clean, idiomatic code following best practices\n"
    "2. Include appropriate error handling\n"
    "3. Add minimal but helpful comments\n"
    "4. Consider edge cases and performance\n"
    "5. If modifying existing code, preserve the original style and conventions");
const QString closingRequest = QStringLiteral(
    "\n\nPlease provide the code without any explanations or markdown formatting unless specifically requested.");

QString unwrapFences(const QString &text, const QRegularExpression &pattern)
{
    QString result = text;
    QList<QRegularExpressionMatch> matches;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    // From the last match back, so earlier offsets stay valid.
    for (auto m = matches.crbegin(); m != matches.crend(); ++m)
        result.replace(m->capturedStart(0), m->capturedLength(0), m->captured(1));
    return result;
}

} // namespace

CodeHandler::CodeHandler(SimpleAnthropicClient &client, const GlobalOptions &options, Console &console,
                         OutputHandler &output)
    : m_client(client), m_options(options), m_console(console), m_output(output)
{
}

QString CodeHandler::requestWithFile(const QString &path, const QString &content, const QString &request)
{
    return QStringLiteral("File: ") + path + QStringLiteral("\n\nCurrent content:\n```\n") + content
        + QStringLiteral("\n```\n\nRequest: ") + request;
}

QString CodeHandler::cleanCodeOutput(const QString &reply)
{
    // Any info string after the opening fence ("c++", "objective-c", "python title=x") is
    // part of the fence, never of the code; backticks cannot appear in it.
    static const QRegularExpression withInfo(QStringLiteral("```[^\\n`]*\\n([\\s\\S]*?)```"));
    static const QRegularExpression bare(QStringLiteral("```\\n([\\s\\S]*?)```"));
    return unwrapFences(unwrapFences(reply, withInfo), bare).trimmed();
}

QString CodeHandler::processCodeRequest(const QString &request, bool review)
{
    const QString prompt = guidelines + QStringLiteral("\n\n") + request + closingRequest;
    m_output.showInfo(QStringLiteral("Processing code request..."));
    if (m_options.dangerouslySkipPermissions)
        m_output.showWarning(skipPermissionsWarning());

    try {
        QString reply;
        m_client.sendMessage({{QStringLiteral("user"), prompt}}, [&](const StreamEvent &event) {
            if (const auto text = event.text()) {
                reply += *text;
                if (m_options.verbose)
                    m_output.appendAssistantText(*text);
            }
        });
        const QString code = cleanCodeOutput(reply);
        if (review) {
            m_output.showInfo(QStringLiteral("\n=== Generated Code ==="));
            m_output.showCode(code);
            m_output.showInfo(QStringLiteral("=== End of Code ===\n"));
            m_output.showPrompt();
            m_output.showQuestion(QStringLiteral("Apply this code? (y/n): "));
            const std::optional<QString> answer = m_console.readLine();
            if (!answer || answer->toLower() != QLatin1String("y"))
                throw ToolError(QStringLiteral("Code review was rejected by user"));
        }
        return code;
    } catch (ToolError &error) {
        m_output.reportFailure(error);
        throw;
    }
}
