#pragma once

#include <QString>
#include <QStringList>
#include <optional>

/// The names of spec and plan files: the one place that decides them, for the writer, the
/// file rows and the run commands alike.
///
/// A spec is "<N>-user-spec-<slug>.md" and its plan lies beside it as "<N>-claude-plan-<slug>.md".
/// Older repositories keep plans in a hidden ".plans" folder next to the specs; those are still
/// found. Pure functions; no file access.
class SpecFileNames {
public:
    /// The task name lower-cased, each blank (U+0020) turned into "-", and everything other than
    /// a-z, 0-9 and "-" dropped. May be empty.
    static QString slug(const QString &taskName);

    static QString specName(qint64 number, const QString &slug);
    static QString planName(qint64 number, const QString &slug);

    /// The number a folder entry contributes to the numbering: for a name ending in ".md"
    /// (exact case), the first non-empty piece of the rest split at "-", when it is ASCII digits
    /// (an optional leading "+") that fit a signed 64-bit number. nullopt otherwise.
    static std::optional<qint64> numberOf(const QString &entryName);

    /// One more than the largest number among `entryNames`, 1 when none has one; nullopt when
    /// the largest is the largest 64-bit number, so no next number exists.
    static std::optional<qint64> nextNumber(const QStringList &entryNames);

    /// Whether a file name is a spec's: "user-spec-…​.md", optionally after "<N>-".
    static bool isSpecName(const QString &fileName);
    /// Whether a path lies in a "specs" or "spec" folder: what the watcher refreshes at once and
    /// the editor treats as a spec.
    static bool isSpecPath(const QString &path);

    /// Where the plan of the spec at `specPath` may be, in the order to look: beside the spec,
    /// then in the ".plans" folder next to it.
    static QStringList planCandidates(const QString &specPath);
};
