#include "ChatHelpContent.h"

#include <QStringList>

namespace {

QString lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n'));
}

} // namespace

QString ChatHelpContent::title()
{
    return QStringLiteral("Zelto CLI");
}

QString ChatHelpContent::subtitle()
{
    return QStringLiteral("Command-line interface for Claude AI");
}

QUrl ChatHelpContent::documentationUrl()
{
    return QUrl(QStringLiteral("https://docs.zeltoworks.com/zelto"));
}

QList<ChatHelpContent::Section> ChatHelpContent::sections()
{
    const QString keyPlaceholder = QStringLiteral("sk-ant-...");
    return {
        {QStringLiteral("Installation"),
         QStringLiteral("The Zelto CLI is included with ZeltoWorks. To install it system-wide:"),
         lines({QStringLiteral("# From the menu:"), QStringLiteral("Tools > Install Zelto CLI..."), QString(),
                QStringLiteral("# Or from the terminal, in the folder that holds zeltoworks:"),
                QStringLiteral("sudo install -m 0755 zelto /usr/local/bin/zelto")}),
         {}},
        {QStringLiteral("Basic Usage"),
         {},
         {},
         {{QStringLiteral("zelto chat"), QStringLiteral("Start an interactive chat session")},
          {QStringLiteral("zelto ask \"What is the capital of France?\""), QStringLiteral("Ask a single question")},
          {QStringLiteral("zelto code \"Create a Python web scraper\""), QStringLiteral("Generate code")},
          {QStringLiteral("zelto review script.py --type security"), QStringLiteral("Review code for security issues")}}},
        {QStringLiteral("Model Selection"),
         QStringLiteral("You can specify which Claude model to use:"),
         lines({QStringLiteral("# Use Sonnet (faster, good for most tasks)"),
                QStringLiteral("zelto chat --model claude-3-sonnet-20240229"), QString(),
                QStringLiteral("# Use Opus (most capable)"), QStringLiteral("zelto chat --model claude-3-opus-20240229"),
                QString(), QStringLiteral("# Use Haiku (fastest, good for simple tasks)"),
                QStringLiteral("zelto chat --model claude-3-haiku-20240307")}),
         {}},
        {QStringLiteral("API Key Setup"),
         QStringLiteral("Your API key can be provided in three ways:"),
         lines({QStringLiteral("# 1. Environment variable"), QStringLiteral("export ANTHROPIC_API_KEY=") + keyPlaceholder,
                QString(), QStringLiteral("# 2. Command line"), QStringLiteral("zelto chat --api-key ") + keyPlaceholder,
                QString(), QStringLiteral("# 3. Secret Service keyring (automatic)"),
                QStringLiteral("# Zelto will prompt and save securely")}),
         {}},
        {QStringLiteral("Advanced Features"),
         {},
         {},
         {{QStringLiteral("zelto code \"Update function\" --file script.py --review"),
           QStringLiteral("Modify existing code with review")},
          {QStringLiteral("zelto chat --no-stream"), QStringLiteral("Disable streaming for faster responses")},
          {QStringLiteral("zelto ask \"Get data\" --output-format json"), QStringLiteral("Get JSON output for scripting")}}},
    };
}
