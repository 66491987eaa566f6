#include "ProgramConsentQuestion.h"

#include <Services/Preferences.h>
#include <Services/Prompter.h>

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The buttons in order; the first is the default, and it changes nothing. Without a way to run
// without them, Allow follows Cancel.
constexpr int kCancelButton = 0;
constexpr int kWithoutButton = 1;
constexpr int kAllowButton = 2;
constexpr int kAllowOnlyButton = 1;
// The question about a working tree elsewhere: Cancel, then Open.
constexpr int kOpenButton = 1;

// What one window's consent shares between the threads that ask it.
struct ConsentState {
    ConsentState(Prompter &p, Preferences &prefs, QObject *o) : prompter(p), preferences(prefs), owner(o) {}

    Prompter &prompter;
    Preferences &preferences;
    QPointer<QObject> owner; ///< looked at on the UI thread only

    std::mutex mutex;
    std::condition_variable settled;
    int asking = 0;
    // The yeses of this session, by working tree and programs (found or given).
    QSet<QString> allowed;
    // The questions on their way to the user, by working tree and programs: an action that needs
    // the same answer while one is asked takes that answer, whatever it is.
    QHash<QString, std::shared_ptr<std::optional<ConsentAnswer>>> pending;
};

// One answer crossing from the UI thread to the git work waiting for it.
struct ConsentReply {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<ConsentAnswer> answer;

    void give(ConsentAnswer given)
    {
        {
            const std::lock_guard lock(mutex);
            if (answer)
                return;
            answer = given;
        }
        ready.notify_all();
    }
    ConsentAnswer wait()
    {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return answer.has_value(); });
        return *answer;
    }
};

// Held by the question on its way to the UI thread: a question dropped unasked (the
// application is going away) answers Cancel when it is destroyed, so nothing waits forever.
struct PendingConsent {
    explicit PendingConsent(std::shared_ptr<ConsentReply> r) : reply(std::move(r)) {}
    ~PendingConsent() { reply->give(ConsentAnswer::cancelled()); }
    PendingConsent(const PendingConsent &) = delete;
    PendingConsent &operator=(const PendingConsent &) = delete;
    std::shared_ptr<ConsentReply> reply;
};

QString sessionKey(const RepositoryPrograms &programs)
{
    return programs.repository + QLatin1Char('\n') + programs.fingerprints().join(QLatin1Char(','));
}

// On the UI thread.
ConsentAnswer askNow(ConsentState &state, const RepositoryPrograms &programs)
{
    if (!state.owner)
        return ConsentAnswer::cancelled();
    if (ProgramConsentQuestion::allowedBefore(state.preferences, programs))
        return true;
    if (!programs.workTreeElsewhere.isEmpty()) {
        // Not opening it is the only other answer: there is nothing to run without.
        const int chosen =
            state.prompter.alert(ProgramConsentQuestion::workTreeTitle(), ProgramConsentQuestion::workTreeMessage(programs),
                                 ProgramConsentQuestion::workTreeButtons(), Prompter::Style::Warning);
        if (chosen != kOpenButton)
            return ConsentAnswer::cancelled();
        ProgramConsentQuestion::remember(state.preferences, programs);
        return true;
    }
    const bool withoutOffered = programs.canRunWithout();
    const int chosen = state.prompter.alert(ProgramConsentQuestion::title(), ProgramConsentQuestion::message(programs),
                                            ProgramConsentQuestion::buttons(programs), Prompter::Style::Warning);
    if (withoutOffered && chosen == kWithoutButton)
        return false;
    if (chosen != (withoutOffered ? kAllowButton : kAllowOnlyButton))
        return ConsentAnswer::cancelled();
    ProgramConsentQuestion::remember(state.preferences, programs);
    return true;
}

} // namespace

ProgramConsent ProgramConsentQuestion::make(Prompter &prompter, Preferences &preferences, QObject *owner)
{
    auto state = std::make_shared<ConsentState>(prompter, preferences, owner);
    return [state](const RepositoryPrograms &programs) -> ConsentAnswer {
        const QString key = sessionKey(programs);
        QCoreApplication *app = QCoreApplication::instance();
        const bool onUiThread = app && QThread::currentThread() == app->thread();
        std::shared_ptr<std::optional<ConsentAnswer>> mine;
        {
            std::unique_lock lock(state->mutex);
            // One question on screen at a time: an action waits for the one being asked, and
            // takes its answer when it is the same question. The UI thread never waits here, it
            // asks itself.
            for (;;) {
                if (state->allowed.contains(key))
                    return true;
                if (onUiThread)
                    break;
                if (const auto asked = state->pending.value(key)) {
                    state->settled.wait(lock, [&] { return asked->has_value(); });
                    return **asked;
                }
                if (state->asking == 0)
                    break;
                state->settled.wait(lock);
            }
            ++state->asking;
            mine = std::make_shared<std::optional<ConsentAnswer>>();
            state->pending.insert(key, mine);
        }
        ConsentAnswer answer = ConsentAnswer::cancelled();
        if (onUiThread) {
            answer = askNow(*state, programs);
        } else if (app) {
            auto reply = std::make_shared<ConsentReply>();
            auto pending = std::make_shared<PendingConsent>(reply);
            // The application object outlives every window; the question looks at its window
            // only on the UI thread.
            QMetaObject::invokeMethod(
                app, [state, programs, pending] { pending->reply->give(askNow(*state, programs)); },
                Qt::QueuedConnection);
            pending.reset();
            answer = reply->wait();
        }
        {
            const std::lock_guard lock(state->mutex);
            --state->asking;
            *mine = answer;
            if (state->pending.value(key) == mine)
                state->pending.remove(key);
            // Only a yes outlives the question: "Run Without Them" holds for the actions that
            // waited for this answer, and the next action asks again; so does a cancel.
            if (answer.allows())
                state->allowed.insert(key);
        }
        state->settled.notify_all();
        return answer;
    };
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
    const QVariantMap kept = preferences.value(trustedProgramsPreference()).toMap();
    const auto found = kept.constFind(programs.repository);
    if (found == kept.constEnd())
        return false;
    const QStringList allowed = found->toStringList();
    const QSet<QString> allowedSet(allowed.cbegin(), allowed.cend());
    const QStringList wanted = programs.fingerprints();
    return std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString &one) { return allowedSet.contains(one); });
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
