#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Background {

/// What an object that work on the pool uses hands to that work, so that the object never goes
/// while the work still runs on it: the work keeps a Hold (captured with the pointer it uses),
/// and the object's Holders wait, when it is destroyed, until every Hold it gave is let go. Work
/// queued but not started holds too, so it never starts on a destroyed object. The wait happens
/// only when the object goes before its work ended: the program's own exit lets the pool finish
/// first (finish()), or leaves without destroying anything. Main thread only, like its owner;
/// a Hold may be copied and let go on any thread.
class Holders {
public:
    using Hold = std::shared_ptr<const void>;

    Holders() : Holders(nullptr) {}
    /// `onWait` (for tests) is called on the destroying thread when it has to wait for a Hold.
    explicit Holders(std::function<void()> onWait)
        : m_state(std::make_shared<State>())
        , m_onWait(std::move(onWait))
        , m_token(new int(0), [state = m_state](const int *token) {
            delete token;
            const std::lock_guard lock(state->mutex);
            state->released = true;
            state->changed.notify_all();
        })
    {
    }
    /// Waits for every Hold given out to be let go.
    ~Holders()
    {
        m_token.reset();
        std::unique_lock lock(m_state->mutex);
        if (!m_state->released && m_onWait)
            m_onWait();
        m_state->changed.wait(lock, [this] { return m_state->released; });
    }
    /// Holds belong to the object that gave them, not to its value: an object made by moving
    /// starts with none, and the one moved from still waits for its own.
    Holders(Holders &&) noexcept : Holders() {}
    Holders(const Holders &) = delete;
    Holders &operator=(const Holders &) = delete;
    Holders &operator=(Holders &&) = delete;

    /// A Hold for one piece of work: the owner waits for it before it goes.
    Hold hold() const { return m_token; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
    std::function<void()> m_onWait;
    std::shared_ptr<const int> m_token;
};

/// A pointer to `T` for work on the pool, with a Hold of `T`'s Holders: `T` waits for the work
/// before it goes. Used as the pointer itself (`->`).
template <typename T>
class Held {
public:
    Held(T &object, Holders::Hold hold) : m_object(&object), m_hold(std::move(hold)) {}
    T *operator->() const { return m_object; }
    T &operator*() const { return *m_object; }

private:
    T *m_object;
    Holders::Hold m_hold;
};

} // namespace Background
