/*
 * Supplies the fallback for prompters without a chooser, built on the subclass's own textInput().
 */
#include "Prompter.h"

std::optional<std::pair<QString, int>> Prompter::textInputWithChoice(const QString &title, const QString &message,
                                                                   const QStringList &choices, int initialChoice,
                                                                   const QString &okLabel, const QString &placeholder)
{
    Q_UNUSED(choices);
    const std::optional<QString> text = textInput(title, message, {}, okLabel, placeholder);
    // Tests the optional, not the string, so an empty text still counts as an answer.
    if (!text)
        return std::nullopt;
    return std::make_pair(*text, initialChoice);
}

