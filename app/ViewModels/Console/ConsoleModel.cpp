/*
 * Keeps the console as one string and treats its last line as the input. pressReturn() cuts the
 * command out of that line and execute() appends the result. Commands that finish at once leave
 * the closing prompt to pressReturn(). A "test" that must wait calls holdForAnswer(), which sets
 * m_busy so that edits, Return and history steps are ignored, and answered() later lifts it and
 * adds the prompt. A path that holds the console must therefore end in answered(), or the console
 * stays locked.
 */
#include "ConsoleModel.h"

#include "ViewModels/MainWindow/AIProviderSettings.h"
#include "ViewModels/MainWindow/ToolbarPresenter.h"
#include "Platform/Background.h"
#include "Services/APIKeyState.h"
#include "Services/AnthropicClient.h"
#include "Services/Preferences.h"
#include "ViewModels/Settings/CliToolsModel.h"
#include "ViewModels/Terminal/CliAppearance.h"
#include "ViewModels/Terminal/TerminalSession.h"

#include <Execution/SpecRunLine.h>
#include <Security/APIKeyAccounts.h>

#include <algorithm>

namespace {

// Strips only space, tab, line feed and carriage return, fewer characters than QString::trimmed()
// would. For "  help" plus a tab, `from` stops at 2 and `to` at 6, which leaves "help". Blank
// input makes both ends meet and gives an empty string, which execute() ignores.
QString trimmedCommand(const QString &command)
{
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    qsizetype from = 0;
    qsizetype to = command.size();
    while (from < to && blank(command[from]))
        ++from;
    while (to > from && blank(command[to - 1]))
        --to;
    return command.mid(from, to - from);
}

} // namespace

ConsoleModel::ConsoleModel(Preferences &prefs, std::optional<QString> workingDirectory, Hooks hooks, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_workingDirectory(std::move(workingDirectory)), m_hooks(std::move(hooks))
{
    // Needs m_prefs already set, because prompt() reads the provider from it. Only the two colour
    // settings are passed on as a signal; a changed provider shows with the next prompt.
    m_text = welcomeText(prompt());
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == CliAppearance::kBackgroundKey || key == CliAppearance::kTextKey)
            Q_EMIT coloursChanged();
    });
}

QFont ConsoleModel::font() const { return CliAppearance::font(m_prefs); }

QColor ConsoleModel::background() const { return CliAppearance::background(m_prefs); }

QColor ConsoleModel::textColor() const { return CliAppearance::text(m_prefs); }

QString ConsoleModel::welcomeText(const QString &prompt)
{
    return QStringLiteral("ZeltoWorks CLI Console\nType 'help' for available commands.\n\n") + prompt;
}

QString ConsoleModel::provider() const
{
    return AIProviderSettings::storedProvider(m_prefs);
}

QString ConsoleModel::prompt() const
{
    // The closing "> " is the mark pressReturn() and navigateHistory() search for to find where
    // the input starts, so the three must change together.
    return QLatin1Char('[') + TerminalSession::shortName(provider()) + QStringLiteral("]> ");
}

void ConsoleModel::setText(const QString &text)
{
    // answered() appends to m_text, so an edit taken while busy would end up between the question
    // and its answer.
    if (!m_busy)
        m_text = text;
}

void ConsoleModel::pressReturn()
{
    if (m_busy)
        return;
    const QString last = m_text.section(QLatin1Char('\n'), -1);
    // The first "> " counts, so a later one belongs to the command: "[x]> a > b" runs "a > b". A
    // line without the mark runs nothing and just gets a new prompt below it.
    const qsizetype at = last.indexOf(QLatin1String("> "));
    if (at >= 0) {
        const QString command = last.mid(at + 2);
        if (!command.isEmpty()) {
            m_history.append(command);
            // One past the newest entry, so the first step back lands on the command just entered.
            m_historyIndex = m_history.size();
            execute(command);
        }
    }
    // "test" ends the line itself once the key store has answered.
    if (!m_busy)
        finishLine();
}

