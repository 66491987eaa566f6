#pragma once

#include <Services/Prompter.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

class QThread;

/// A Prompter for tests: every question is answered from a queue of scripted answers,
/// in order, and recorded. A question with no scripted answer, or one of another kind
/// than the next answer, fails the running test (ADD_FAILURE) and is answered as a
/// dismissal, so a test never blocks on a modal. Answers left unused when the
/// prompter is destroyed also fail the test: the question the test expected never came.
///
/// While it lives, it is current(): the prompter of TestServices hands it every question; the
/// previous one is current again on destruction.
class ScriptedPrompter final : public Prompter {
public:
    enum class Kind { Alert, TextInput, ChooseFolder, ChooseOpenFile, ChooseSaveFile };

    /// One question the code under test asked.
    struct Question {
        Kind kind = Kind::Alert;
        QString title;
        QString message;      ///< alert and text-input message; empty for file panels
        QStringList buttons;  ///< alert buttons, or the text input's OK label
        QString initialText;  ///< text input's initial text, or the panel's start folder / suggested path
        QString filter;       ///< file panels' name filter
        Style style = Style::Informational;
        QString placeholder;  ///< what the text input's empty field shows
        QThread *thread = nullptr; ///< the thread that asked it
    };

    ScriptedPrompter();
    /// The scripted prompter made last and still alive; nullptr when there is none.
    static ScriptedPrompter *current();
    ~ScriptedPrompter() override;
    ScriptedPrompter(const ScriptedPrompter &) = delete;
    ScriptedPrompter &operator=(const ScriptedPrompter &) = delete;

    /// The next alert chooses the button at `index` (-1: dismissed).
    void answerAlert(int index);
    /// The next alert chooses the button with this label; fails the test when it has none.
    void answerAlert(const QString &buttonLabel);
    /// The next text input returns `text` (nullopt: Cancel).
    void answerText(std::optional<QString> text);
    /// The next folder panel returns `path` (nullopt: Cancel).
    void answerFolder(std::optional<QString> path);
    /// The next open panel returns `path` (nullopt: Cancel).
    void answerOpenFile(std::optional<QString> path);
    /// The next save panel returns `path` (nullopt: Cancel).
    void answerSaveFile(std::optional<QString> path);

    /// Every question asked so far, in order.
    const QList<Question> &questions() const { return m_questions; }
    /// The most recent question; fails the test when none was asked.
    Question lastQuestion() const;
    /// Scripted answers not used yet.
    int pendingAnswers() const { return int(m_answers.size()); }
    /// Called with each question as it is asked, before it is answered: what a test looks at
    /// while a question is on screen, or does meanwhile (null: nothing).
    void whenAsked(std::function<void(const Question &)> asked) { m_whenAsked = std::move(asked); }

    int alert(const QString &title, const QString &message, const QStringList &buttons,
              Style style) override;
    std::optional<QString> textInput(const QString &title, const QString &message, const QString &initialText,
                                     const QString &okLabel, const QString &placeholder) override;
    std::optional<QString> chooseFolder(const QString &title, const QString &startFolder) override;
    std::optional<QString> chooseOpenFile(const QString &title, const QString &startFolder,
                                          const QString &filter) override;
    std::optional<QString> chooseSaveFile(const QString &title, const QString &suggestedPath,
                                          const QString &filter) override;

    static QString kindName(Kind kind);

private:
    struct Answer {
        Kind kind;
        std::variant<int, QString, std::optional<QString>> value; ///< button index, button label, or text/path
    };
    /// Records the question and takes the next answer when it fits; nullopt (after a test failure) otherwise.
    std::optional<Answer> take(const Question &question);

    QList<Answer> m_answers;
    QList<Question> m_questions;
    std::function<void(const Question &)> m_whenAsked;
    ScriptedPrompter *m_previous = nullptr;
};
