/*
 * Settles consent before an action's git work and hands the answer on inside a copy of the
 * repository. A lookup run through Background ends in a refusal, an empty grant or a question, and
 * each outcome reaches `then` as that copy's program consent.
 */
#include "ProgramPlan.h"

#include "Git/Repository.h"
#include "Platform/Background.h"

#include <QPointer>

#include <memory>

void ProgramPlan::start(QObject *context, const Repository &repository, const QList<GitAction> &kinds,
                        std::function<void(Repository)> then)
{
    const std::shared_ptr<ProgramQuestion> question = repository.programQuestion();
    // Here `then` runs before start() returns, so the caller must be ready for its work to begin
    // inside this call.
    if (!question) {
        then(repository);
        return;
    }
    // Only configuration reads run here: the action's own git waits for the answer.
    Background::run(
        context, [gathering = repository, kinds] { return gathering.programsFor(kinds); },
        [guard = QPointer<QObject>(context), question, repository,
         then = std::move(then)](const GitOutcome<RepositoryPrograms> &found) {
            Repository granted = repository;
            if (!found) {
                // What the runs would be refused for anyway, said before any of them starts.
                granted.setProgramConsent(ProgramGrant::refusing(found.text()));
                then(std::move(granted));
                return;
            }
            if (found.value().isEmpty()) {
                // With nothing to show, the yes covers an empty list and the user is not
                // interrupted.
                granted.setProgramConsent(ProgramGrant::of(found.value(), true));
                then(std::move(granted));
                return;
            }
            // Captured by value, since the answer may come after this callback has returned;
            // `guard` then tells whether `context` still exists.
            question->ask(found.value(), [guard, granted, shown = found.value(), then](ConsentAnswer answer) mutable {
                if (!guard)
                    return;
                granted.setProgramConsent(ProgramGrant::of(shown, answer));
                then(std::move(granted));
            });
        });
}