void ConsoleModel::finishLine()
{
    m_text += QLatin1Char('\n') + prompt();
    Q_EMIT textReplaced();
}

void ConsoleModel::navigateHistory(int direction)
{
    if (m_busy || m_history.isEmpty())
        return;
    // After three commands the index is 3: -1 gives 2, the newest, and a further +1 is clamped to
    // 2 again. The list must not be empty here, since the upper bound would then be -1.
    m_historyIndex = std::clamp<qsizetype>(m_historyIndex + direction, 0, m_history.size() - 1);
    const qsizetype lineStart = m_text.lastIndexOf(QLatin1Char('\n'));
    if (lineStart < 0)
        return;
    const qsizetype at = m_text.indexOf(QLatin1String("> "), lineStart + 1);
    if (at < 0)
        return;
    // Replaces whatever was typed after the prompt; that unfinished text is not kept.
    m_text = m_text.left(at + 2) + m_history[m_historyIndex];
    Q_EMIT textReplaced();
}

void ConsoleModel::execute(const QString &command)
{
    m_text += QLatin1Char('\n');
    const QString trimmed = trimmedCommand(command);
    if (trimmed == QLatin1String("help")) {
        showHelp();
    } else if (trimmed == QLatin1String("clear")) {
        m_text = prompt();
    } else if (trimmed.startsWith(QLatin1String("execute "))) {
        // "execute " is 8 characters long, so "execute a.md" passes on "a.md". Without a name the
        // trimming has removed the final space, and "execute" falls through to the unknown
        // command.
        executeSpec(trimmed.mid(8));
    } else if (trimmed == QLatin1String("test")) {
        testProvider();
    } else if (!trimmed.isEmpty()) {
        m_text += QStringLiteral("Unknown command: ") + trimmed +
                  QStringLiteral("\nType 'help' for available commands.\n");
    }
}

void ConsoleModel::showHelp()
{
    m_text += QStringLiteral("Available commands:\n"
                             "  help                - Show this help message\n"
                             "  clear               - Clear the console\n"
                             "  execute <spec>      - Execute a spec file with selected GPT provider\n"
                             "  test                - Check the selected provider's setup (nothing is sent)\n"
                             "  \n");
    m_text += QStringLiteral("Current GPT Provider: ") + provider() + QLatin1Char('\n');
    m_text += QStringLiteral("Working Directory: ") + m_workingDirectory.value_or(QStringLiteral("Not set")) +
              QLatin1Char('\n');
}

void ConsoleModel::executeSpec(const QString &spec)
{
    const QString current = provider();
    m_text += QStringLiteral("Executing spec: ") + spec + QStringLiteral("\nProvider: ") + current + QLatin1Char('\n');
    // The same line the editor's run button types, so a pasted spec name is one literal word.
    SpecRunLine::Request request;
    request.provider = current;
    request.targetPath = spec;
    request.toolPath = m_hooks.toolPath ? m_hooks.toolPath() : std::nullopt;
    request.smallContext = m_prefs.boolValue(QStringLiteral("useVurorOdodo"), false);
    request.claudeCodeParameters = m_prefs.stringValue(QStringLiteral("claudeCodeParameters"));
    // The run asks for the model the application's own requests use, the one Settings shows.
    request.model = AnthropicClient::selectedModel(m_prefs);
    // An empty reason means the run line can be built. Otherwise the reason is printed and the
    // clipboard stays untouched.
    if (const QString reason = SpecRunLine::unavailableReason(request); !reason.isEmpty()) {
        m_text += QStringLiteral("Error: ") + reason + QLatin1Char('\n');
        return;
    }
    const QString line = SpecRunLine::executeLine(request);
    if (m_hooks.copyToClipboard)
        m_hooks.copyToClipboard(line);
    m_text += QStringLiteral("Command copied to clipboard:\n") + line +
              QStringLiteral("\nPaste this in your terminal to execute.\n");
}

