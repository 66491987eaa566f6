#pragma once

#include <utility>
#include <variant>

/// A value or the error that prevented it. `Expected<Done, E>` is the form for
/// operations that return nothing but can fail.
template <typename T, typename E>
class Expected {
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    /// The value; only valid when ok().
    const T &value() const { return std::get<0>(m_state); }
    T &value() { return std::get<0>(m_state); }
    /// The error; only valid when !ok().
    const E &error() const { return std::get<1>(m_state); }

    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, E> m_state;
};

/// The value of an operation that succeeded without a result.
struct Done {
    bool operator==(const Done &) const = default;
};
