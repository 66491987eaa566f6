/*
 * Checks the command line that the editor model sends to the terminal when a spec is executed. A
 * real spec file in a scratch folder is opened, preferences are changed between runs, and the
 * signal's argument is compared with the full expected line. The cases share one model and one
 * folder, so their order matters.
 */
#include "ViewModels/Editor/MarkdownEditorModel.h"

#include "support/ScratchFolder.h"

#include "Platform/Clock.h"
#include "Services/Preferences.h"
#include "Services/TokenUsageTracker.h"
#include "ViewModels/Editor/EditorDocument.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Adds the quotes only; the path itself goes in unchanged.
QString quoted(const QString &path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

} // namespace

// "Execute Spec" is the terminal run for the provider chosen at the moment of the click: the
// line names the plan once it exists, and nothing here opens the execution sheet.
TEST(MarkdownEditorModelTest, ExecuteSpecAsksTheTerminalToRunTheSelectedProvidersLine)
{
    ScratchFolder scratch;
    QDir().mkpath(scratch.filePath("specs"));
    const QString spec = scratch.write("specs/3-user-spec-login.md", "# Login\n");
    // Only the path is fixed here. The file appears later, in the first case that needs a plan,
    // and its name is the spec's with "user-spec" replaced by "claude-plan".
    const QString plan = scratch.filePath("specs/3-claude-plan-login.md");
    const QString tool = QStringLiteral("/opt/zw/zelto");
    EditorDocument document;
    TokenUsageTracker tracker(scratch.prefs(), Clock::system());
    // The tool's location is passed in as a function, so the expected lines don't depend on what
    // is installed.
    MarkdownEditorModel model(document, scratch.prefs(), tracker, [tool] { return std::optional<QString>(tool); });
    // Opened after the model is built, so the model must follow the document to recognise a spec.
    document.open(spec);
    ASSERT_TRUE(model.isSpec());
    QSignalSpy requested(&model, &MarkdownEditorModel::runInTerminalRequested);

    // Cases without a plan must come first: once written, the plan stays in the folder for the
    // rest of the loop.
    const struct {
        const char *provider;
        bool planWritten;
        bool smallContext;
        QString expected;
    } cases[] = {
        {"claude-code", false, false, "claude-code " + quoted("Execute the instructions in " + spec)},
        // With no model chosen, the run asks for the one the Claude AI tab shows by default.
        {"anthropic-api", false, false,
         quoted(tool) + " execute --provider anthropic --model claude-3-haiku-20240307 " + quoted(spec)},
        {"anthropic-api", true, false,
         quoted(tool) + " execute --provider anthropic --model claude-3-haiku-20240307 " + quoted(plan)},
        {"claude-code", true, true, "claude-code --super-small " + quoted("Execute the instructions in " + plan)},
        {"zelto-cli", true, true,
         quoted(tool) + " execute --model claude-3-haiku-20240307 " + quoted(plan) + " --optimize-context"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.provider) + (c.planWritten ? " with plan" : "") + (c.smallContext ? " small" : ""));
        // Set after the model exists, so a provider remembered at construction would fail from the
        // second provider on.
        scratch.prefs().setValue(QStringLiteral("selectedGPTProvider"), QString::fromLatin1(c.provider));
        scratch.prefs().setValue(QStringLiteral("useVurorOdodo"), c.smallContext);
        if (c.planWritten && !QFile::exists(plan))
            scratch.write("specs/3-claude-plan-login.md", "# Plan\n");
        // Drops the previous case's signal, so the count below is for this click alone.
        requested.clear();
        model.executeSpec();
        ASSERT_EQ(requested.count(), 1);
        EXPECT_EQ(requested.first().first().toString(), c.expected);
    }
}
