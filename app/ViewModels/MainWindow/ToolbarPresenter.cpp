/*
 * Turns a snapshot of the window's state into what the toolbar shows; the one thing kept between
 * calls is a constant table of providers. present() fills its result from top to bottom and takes
 * fixed tooltips from helpTexts(), which adds key names to them. The key methods rest on
 * keySourcesFor(): hasGPTConfiguration() asks whether one of those accounts holds a key, and
 * missingKeyHelp() names the same places when none does. present() does not look keys up itself,
 * so the caller passes that answer in through Input.
 */
#include "ToolbarPresenter.h"

#include "MenuCommands.h"
#include "ViewModels/Tree/ModifiedFileNavigator.h"

#include <Services/ChatKeyStore.h>

#include <algorithm>

namespace {

// "Refresh the repository (Ctrl+R)": the key as the menus show it on this desktop.
QString withKey(const QString &text, const QKeySequence &key)
{
    // A command without a shortcut gives an empty sequence; the text then stands alone instead of
    // ending in " ()".
    return key.isEmpty() ? text : text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

// Joins the keys in list order, so the first one listed is the first one read: previousShortcuts()
// gives "Previous modified file (Alt+Up or Ctrl+Alt+Left)" on Linux. Unlike withKey() it has no
// case for missing keys, so callers pass at least one.
QString withKeys(const QString &text, const QList<QKeySequence> &keys)
{
    QStringList names;
    for (const QKeySequence &key : keys)
        names << key.toString(QKeySequence::NativeText);
    return text + QStringLiteral(" (") + names.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

} // namespace

ToolbarPresenter::HelpTexts ToolbarPresenter::helpTexts()
{
    using Command = MenuCommands::Command;
    HelpTexts h;
    h.console = withKey(QStringLiteral("Toggle CLI Console"), consoleShortcut());
    h.newSpec = withKey(QStringLiteral("Create a new spec file"), MenuCommands::shortcut(Command::newSpec));
    h.showDiff = withKey(QStringLiteral("Toggle between file content view and diff view"),
                         MenuCommands::shortcut(Command::toggleDiffView));
    h.previous = withKeys(QStringLiteral("Previous modified file"), previousShortcuts());
    h.next = withKeys(QStringLiteral("Next modified file"), nextShortcuts());
    h.revert = withKey(QStringLiteral("Revert all changes made in the last Claude Code session"),
                       MenuCommands::shortcut(Command::revertLastSession));
    h.settings = withKey(QStringLiteral("Open application settings and preferences"),
                         MenuCommands::shortcut(Command::settings));
    return h;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the meaning of State::providerIndex: moving a row changes the index
// that present() reports for it.
const QList<GPTProvider> &ToolbarPresenter::providers()
{
    static const QList<GPTProvider> list = {
        {QStringLiteral("claude-code"), QStringLiteral("Claude Code"), QStringLiteral("brain"), QStringLiteral("purple")},
        {QStringLiteral("anthropic-api"), QStringLiteral("Anthropic API"), QStringLiteral("sparkles"), QStringLiteral("blue")},
        {QStringLiteral("openai-api"), QStringLiteral("OpenAI API"), QStringLiteral("message.circle.fill"), QStringLiteral("green")},
        {QStringLiteral("grok-api"), QStringLiteral("Grok API"), QStringLiteral("cpu"), QStringLiteral("orange")},
        {QStringLiteral("zelto-cli"), QStringLiteral("Zelto CLI"), QString(), QString()},
    };
    return list;
}

QList<ToolbarPresenter::KeySource> ToolbarPresenter::keySourcesFor(const QString &provider)
{
    // The Anthropic tool runs with the terminal's key: the same sources, in the same order, so
    // the toolbar, the console and the run never disagree about whether there is one.
    if (provider == QLatin1String("anthropic-api")) {
        // mid(1) leaves out the first entry of ChatKeyStore::sources() and keeps the others in
        // order. A key held only under that first account therefore neither makes this tool usable
        // nor is named in its tooltip.
        QList<KeySource> sources;
        for (const ChatKeyStore::Source &source : ChatKeyStore::sources().mid(1))
            sources.append({source.account, source.title});
        return sources;
    }
    const QString cliTools = QStringLiteral("Settings \u25b8 CLI Tools");
    if (provider == QLatin1String("openai-api"))
        return {{QStringLiteral("openAIAPIKey"), cliTools}};
    if (provider == QLatin1String("grok-api"))
        return {{QStringLiteral("grokAPIKey"), cliTools}};
    return {};
}

// The cases are tried in order: a check still running wins over an unreadable keyring, and both
// win over a missing key. For "openai-api" with both flags false the result is "No OpenAI API key
// is saved: enter one in Settings ▸ CLI Tools".
QString ToolbarPresenter::missingKeyHelp(const QString &provider, bool checking, bool unreadable)
{
    // A value outside providers() keeps its raw text as the name.
    QString name = provider;
    for (const GPTProvider &p : providers()) {
        if (p.value == provider)
            name = p.title;
    }
    if (checking)
        return QStringLiteral("Checking the keyring for the ") + name + QStringLiteral(" key…");
    if (unreadable)
        return QStringLiteral("The keyring did not give the ") + name
            + QStringLiteral(" key: unlock or start the keyring, then try again");
    QStringList places;
    for (const KeySource &source : keySourcesFor(provider))
        places << source.title;
    // Reached for tools without key sources as well as for unknown values, since keySourcesFor()
    // returns an empty list for both.
    if (places.isEmpty())
        return QStringLiteral("Choose an AI tool first");
    return QStringLiteral("No ") + name + QStringLiteral(" key is saved: enter one in ")
        + places.join(QStringLiteral(" or "));
}

// The two CLI tools pass before any key is looked up. An unknown provider has no sources, so
// any_of over the empty list gives false, and an empty `hasKey` counts as no key instead of being
// called.
bool ToolbarPresenter::hasGPTConfiguration(const QString &provider, const std::function<bool(const QString &)> &hasKey)
{
    if (provider == QLatin1String("claude-code") || provider == QLatin1String("zelto-cli"))
        return true;
    const QList<KeySource> sources = keySourcesFor(provider);
    return hasKey && std::any_of(sources.begin(), sources.end(),
                                 [&](const KeySource &source) { return hasKey(source.account); });
}

// Fields that a branch does not set keep the defaults of State, which the early return for Zelto
// mode relies on.
ToolbarPresenter::State ToolbarPresenter::present(const Input &in)
{
    State s;
    s.logo = in.zeltoMode ? QStringLiteral("zelto") : QStringLiteral("code");

    s.aiBlockVisible = in.hasRepository;
    s.optimisationOn = in.useVurorOdodo;
    s.optimisationSymbol = in.useVurorOdodo ? QStringLiteral("doc.text.magnifyingglass") : QStringLiteral("doc.text");
    s.optimisationHelp = in.useVurorOdodo ? QStringLiteral("VurorOdodo context optimization enabled")
                                          : QStringLiteral("Enable VurorOdodo context optimization");
    s.providerIndex = -1;
    for (int i = 0; i < providers().size(); ++i) {
        if (providers().at(i).value == in.provider)
            s.providerIndex = i;
    }
    s.consoleSymbol = in.showTerminal ? QStringLiteral("terminal.fill") : QStringLiteral("terminal");
    // Without a repository the block is absent, so its shortcut must not act either.
    s.consoleEnabled = in.hasRepository && in.providerConfigured;
    // The reasons are ordered by what the user has to do first: open a repository, then set up the
    // tool. A problem the window already knows (such as a check in progress) is more exact than
    // the plain missing-key text, so it takes precedence.
    if (!in.hasRepository)
        s.consoleHelp = QStringLiteral("Open a repository first");
    else if (!in.providerConfigured)
        s.consoleHelp = in.providerProblem.isEmpty() ? missingKeyHelp(in.provider, false, false) : in.providerProblem;
    else
        s.consoleHelp = helpTexts().console;
    s.newSpecEnabled = in.hasRepository;
    s.newSpecHelp = in.hasRepository ? helpTexts().newSpec : QStringLiteral("Open a repository first");

    // Exactly one of the two groups is visible, whether or not a repository is open.
    s.codeGroupVisible = !in.zeltoMode;
    s.zeltoGroupVisible = in.zeltoMode;
    // Without a repository there is nothing to refresh: the control says so instead of doing nothing.
    const QString noRepository = QStringLiteral("Open a repository first");
    // Zelto mode ends here: isRefreshing is not consulted, and the diff, navigation and revert
    // fields stay disabled, hidden or empty.
    if (in.zeltoMode) {
        s.refreshEnabled = in.hasRepository;
        s.refreshTitle = QStringLiteral("Refresh");
        s.refreshHelp = in.hasRepository ? withKey(QStringLiteral("Refresh the project to see latest changes"),
                                                   MenuCommands::shortcut(MenuCommands::Command::refresh))
                                         : noRepository;
        return s;
    }
    s.refreshing = in.isRefreshing;
    // Disabled while a refresh runs, so the button cannot start a second one; the title changes to
    // "Refreshing..." at the same time.
    s.refreshEnabled = in.hasRepository && !in.isRefreshing;
    s.refreshTitle = in.isRefreshing ? QStringLiteral("Refreshing...") : QStringLiteral("Refresh");
    s.refreshHelp = in.hasRepository ? withKey(QStringLiteral("Refresh the repository to see latest changes"),
                                               MenuCommands::shortcut(MenuCommands::Command::refresh))
                                     : noRepository;

    s.showDiffEnabled = in.hasSelectedFile;
    // `navigation` may be null. The counter texts and the previous and next states are read only
    // when the navigator says it is visible for the current view, and otherwise stay empty and
    // off.
    if (in.navigation && in.navigation->isVisible(in.showDiffView)) {
        s.navigationVisible = true;
        s.previousEnabled = in.navigation->canGoPrevious();
        s.nextEnabled = in.navigation->canGoNext();
        s.counterText = in.navigation->counterText();
        s.counterSpoken = in.navigation->counterSpoken();
    }
    s.revertEnabled = in.hasClaudeChanges;
    // No agent session is recorded on this system, so the control is usually off: it says why.
    s.revertHelp = in.hasClaudeChanges ? helpTexts().revert
                                       : QStringLiteral("No Claude Code session has been recorded, so there is "
                                                        "nothing to revert");
    return s;
}
