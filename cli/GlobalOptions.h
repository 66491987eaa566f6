#pragma once

#include <QString>
#include <optional>

/// How the tool renders conversation output (see OutputHandler).
enum class OutputFormat { terminal, json, app };

/// The focus of a `review` request.
enum class ReviewType { general, security, performance, style };

/// The options every command carries; handed by value to the client and the workers.
struct GlobalOptions {
    bool dangerouslySkipPermissions = false;
    std::optional<QString> apiKey;  ///< given (possibly empty) or absent
    QString model = QStringLiteral("claude-3-opus-20240229");
    bool verbose = false;
    OutputFormat outputFormat = OutputFormat::terminal;
};

/// The tool's version, as `--version` prints it and the welcome banners show it.
inline constexpr const char *zeltoVersion = "1.0.0";

/// The warning every worker shows per request when permission checks are skipped.
inline QString skipPermissionsWarning()
{
    return QStringLiteral("\u26A0\uFE0F  Running with --dangerously-skip-permissions flag");
}
