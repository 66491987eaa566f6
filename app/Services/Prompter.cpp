#include "Prompter.h"

namespace {

// Before the application installs its prompter (or in a headless tool) every
// question is answered as if the user dismissed it, never with a silent "yes".
class DismissingPrompter final : public Prompter {
public:
    int alert(const QString &, const QString &, const QStringList &, Style) override { return -1; }
    std::optional<QString> textInput(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> chooseFolder(const QString &, const QString &) override { return {}; }
    std::optional<QString> chooseOpenFile(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, const QString &) override { return {}; }
};

Prompter *g_prompter = nullptr;

} // namespace

std::optional<std::pair<QString, int>> Prompter::textInputWithChoice(const QString &title, const QString &message,
                                                                   const QStringList &choices, int initialChoice,
                                                                   const QString &okLabel)
{
    Q_UNUSED(choices);
    const std::optional<QString> text = textInput(title, message, {}, okLabel);
    if (!text)
        return std::nullopt;
    return std::make_pair(*text, initialChoice);
}

Prompter &Prompter::shared()
{
    static DismissingPrompter dismissing;
    return g_prompter ? *g_prompter : dismissing;
}

void Prompter::setShared(Prompter *prompter) { g_prompter = prompter; }
