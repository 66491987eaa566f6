#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// One program that a repository's own configuration or hooks folder makes git start: a key
/// the repository set (core.sshCommand, a credential helper, a filter driver, …) or an
/// executable hook. The user's own configuration (global, system, command line) names none.
struct RepositoryProgram {
    QString setting; ///< "core.sshCommand", "filter.lfs.clean", or "pre-commit hook"
    QString value;   ///< the command as configured, or the hook's path
    QString origin;  ///< the file that sets the key, or the hooks folder
    /// Changes whenever the setting, its value, its file, or the hook file itself changes.
    QString fingerprint;
    bool hook = false; ///< an executable in the hooks folder rather than a configured key
    /// A folder on this machine that a push or fetch may reach (whose hooks run on a push): a
    /// yes to a question that names one lets the action use git's local transports.
    bool localPath = false;
    /// No value the program can give switches it off (git reads it only from the repository's
    /// own file, or a value only adds to it): the action runs with it, after a yes, or not at all.
    bool cannotSwitchOff = false;

    /// The longest value a question shows; an action that would need to ask about a longer one
    /// is refused, since a yes covers only what the user saw, and a value is never shown cut.
    static constexpr qsizetype kMaxShownValue = 4096;

    /// `core.sshCommand = ssh -i key (set in /repo/.git/config)`, or `pre-commit hook (in
    /// /repo/.git/hooks)`; the value whole.
    QString description() const;

    bool operator==(const RepositoryProgram &) const = default;

    /// The one way a fingerprint is made: SHA-256, in hex, of `kind` and then of every part
    /// with its length before it, so no two different lists of parts give the same bytes.
    /// `kind` keeps fingerprints of different things apart ("local remote", a hook, …).
    static QString fingerprintOf(QByteArrayView kind, const QList<QByteArray> &parts);
};

/// Everything a user action in one working tree would let the repository run.
struct RepositoryPrograms {
    /// The most programs one question lists. A yes covers only what the user was shown, so the
    /// question shows every program it asks about, and an action that would need to ask about
    /// more is refused rather than asked about some of them.
    static constexpr qsizetype kMaxAsked = 48;

    QString repository; ///< the working tree's real path
    QList<RepositoryProgram> programs;
    /// Not empty: the question is not about an action but whether to open at all the working
    /// tree git places at this folder, outside the folder the user chose (`repository`, then
    /// that folder's real path), as `programs` (its one setting) say. Only a yes opens it.
    QString workTreeElsewhere;

    bool isEmpty() const { return programs.isEmpty(); }
    /// Whether the action can run with every one of them switched off (none cannotSwitchOff).
    bool canRunWithout() const
    {
        for (const RepositoryProgram &program : programs)
            if (program.cannotSwitchOff)
                return false;
        return true;
    }
    /// The programs' fingerprints, sorted: what a yes for exactly these programs is kept as.
    QStringList fingerprints() const;
    /// Why no question can be asked about these programs, as a run refused for it says
    /// ("git was not run: …"): more than kMaxAsked of them, or a value longer than one question
    /// shows whole; nullopt when one can.
    std::optional<QString> unaskable() const;
};

/// What the user answered about a repository's programs: allow them, run without them, or do
/// nothing at all. A plain bool is a yes or a "without them". A grant (ProgramGrant) may also
/// refuse a run with its reason: the programs git would meet are not those the user was shown.
class ConsentAnswer {
public:
    ConsentAnswer(bool allowed) : m_kind(allowed ? Kind::allow : Kind::without) {} // NOLINT: a bool is an answer
    /// The action does not run; nothing is changed.
    static ConsentAnswer cancelled() { return ConsentAnswer(Kind::cancel); }
    /// The run does not start, and fails saying `why` ("git was not run: …").
    static ConsentAnswer refused(QString why)
    {
        ConsentAnswer answer(Kind::refuse);
        answer.m_reason = std::move(why);
        return answer;
    }
    bool allows() const { return m_kind == Kind::allow; }
    bool cancels() const { return m_kind == Kind::cancel; }
    bool refuses() const { return m_kind == Kind::refuse; }
    /// Why a refused run did not start; empty for every other answer.
    const QString &reason() const { return m_reason; }
    explicit operator bool() const { return allows(); }

private:
    enum class Kind { without, allow, cancel, refuse };
    explicit ConsentAnswer(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    QString m_reason;
};

/// Answers whether a user action may run `programs`. Called from the thread the git work runs
/// on, and never waits for the user: the window asks its question on its own thread before the
/// work starts (ProgramQuestion) and hands the work a grant of the answer (ProgramGrant).
/// "Without them" (or no consent at all) runs the action with the repository's programs
/// switched off; cancelled, the action does not run; refused, it fails with the reason.
using ProgramConsent = std::function<ConsentAnswer(const RepositoryPrograms &programs)>;

/// The user's side of the question about a repository's programs, as a window holds it: what is
/// on record and the question itself. Both on the window's thread only.
class ProgramQuestion {
public:
    virtual ~ProgramQuestion() = default;
    /// A consent that answers from what is on record now (a yes kept in the preferences or
    /// given in this session): allowed exactly where such a yes covers the programs asked
    /// about, cancelled otherwise. It never asks and never waits, so work on any thread may
    /// hold it (an open, which may not start git elsewhere without a yes).
    virtual ProgramConsent recorded() const = 0;
    /// Asks the user about `programs`, when nothing on record answers already; `answered` gets
    /// the answer on this thread, at once or once the questions asked before are answered (one
    /// question at a time). A window gone answers Cancel.
    virtual void ask(const RepositoryPrograms &programs, std::function<void(ConsentAnswer)> answered) = 0;
};

/// The consents that hand the work of a user action what the user answered before it began.
namespace ProgramGrant {
/// "git was not run: the repository's programs and settings changed after you were asked …":
/// why a grant refuses a run that would meet programs the question did not show.
QString changedText();
/// A consent answering `answer` while every program asked about is one of `shown` (what the
/// question showed, or the nothing found when there was nothing to ask), and refusing the run
/// with changedText() otherwise. A cancel cancels every run. Never waits.
ProgramConsent of(const RepositoryPrograms &shown, ConsentAnswer answer);
/// A consent that refuses every run with `why` (what the gathering before the question found).
ProgramConsent refusing(const QString &why);
} // namespace ProgramGrant

/// The preference that keeps each yes (the working tree's real path -> the fingerprints allowed).
/// Given on this machine: settings files neither carry it out nor bring it in.
inline QString trustedProgramsPreference()
{
    return QStringLiteral("TrustedRepositoryPrograms");
}

namespace RepositoryProgramText {
/// The lines of `programs`, one description each, at most `shown` of them and a count of the rest.
QString list(const QList<RepositoryProgram> &programs, qsizetype shown = 12);
/// What a failed action adds, after git's own reason, when the repository's programs and
/// settings were switched off for it; `folderRefused`: git was refused a folder on this machine
/// (its local transport), which those of `programs` that are one explain.
QString withheld(const QList<RepositoryProgram> &programs, bool folderRefused = false);
} // namespace RepositoryProgramText