void ConsoleModel::testProvider()
{
    const QString current = provider();
    // Nothing here talks to a provider: the console says what it looks at, and only that.
    m_text += QStringLiteral("Checking the setup of ") + current + QStringLiteral(" (nothing is sent to the provider)...\n");
    // Answered on the spot without holding the console, so pressReturn() adds the prompt. The
    // unknown provider and the absent key state below end the same way.
    if (current == QLatin1String("zelto-cli")) {
        const std::optional<QString> tool = m_hooks.toolPath ? m_hooks.toolPath() : std::nullopt;
        m_text += tool ? QStringLiteral("✅ Zelto CLI found at ") + *tool + QLatin1Char('\n')
                       : QStringLiteral("❌ Zelto CLI not found beside the application or on PATH\n");
        return;
    }
    std::function<QString()> check;
    if (current == QLatin1String("claude-code")) {
        const QString searchPath = m_hooks.searchPath ? m_hooks.searchPath() : QString();
        // Captures the search path by value and not the model, so the check reads no console state
        // while it runs on another thread.
        check = [searchPath] {
            const QString found = CliToolsModel::findExecutable(QStringLiteral("claude-code"), searchPath);
            return found.isEmpty() ? QStringLiteral("❌ claude-code was not found on PATH\n")
                                   : QStringLiteral("✅ claude-code is installed at ") + found + QLatin1Char('\n');
        };
    } else {
        const QList<ToolbarPresenter::KeySource> sources = ToolbarPresenter::keySourcesFor(current);
        if (sources.isEmpty()) {
            m_text += QStringLiteral("❌ Unknown provider\n");
            return;
        }
        const QString missing =
            QStringLiteral("❌ ") + ToolbarPresenter::missingKeyHelp(current, false, false) + QLatin1Char('\n');
        if (!m_hooks.keyState) {
            m_text += missing;
            return;
        }
        // A fresh look, not what was known: the user asks because something may have changed.
        // The sources are those the run takes its key from, in its order.
        holdForAnswer();
        lookForKey(current, sources, false);
        return;
    }
    // The search walks folders: off the UI thread.
    holdForAnswer();
    Background::run(this, std::move(check), [this](const QString &line) { answered(line); });
}

// Takes one source per call and calls itself with the rest from the callback, so the sources are
// asked strictly in order. `unreadable` stays true once set: if the first source cannot be read
// and the second has no key, the final message still mentions the unreadable one. A key found
// later wins regardless. `provider` is handed along so that the answer names the one asked about,
// even if the preference changes meanwhile.
void ConsoleModel::lookForKey(const QString &provider, QList<ToolbarPresenter::KeySource> sources, bool unreadable)
{
    if (sources.isEmpty()) {
        // A key the keyring would not give counts as none, but is said as such.
        answered(QStringLiteral("❌ ") + ToolbarPresenter::missingKeyHelp(provider, false, unreadable) + QLatin1Char('\n'));
        return;
    }
    const ToolbarPresenter::KeySource source = sources.takeFirst();
    m_hooks.keyState->refresh(source.account, this,
                              [this, provider, source, sources, unreadable](APIKeyState::Presence presence) {
                                  if (presence == APIKeyState::Presence::present) {
                                      answered(QStringLiteral("✅ The ") + TerminalSession::displayName(provider)
                                               + QStringLiteral(" key is stored (") + source.title
                                               + QStringLiteral(")\n"));
                                      return;
                                  }
                                  lookForKey(provider, sources,
                                             unreadable || presence == APIKeyState::Presence::unreadable);
                              });
}

void ConsoleModel::holdForAnswer()
{
    // The console holds its text until the answer is in.
    m_busy = true;
    // pressReturn() skips finishLine() while busy, so this is what brings the "Checking" line to
    // the view during the wait.
    Q_EMIT textReplaced();
    Q_EMIT busyChanged(true);
}

void ConsoleModel::answered(const QString &line)
{
    m_text += line;
    // Cleared before the signal, so a listener that asks isBusy() gets false. The view is told of
    // the new text last, once the prompt is in place.
    m_busy = false;
    Q_EMIT busyChanged(false);
    finishLine();
}

#include "moc_ConsoleModel.cpp"
