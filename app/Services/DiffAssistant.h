#pragma once

#include <QString>
#include <QStringList>

/// The fixed prompts of the diff and commit-message assistants and the reduction of their
/// replies. Pure functions; AnthropicClient sends the prompts.
namespace DiffAssistant {

/// The model used when the preference "claudeModel" holds no string.
QString defaultModel();
/// Reply limits of the three requests.
constexpr qint64 summaryMaxTokens = 500;
constexpr qint64 risksMaxTokens = 300;
constexpr qint64 commitMessageMaxTokens = 300;

/// The prompts, each with `diff` inserted unchanged between a fixed prefix and suffix.
QString summaryPrompt(const QString &diff);
QString risksPrompt(const QString &diff);
QString commitMessagePrompt(const QString &diff);

/// What the summary and commit message become when the reply has no content block.
QString summaryFallback();       ///< "No summary available"
QString commitMessageFallback(); ///< "Update code"

/// The risks of a reply text: each line that, trimmed, begins with "-", without the dash and
/// trimmed of spaces and tabs, in reply order. Other lines (prose, headings, numbered or "*"
/// items) are ignored; a lone dash gives an empty entry.
QStringList parseRisks(const QString &replyText);

} // namespace DiffAssistant
