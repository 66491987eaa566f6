#pragma once

#include <QString>
#include <functional>
#include <optional>

/// The shell lines that run a spec with one of the AI tools, and the shorter text the editor's
/// "Copy Command" puts on the clipboard. One builder for every place that hands a spec to a
/// shell (the editor's run button, the terminal console), so the quoting rule lives once.
///
/// Every path in a line is single-quoted for a POSIX shell: a repository from a stranger may
/// hold a spec named `$(cmd)-user-spec-x.md`, and the shell must see it as one literal word.
/// The user's own Claude Code parameters are words, not shell text: a settings file from
/// elsewhere may hold `--verbose; touch x #`, and that must reach Claude Code as four odd
/// arguments, never as a second command.
struct SpecRunLine {
    /// What one line is built from.
    struct Request {
        QString provider;                 ///< "claude-code", "anthropic-api", "openai-api", "grok-api", "zelto-cli", or anything else
        QString targetPath;               ///< the spec or its plan (see runTarget())
        std::optional<QString> toolPath;  ///< the `zelto` executable; nullopt when it was not found
        bool smallContext = false;        ///< the "useVurorOdodo" switch
        QString claudeCodeParameters;     ///< split into words (parameterWords()), each appended quoted
        /// The Anthropic model a `zelto` run with Anthropic asks for (`--model`), the one the
        /// application's own requests use; empty: the tool's own default. Other providers ignore it.
        QString model;
    };

    /// `text` as one single-quoted shell word; a `'` inside is written `'\''`.
    static QString shellQuoted(const QString &text);

    /// `text` unchanged when a POSIX shell reads it as that one literal word (letters, digits
    /// and `_@%+=:,./-` only), else shellQuoted().
    static QString shellWord(const QString &text);

    /// The words of a parameter line as the user means them: blanks separate words; '…' keeps
    /// everything inside as typed; "…" too, where a backslash keeps a following `"`, `\`, `$`
    /// or backtick; a backslash elsewhere keeps the next character. A quote left open runs to
    /// the end. Nothing else is special: `;`, `#`, `$(…)` are just characters of a word.
    static QStringList parameterWords(const QString &parameters);

    /// The file a run names: the plan beside the spec (every "user-spec" in the file name
    /// replaced by "claude-plan") when `exists` says it is there, else the spec itself.
    static QString runTarget(const QString &specPath, const std::function<bool(const QString &)> &exists);

    /// The line to type into a shell for `request`. An unknown provider or a missing tool gives
    /// an `echo` line that says so instead of running anything.
    static QString executeLine(const Request &request);

    /// Why no run line can be built for `request`: an unknown provider, or the provider's tool
    /// was not found. Nothing to say: an empty string.
    static QString unavailableReason(const Request &request);

    /// The clipboard text: "Execute the instructions in " + the target for Claude Code, the
    /// target alone for every other provider.
    static QString copyText(const QString &provider, const QString &targetPath);
};
