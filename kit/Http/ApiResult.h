#pragma once

#include "ApiError.h"

#include <variant>

/// The value of a successful exchange, or why it failed.
template <typename T>
class ApiResult {
public:
    ApiResult(T value) : m_state(std::move(value)) {}
    ApiResult(ApiError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    /// Only when ok().
    const T &value() const { return std::get<T>(m_state); }
    /// Only when !ok().
    const ApiError &error() const { return std::get<ApiError>(m_state); }

private:
    std::variant<T, ApiError> m_state;
};
