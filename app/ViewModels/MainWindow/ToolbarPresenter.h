#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class ModifiedFileNavigator;

/// One AI tool that runs specs, as the toolbar's provider picker offers it.
struct GPTProvider {
    QString value;    ///< stored under "selectedGPTProvider"
    QString title;
    QString symbol;   ///< symbol name for Icons; empty for the application's own icon
    QString colour;   ///< colour name for the icon; empty for none
};

/// What the window's toolbar shows: presence, enabled state and texts of every control.
/// Pure: computed from the window's state, so it can be tested without a display.
class ToolbarPresenter {
public:
    struct Input {
        bool hasRepository = false;
        bool zeltoMode = false;
        QString provider = QStringLiteral("claude-code");
        bool providerConfigured = false;   ///< the window's hasGPTConfiguration
        QString providerProblem;           ///< why the chosen tool is not usable (its key's state)
        bool useVurorOdodo = false;
        bool showTerminal = false;
        bool isRefreshing = false;
        bool hasSelectedFile = false;
        bool showDiffView = false;
        bool hasClaudeChanges = false;
        const ModifiedFileNavigator *navigation = nullptr;
    };

    struct State {
        QString logo;                 ///< "zelto" or "code"
        // AI-tool block: present only with a repository
        bool aiBlockVisible = false;
        QString optimisationSymbol;
        QString optimisationHelp;
        bool optimisationOn = false;
        int providerIndex = -1;       ///< row of providers(); -1 for a value outside the list
        QString consoleSymbol;
        bool consoleEnabled = false;
        QString consoleHelp;          ///< says why it is off, when it is
        bool newSpecEnabled = false;
        QString newSpecHelp;          ///< says why it is off, when it is
        // mode groups
        bool codeGroupVisible = false;
        bool zeltoGroupVisible = false;
        bool refreshEnabled = true;
        bool refreshing = false;
        QString refreshTitle;
        QString refreshHelp;
        bool showDiffEnabled = false;
        bool navigationVisible = false;
        bool previousEnabled = false;
        bool nextEnabled = false;
        QString counterText;
        QString counterSpoken; ///< what a screen reader says for the counter
        bool revertEnabled = false;
        QString revertHelp;
    };

    static State present(const Input &input);

    /// The help texts that do not change with the state. A text names a key only where a
    /// key runs the same command in the window (a menu command or the control's own key).
    struct HelpTexts {
        QString console;
        QString newSpec;
        QString showDiff;
        QString previous;
        QString next;
        QString revert;
        QString settings;
    };
    static HelpTexts helpTexts();

    /// The keys the toolbar's own controls bind; every other key belongs to the menu bar.
    static QKeySequence consoleShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_T); }
    static QKeySequence previousShortcut() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left); }
    static QKeySequence nextShortcut() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right); }
    /// Ctrl+Alt+Left and Right switch workspaces on common Linux desktops, which then never pass
    /// them on: each step has a key the desktops leave alone, Alt+Up and Alt+Down, named first.
    static QList<QKeySequence> previousShortcuts()
    {
        return {QKeySequence(Qt::ALT | Qt::Key_Up), previousShortcut()};
    }
    static QList<QKeySequence> nextShortcuts() { return {QKeySequence(Qt::ALT | Qt::Key_Down), nextShortcut()}; }

    /// The five AI tools, in picker order.
    static const QList<GPTProvider> &providers();

    /// A key-store account whose key the tool runs with, and where the user enters it.
    struct KeySource {
        QString account;
        QString title; ///< "Settings ▸ CLI Tools"
    };
    /// The key-store accounts whose non-empty key makes `provider` usable, in the order the
    /// tool's run takes them (the first stored one is the key it runs with); empty for the tools
    /// that need no key and for unknown values.
    static QList<KeySource> keySourcesFor(const QString &provider);
    /// What the tooltip of a control that needs `provider`'s key says when none of
    /// keySourcesFor() holds one: `unreadable` when the keyring would not answer for them.
    static QString missingKeyHelp(const QString &provider, bool checking, bool unreadable);

    /// Whether `provider` is usable without further setup: one of its keySourcesFor() holds a
    /// key; `hasKey(account)` answers whether a non-empty key is stored under that account.
    static bool hasGPTConfiguration(const QString &provider, const std::function<bool(const QString &)> &hasKey);
};
