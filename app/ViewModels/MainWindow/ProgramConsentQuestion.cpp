#include "ProgramConsentQuestion.h"

#include <Services/Preferences.h>
#include <Services/Prompter.h>

#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <deque>
#include <memory>

namespace {

// The buttons in order; the first is the default, and it changes nothing. Without a way to run
// without them, Allow follows Cancel.
constexpr int kCancelButton = 0;
constexpr int kWithoutButton = 1;
constexpr int kAllowButton = 2;
constexpr int kAllowOnlyButton = 1;
// The question about a working tree elsewhere: Cancel, then Open.
constexpr int kOpenButton = 1;

QString sessionKey(const RepositoryPrograms &programs)
{
    return programs.repository + QLatin1Char('\n') + programs.fingerprints().join(QLatin1Char(','));
}

bool allowedIn(const QVariantMap &kept, const RepositoryPrograms &programs)
{
    const auto found = kept.constFind(programs.repository);
    if (found == kept.constEnd())
        return false;
    const QStringList allowed = found->toStringList();
    const QSet<QString> allowedSet(allowed.cbegin(), allowed.cend());
    const QStringList wanted = programs.fingerprints();
    return std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString &one) { return allowedSet.contains(one); });
}

// One window's question, on the window's thread. A question is a modal alert, whose loop lets
// other work finish meanwhile; what asks then waits its turn in `m_waiting`, so one question is
// on screen at a time, and an action that needs the same answer takes the one given.
class WindowProgramQuestion final : public ProgramQuestion,
                                    public std::enable_shared_from_this<WindowProgramQuestion> {
public:
    WindowProgramQuestion(Prompter &prompter, Preferences &preferences, QObject *owner)
        : m_prompter(prompter), m_preferences(preferences), m_owner(owner)
    {
    }

    ProgramConsent recorded() const override
    {
        // The preferences may be gone with the window.
        if (!m_owner)
            return [](const RepositoryPrograms &) { return ConsentAnswer::cancelled(); };
        // A copy of the record as it is now: the work that holds it reads no preferences.
        return [kept = m_preferences.value(trustedProgramsPreference()).toMap(),
                allowed = m_allowed](const RepositoryPrograms &programs) -> ConsentAnswer {
            if (allowed.contains(sessionKey(programs)) || allowedIn(kept, programs))
                return true;
            return ConsentAnswer::cancelled();
        };
    }

    void ask(const RepositoryPrograms &programs, std::function<void(ConsentAnswer)> answered) override
    {
        m_waiting.push_back({programs, std::move(answered)});
        if (m_asking)
            return;
        // Whoever holds the question may let go of it while one is on screen.
        const std::shared_ptr<WindowProgramQuestion> self = shared_from_this();
        m_asking = true;
        while (!m_waiting.empty()) {
            Waiting next = std::move(m_waiting.front());
            m_waiting.pop_front();
            const QString key = sessionKey(next.programs);
            const ConsentAnswer answer = answerOf(next.programs, key);
            // Only a yes outlives the question: "Run Without Them" holds for the actions that
            // waited for this answer, and the next action asks again; so does a cancel.
            if (answer.allows())
                m_allowed.insert(key);
            QList<Waiting> same{std::move(next)};
            for (auto it = m_waiting.begin(); it != m_waiting.end();) {
                if (sessionKey(it->programs) == key) {
                    same.append(std::move(*it));
                    it = m_waiting.erase(it);
                } else {
                    ++it;
                }
            }
            for (Waiting &one : same)
                one.answered(answer);
        }
        m_asking = false;
    }

private:
    struct Waiting {
        RepositoryPrograms programs;
        std::function<void(ConsentAnswer)> answered;
    };

    ConsentAnswer answerOf(const RepositoryPrograms &programs, const QString &key)
    {
        if (!m_owner)
            return ConsentAnswer::cancelled();
        if (m_allowed.contains(key) || ProgramConsentQuestion::allowedBefore(m_preferences, programs))
            return true;
        if (!programs.workTreeElsewhere.isEmpty()) {
            // Not opening it is the only other answer: there is nothing to run without.
            const int chosen = m_prompter.alert(ProgramConsentQuestion::workTreeTitle(),
                                                ProgramConsentQuestion::workTreeMessage(programs),
                                                ProgramConsentQuestion::workTreeButtons(), Prompter::Style::Warning);
            if (chosen != kOpenButton || !m_owner)
                return ConsentAnswer::cancelled();
            ProgramConsentQuestion::remember(m_preferences, programs);
            return true;
        }
        const bool withoutOffered = programs.canRunWithout();
        const int chosen = m_prompter.alert(ProgramConsentQuestion::title(), ProgramConsentQuestion::message(programs),
                                            ProgramConsentQuestion::buttons(programs), Prompter::Style::Warning);
        // The window closed while the question was on screen: nothing of it runs.
        if (!m_owner)
            return ConsentAnswer::cancelled();
        if (withoutOffered && chosen == kWithoutButton)
            return false;
        if (chosen != (withoutOffered ? kAllowButton : kAllowOnlyButton))
            return ConsentAnswer::cancelled();
        ProgramConsentQuestion::remember(m_preferences, programs);
        return true;
    }

    Prompter &m_prompter;
    Preferences &m_preferences;
    QPointer<QObject> m_owner;
    // The yeses of this session, by working tree and programs (found or given).
    QSet<QString> m_allowed;
    std::deque<Waiting> m_waiting;
    bool m_asking = false;
};

} // namespace

