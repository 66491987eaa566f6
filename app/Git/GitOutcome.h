#pragma once

#include "RepositoryError.h"

#include <QString>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

struct RepositoryPrograms;

/// Why a git operation failed, in the two forms it is needed: the sentence the user is shown
/// and git's own detail for the log (the command, the folder and what git wrote), and of
/// which kind the failure is.
struct GitFailure {
    QString text;
    QString detail;
    RepositoryError kind = RepositoryError::gitError;
    /// The action ran without repository settings the user did not allow for it, and the text
    /// says they may explain the failure: the same action again asks about them again.
    bool mayAskAgain = false;
    /// The commit was made (HEAD holds it); what failed came after it (a hook that ran after
    /// the commit was stopped, or the next step of a rebase stopped on a conflict).
    bool madeCommit = false;
    /// The user cancelled the question the action asked first: nothing ran and nothing failed,
    /// so there is nothing to report (a choice is not a failure).
    bool declined = false;
    /// git was stopped before it finished (a Cancel reached it): a failure of its own, which a
    /// Cancel pressed too late did not cause, leaves this unset.
    bool stopped = false;
    /// git did not finish within its deadline and was ended: asking again would wait as long.
    bool timedOut = false;
    /// What the user is to be asked before the operation can succeed (a working tree elsewhere,
    /// RepositoryError::workTreeElsewhere); null otherwise.
    std::shared_ptr<const RepositoryPrograms> question;
};

/// What one git operation came to: its value on success, or the failure. Every operation of
/// the Git layer answers with this; nothing there throws. `GitOutcome<>` carries no value.
template <typename T = void>
class [[nodiscard]] GitOutcome {
public:
    GitOutcome(T value) : m_value(std::move(value)) {}
    /// From anything that converts to the value (a diff text for a FileDiff, say).
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U, T>
                                                      && !std::is_same_v<std::decay_t<U>, T>
                                                      && !std::is_same_v<std::decay_t<U>, GitFailure>
                                                      && !std::is_same_v<std::decay_t<U>, GitOutcome>>>
    GitOutcome(U &&value) : m_value(T(std::forward<U>(value)))
    {
    }
    GitOutcome(GitFailure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    /// The value; only valid when ok().
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    T valueOr(T fallback) const { return ok() ? *m_value : std::move(fallback); }

    /// What the user is shown; "" on success.
    QString text() const { return m_failure.text; }
    /// Git's detail for the log; the text when there is nothing more to say.
    QString detail() const { return m_failure.detail.isEmpty() ? m_failure.text : m_failure.detail; }
    const GitFailure &failure() const { return m_failure; }

    /// The same failure carried as an outcome of another type (only valid when !ok()).
    template <typename U = void>
    GitOutcome<U> failed() const
    {
        return GitOutcome<U>(m_failure);
    }

private:
    std::optional<T> m_value;
    GitFailure m_failure;
};

template <>
class [[nodiscard]] GitOutcome<void> {
public:
    GitOutcome() = default;
    GitOutcome(GitFailure failure) : m_ok(false), m_failure(std::move(failure)) {}
    static GitOutcome success() { return {}; }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }

    QString text() const { return m_failure.text; }
    QString detail() const { return m_failure.detail.isEmpty() ? m_failure.text : m_failure.detail; }
    const GitFailure &failure() const { return m_failure; }

    template <typename U = void>
    GitOutcome<U> failed() const
    {
        return GitOutcome<U>(m_failure);
    }

private:
    bool m_ok = true;
    GitFailure m_failure;
};
