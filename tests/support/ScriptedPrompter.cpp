/*
 * Answers prompts from a queue and turns a mismatch into a test failure instead of waiting for a
 * user. Each prompt override builds a Question and hands it to take(), which records it, runs the
 * whenAsked callback and removes the front answer; the override then unpacks that answer's
 * variant. Live prompters are chained through g_installed and m_previous, so they must be
 * destroyed in the reverse order of their construction.
 */
#include "ScriptedPrompter.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {
// The current one, so a scripted prompter can put the previous back.
ScriptedPrompter *g_installed = nullptr;

// An alert titled Delete with the message Sure? and two buttons reads: alert "Delete": "Sure?"
// [Cancel, OK].
std::string describe(const ScriptedPrompter::Question &q)
{
    return (ScriptedPrompter::kindName(q.kind) + QStringLiteral(" \"") + q.title + QStringLiteral("\": \"")
            + q.message + QStringLiteral("\" [") + q.buttons.join(QStringLiteral(", ")) + QStringLiteral("]"))
        .toStdString();
}
} // namespace

ScriptedPrompter::ScriptedPrompter()
    : m_previous(g_installed)
{
    g_installed = this;
}

ScriptedPrompter *ScriptedPrompter::current() { return g_installed; }

ScriptedPrompter::~ScriptedPrompter()
{
    // Puts back what was current at construction, nullptr for the outermost prompter. If A is made
    // and then B, destroying B makes A current again.
    g_installed = m_previous;
    for (const Answer &a : m_answers)
        ADD_FAILURE() << "scripted answer for a " << kindName(a.kind).toStdString() << " was never asked for";
}

void ScriptedPrompter::answerAlert(int index) { m_answers.append({Kind::Alert, index}); }
// The label cannot be checked yet, because the buttons are known only once alert() is called.
void ScriptedPrompter::answerAlert(const QString &buttonLabel) { m_answers.append({Kind::Alert, buttonLabel}); }
void ScriptedPrompter::answerText(std::optional<QString> text) { m_answers.append({Kind::TextInput, std::move(text)}); }
void ScriptedPrompter::answerFolder(std::optional<QString> path) { m_answers.append({Kind::ChooseFolder, std::move(path)}); }
void ScriptedPrompter::answerOpenFile(std::optional<QString> path) { m_answers.append({Kind::ChooseOpenFile, std::move(path)}); }
void ScriptedPrompter::answerSaveFile(std::optional<QString> path) { m_answers.append({Kind::ChooseSaveFile, std::move(path)}); }

ScriptedPrompter::Question ScriptedPrompter::lastQuestion() const
{
    if (m_questions.isEmpty()) {
        // ADD_FAILURE does not stop the test, so the caller carries on with a default Question
        // whose texts are empty.
        ADD_FAILURE() << "no question was asked";
        return {};
    }
    return m_questions.last();
}

QString ScriptedPrompter::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Alert: return QStringLiteral("alert");
    case Kind::TextInput: return QStringLiteral("text input");
    case Kind::ChooseFolder: return QStringLiteral("folder panel");
    case Kind::ChooseOpenFile: return QStringLiteral("open panel");
    case Kind::ChooseSaveFile: return QStringLiteral("save panel");
    }
    return {};
}

std::optional<ScriptedPrompter::Answer> ScriptedPrompter::take(const Question &asked)
{
    Question question = asked;
    // The overrides leave this field unset; it is filled here because take() runs on the thread
    // that asked.
    question.thread = QThread::currentThread();
    // Recorded before the callback runs, so lastQuestion() already returns this question inside
    // it. The queue is examined only afterwards, so the callback can still script the answer to
    // the very question it is shown.
    m_questions.append(question);
    if (m_whenAsked)
        m_whenAsked(question);
    if (m_answers.isEmpty()) {
        ADD_FAILURE() << "unscripted question: " << describe(question);
        return std::nullopt;
    }
    // The callers rely on this check when they use std::get: an Alert answer holds an int or a
    // QString, and the other kinds hold an optional QString.
    if (m_answers.first().kind != question.kind) {
        // The misplaced answer is used up, so one fault gives one failure.
        const Answer misplaced = m_answers.takeFirst();
        ADD_FAILURE() << "expected a " << kindName(misplaced.kind).toStdString()
                      << " but was asked: " << describe(question);
        return std::nullopt;
    }
    return m_answers.takeFirst();
}

int ScriptedPrompter::alert(const QString &title, const QString &message, const QStringList &buttons, Style style)
{
    const auto answer = take({Kind::Alert, title, message, buttons, {}, {}, style});
    if (!answer)
        return -1;
    if (const auto *label = std::get_if<QString>(&answer->value)) {
        // With the buttons Cancel and Delete, the label "Delete" gives 1. An unknown label gives
        // -1, the same value as a dismissal, besides failing the test.
        const int index = int(buttons.indexOf(*label));
        if (index < 0)
            ADD_FAILURE() << "alert has no button \"" << label->toStdString() << "\": "
                          << describe(m_questions.last());
        return index;
    }
    const int index = std::get<int>(answer->value);
    // With two buttons, 0 and 1 fit and 2 fails the test; -1 passes as a dismissal.
    if (index >= buttons.size())
        ADD_FAILURE() << "alert has no button " << index << ": " << describe(m_questions.last());
    return index;
}

std::optional<QString> ScriptedPrompter::textInput(const QString &title, const QString &message,
                                                   const QString &initialText, const QString &okLabel,
                                                   const QString &placeholder)
{
    const auto answer =
        take({Kind::TextInput, title, message, {okLabel}, initialText, {}, Style::Informational, placeholder});
    // Two cases end as nullopt: take() found no fitting answer and has already failed the test, or
    // the script holds nullopt for Cancel. An empty string remains a real answer.
    return answer ? std::get<std::optional<QString>>(answer->value) : std::nullopt;
}

std::optional<QString> ScriptedPrompter::chooseFolder(const QString &title, const QString &startFolder)
{
    const auto answer = take({Kind::ChooseFolder, title, {}, {}, startFolder, {}, Style::Informational});
    return answer ? std::get<std::optional<QString>>(answer->value) : std::nullopt;
}

std::optional<QString> ScriptedPrompter::chooseOpenFile(const QString &title, const QString &startFolder,
                                                        const QString &filter)
{
    const auto answer = take({Kind::ChooseOpenFile, title, {}, {}, startFolder, filter, Style::Informational});
    return answer ? std::get<std::optional<QString>>(answer->value) : std::nullopt;
}

std::optional<QString> ScriptedPrompter::chooseSaveFile(const QString &title, const QString &suggestedPath,
                                                        const QString &filter)
{
    const auto answer = take({Kind::ChooseSaveFile, title, {}, {}, suggestedPath, filter, Style::Informational});
    return answer ? std::get<std::optional<QString>>(answer->value) : std::nullopt;
}
