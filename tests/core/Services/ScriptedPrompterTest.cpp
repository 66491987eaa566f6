/*
 * Queues answers in a scripted prompter, asks questions through the Prompter interface, and checks
 * both the replies and the recorded questions. Answers are given before the questions and used up
 * in order. A question without a fitting answer, or an answer left over, raises a non-fatal
 * failure, which the second test catches and compares by its text.
 */
#include "support/ScriptedPrompter.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(ScriptedPrompter, AnswersInOrderAndRecordsEachQuestion)
{
    ScriptedPrompter prompter;
    prompter.answerAlert("Discard");
    prompter.answerText(QString("feature/x"));
    prompter.answerSaveFile(std::nullopt);
    Prompter &shared = *ScriptedPrompter::current(); // what TestServices hands the code under test

    // The scripted label comes back as its position: "Discard" is second in the list, so the reply
    // is 1.
    EXPECT_EQ(shared.alert("Discard changes?", "2 files", {"Cancel", "Discard"}, Prompter::Style::Warning), 1);
    EXPECT_EQ(shared.textInput("New branch", "Name:", "main"), QString("feature/x"));
    EXPECT_EQ(shared.chooseSaveFile("Export", "/tmp/log.txt"), std::nullopt);

    ASSERT_EQ(prompter.questions().size(), 3);
    const auto &alert = prompter.questions()[0];
    EXPECT_EQ(alert.title, "Discard changes?");
    EXPECT_EQ(alert.message, "2 files");
    EXPECT_EQ(alert.buttons, (QStringList{"Cancel", "Discard"}));
    EXPECT_EQ(alert.style, Prompter::Style::Warning);
    EXPECT_EQ(prompter.questions()[1].initialText, "main");
    EXPECT_EQ(prompter.lastQuestion().initialText, "/tmp/log.txt");
}

TEST(ScriptedPrompter, UnscriptedWrongKindAndUnusedAnswersFailTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            EXPECT_EQ(static_cast<Prompter &>(prompter).alert("Surprise", "unexpected"), -1);
        },
        "unscripted question: alert \"Surprise\"");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.answerFolder(QString("/tmp"));
            EXPECT_EQ(static_cast<Prompter &>(prompter).textInput("Name", "Name:"), std::nullopt);
        },
        "expected a folder panel");
    // Nothing is asked here, so the leftover answer is noticed when the prompter goes out of
    // scope. That has to happen inside the braces for the macro to catch it.
    EXPECT_NONFATAL_FAILURE({ ScriptedPrompter prompter; prompter.answerAlert(0); }, "was never asked for");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter prompter;
            prompter.answerAlert("Delete");
            static_cast<Prompter &>(prompter).alert("Remove?", "", {"Cancel", "Remove"});
        },
        "has no button \"Delete\"");
}