std::shared_ptr<ProgramQuestion> ProgramConsentQuestion::make(Prompter &prompter, Preferences &preferences,
                                                              QObject *owner)
{
    return std::make_shared<WindowProgramQuestion>(prompter, preferences, owner);
}

QString ProgramConsentQuestion::title()
{
    return QStringLiteral("Use This Repository's Programs and Settings?");
}

QString ProgramConsentQuestion::message(const RepositoryPrograms &programs)
{
    // Says what the fingerprints cover and no more: the files a value names inside the repository
    // are compared, what an allowed program goes on to read is not. Running without them is
    // offered only when every one of them can be switched off.
    QList<RepositoryProgram> fixed;
    for (const RepositoryProgram &program : programs.programs)
        if (program.cannotSwitchOff)
            fixed.append(program);
    const QString choice = fixed.isEmpty()
        ? QStringLiteral("Without them, git works as if they were not set, and some actions may fail; Cancel does "
                         "nothing.")
        : QStringLiteral("These cannot be switched off, since git reads them from the repository's own files "
                         "whatever the app sets, or a setting of the app's could only add to them:\n\n%1\n\nSo "
                         "there is no running without them: Allow runs git with everything listed as it is set; "
                         "Cancel does nothing.")
              .arg(RepositoryProgramText::list(fixed, 20));
    return QStringLiteral("The repository at %1 came with programs git may run, or settings that may send data or "
                          "run something, for what you asked:\n\n%2\n\nAllow them only if you trust where this "
                          "repository came from. %3\n\nA yes covers exactly what is listed: each setting with "
                          "its value and the file that sets it, each hook by its content, and each file inside this "
                          "repository that a setting names by its content. When any of those changes, or a new one "
                          "appears, you are asked again. A yes cannot see what an allowed program reads or starts in "
                          "turn: if a hook runs \"sh tools/check.sh\", a changed check.sh runs without a new question, "
                          "and so does a changed script outside this repository.")
        .arg(programs.repository, RepositoryProgramText::list(programs.programs, RepositoryPrograms::kMaxAsked), choice);
}

QStringList ProgramConsentQuestion::buttons()
{
    return {QStringLiteral("Cancel"), QStringLiteral("Run Without Them"), QStringLiteral("Allow")};
}

QStringList ProgramConsentQuestion::buttons(const RepositoryPrograms &programs)
{
    if (programs.canRunWithout())
        return buttons();
    return {QStringLiteral("Cancel"), QStringLiteral("Allow")};
}

QString ProgramConsentQuestion::workTreeTitle()
{
    return QStringLiteral("Open a Folder Outside the One You Chose?");
}

QString ProgramConsentQuestion::workTreeMessage(const RepositoryPrograms &programs)
{
    return QStringLiteral("You opened %1, but the Git repository there places its working tree at another "
                          "folder:\n\n%2\n\n%3\n\nOpened, the app shows, changes and reverts files there, not in "
                          "the folder you chose. Open it only if you expect this repository to work on that folder; "
                          "Cancel leaves it closed. A yes holds until the setting changes.")
        .arg(programs.repository, programs.workTreeElsewhere, RepositoryProgramText::list(programs.programs));
}

QStringList ProgramConsentQuestion::workTreeButtons()
{
    return {QStringLiteral("Cancel"), QStringLiteral("Open")};
}

bool ProgramConsentQuestion::allowedBefore(const Preferences &preferences, const RepositoryPrograms &programs)
{
    return allowedIn(preferences.value(trustedProgramsPreference()).toMap(), programs);
}

void ProgramConsentQuestion::remember(Preferences &preferences, const RepositoryPrograms &programs)
{
    // Each action is asked about what it can use, so a yes for a commit's hooks must not undo
    // the yes for a fetch's ssh command: the working tree's yeses add up. A changed program has
    // a new fingerprint, which no earlier yes holds; the oldest go first past the cap.
    constexpr qsizetype kMaxKept = 256;
    QVariantMap kept = preferences.value(trustedProgramsPreference()).toMap();
    QStringList allowed = kept.value(programs.repository).toStringList();
    for (const QString &fingerprint : programs.fingerprints()) {
        if (!allowed.contains(fingerprint))
            allowed.append(fingerprint);
    }
    if (allowed.size() > kMaxKept)
        allowed = allowed.mid(allowed.size() - kMaxKept);
    kept.insert(programs.repository, allowed);
    preferences.setValue(trustedProgramsPreference(), kept);
}
