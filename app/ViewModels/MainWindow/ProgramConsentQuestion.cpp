#include "ProgramConsentQuestion.h"

#include <Services/Preferences.h>
#include <Services/Prompter.h>

#include <QCoreApplication>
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

// The buttons in order; the first is the default, and it changes nothing.
constexpr int kCancelButton = 0;
constexpr int kWithoutButton = 1;
constexpr int kAllowButton = 2;

// What one window's consent shares between the threads that ask it.
struct ConsentState {
    ConsentState(Prompter &p, Preferences &prefs, QObject *o) : prompter(p), preferences(prefs), owner(o) {}

    Prompter &prompter;
    Preferences &preferences;
    QPointer<QObject> owner; ///< looked at on the UI thread only

    std::mutex mutex;
    std::condition_variable settled;
    int asking = 0;
    // Answers of this session, by working tree and programs: a yes found or given, a no given.
    QSet<QString> allowed;
    QSet<QString> declined;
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
    const int chosen = state.prompter.alert(ProgramConsentQuestion::title(), ProgramConsentQuestion::message(programs),
                                            ProgramConsentQuestion::buttons(), Prompter::Style::Warning);
    if (chosen == kWithoutButton)
        return false;
    if (chosen != kAllowButton)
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
        {
            std::unique_lock lock(state->mutex);
            // A second action waits for the answer the first one is getting; the UI thread
            // never waits here, it asks itself.
            while (!state->allowed.contains(key) && !state->declined.contains(key) && state->asking > 0
                   && !onUiThread)
                state->settled.wait(lock);
            if (state->allowed.contains(key))
                return true;
            if (state->declined.contains(key))
                return false;
            ++state->asking;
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
            // A cancel holds for nothing: the next action asks again.
            if (!answer.cancels())
                (answer.allows() ? state->allowed : state->declined).insert(key);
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
    return QStringLiteral("The repository at %1 came with programs git may run, or settings that may send data or "
                          "run something, for what you asked:\n\n%2\n\nAllow them only if you trust where this "
                          "repository came from. Without them, git works as if they were not set, and some actions "
                          "may fail; Cancel does nothing. A yes holds for these programs and settings until any of "
                          "them changes.")
        .arg(programs.repository, RepositoryProgramText::list(programs.programs, 20));
}

QStringList ProgramConsentQuestion::buttons()
{
    return {QStringLiteral("Cancel"), QStringLiteral("Run Without Them"), QStringLiteral("Allow")};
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
