// The Markdown editor's user notifications: "Command Copied" and, only for a written file,
// "PDF Exported".
#include "support/QtTestMain.h"
#include <support/ScratchFolder.h>
#include <support/ScriptedPrompter.h>

#include "Platform/Clock.h"
#include "Services/TokenUsageTracker.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Editor/EditorSettings.h"
#include "ViewModels/Editor/MarkdownEditorModel.h"
#include "Views/Editor/MarkdownEditorView.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// The view reports through its notify action, which the test replaces with a list, so titles and
// bodies are compared in the order they came.
class EditorNotificationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyAndExportTellTheUserAndAFailedExportDoesNot()
    {
        ScratchFolder scratch;
        QDir().mkpath(scratch.filePath("specs"));
        const QString spec = scratch.write("specs/1-user-spec-x.md", "# Title\n");
        EditorDocument document;
        TokenUsageTracker tracker(scratch.prefs(), Clock::system());
        MarkdownEditorModel model(document, scratch.prefs(), tracker, [] { return std::optional<QString>(); });
        ScriptedPrompter prompter;
        QList<QPair<QString, QString>> notes;
        MarkdownEditorView::Actions actions;
        // The lambda keeps a reference to notes, so notes is declared before the view and outlives
        // it.
        actions.notify = [&notes](const QString &title, const QString &body) { notes.append({title, body}); };
        EditorSettings settings(scratch.prefs());
        MarkdownEditorView view(document, model, prompter, settings, actions);
        view.show();
        QSignalSpy loaded(&document, &EditorDocument::loaded);
        document.open(spec);
        QVERIFY(loaded.wait(5000));

        QToolButton *copy = nullptr;
        for (QToolButton *button : view.findChildren<QToolButton *>())
            if (button->toolTip() == QStringLiteral("Copy Command"))
                copy = button;
        // The button is known only by its tooltip; with no match the pointer stays null and the
        // test ends here instead of clicking it.
        QVERIFY(copy);
        copy->click();
        QCOMPARE(notes, (QList<QPair<QString, QString>>{{"Command Copied", "Command copied to clipboard"}}));

        // The folder does not exist, so the export must fail. Two questions follow, the save
        // dialog and the error alert, and both answers are queued before the click.
        prompter.answerSaveFile(scratch.filePath("no-such-folder/x.pdf"));
        prompter.answerAlert(0);
        view.exportButton()->click();
        QTRY_COMPARE(prompter.questions().size(), 2);
        // Still one note, the earlier copy: the failure was told by the alert alone.
        QCOMPARE(notes.size(), 1);

        // The characters & and < > must reach the notification unchanged, neither escaped nor
        // taken for markup.
        prompter.answerSaveFile(scratch.filePath("R&D <draft>.pdf"));
        view.exportButton()->click();
        QTRY_COMPARE(notes.size(), 2);
        QCOMPARE(notes.last(), qMakePair(QStringLiteral("PDF Exported"),
                                         QStringLiteral("Successfully exported to R&D <draft>.pdf")));
    }
};

ZW_QTEST_MAIN(EditorNotificationsTest)
#include "tst_EditorNotifications.moc"
