#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

/// Every modal question the application asks the user: alerts, confirmations,
/// text prompts and file panels. The application installs a widget implementation;
/// tests install a scripted one, so no test ever blocks on a modal.
class Prompter {
public:
    enum class Style { Informational, Warning, Critical };

    virtual ~Prompter() = default;

    /// Shows `message` with `buttons` (first is the default); returns the index of
    /// the chosen button, or -1 when dismissed.
    virtual int alert(const QString &title, const QString &message,
                      const QStringList &buttons = {QStringLiteral("OK")},
                      Style style = Style::Informational) = 0;

    /// Asks for one line of text; nullopt on Cancel. An empty field shows `placeholder`, an
    /// example of the text asked for ("branch-name"); it is never the answer.
    virtual std::optional<QString> textInput(const QString &title, const QString &message,
                                             const QString &initialText = {},
                                             const QString &okLabel = QStringLiteral("OK"),
                                             const QString &placeholder = {}) = 0;

    /// Asks for an existing folder; nullopt on Cancel.
    virtual std::optional<QString> chooseFolder(const QString &title, const QString &startFolder = {}) = 0;

    /// Asks for a file to open; nullopt on Cancel. `filter` is a Qt name filter.
    virtual std::optional<QString> chooseOpenFile(const QString &title, const QString &startFolder = {},
                                                  const QString &filter = {}) = 0;

    /// Asks where to save; nullopt on Cancel.
    virtual std::optional<QString> chooseSaveFile(const QString &title, const QString &suggestedPath,
                                                  const QString &filter = {}) = 0;

    /// Asks for one line of text together with one of `choices` (starting on `initialChoice`);
    /// returns the text and the chosen index, nullopt on Cancel. Without a chooser of its own
    /// a prompter asks for the text only and keeps `initialChoice`. `placeholder` as for textInput().
    virtual std::optional<std::pair<QString, int>> textInputWithChoice(const QString &title, const QString &message,
                                                                       const QStringList &choices, int initialChoice,
                                                                       const QString &okLabel = QStringLiteral("OK"),
                                                                       const QString &placeholder = {});
};
