/*
 * Puts the text areas of the code editor and the Markdown editor through one shared sequence of
 * checks. Each test opens a file from a fresh scratch folder, waits until it has loaded and hands
 * its text area to checkFollowsTheSettings, which writes preferences and reads the widget straight
 * afterwards, with no wait between. Editor and checks must use the same scratch preferences, since
 * a change reaches the open editor through them.
 */
#include "support/QtTestMain.h"
#include <support/ScratchFolder.h>
#include <support/ScriptedPrompter.h>

#include "Platform/Clock.h"
#include "Services/Preferences.h"
#include "Services/TokenUsageTracker.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Editor/EditorSettings.h"
#include "ViewModels/Editor/MarkdownEditorModel.h"
#include "Views/Editor/CodeEditorView.h"
#include "Views/Editor/MarkdownEditorView.h"

#include <QSignalSpy>
#include <QTest>

// Line numbers, the current line's highlight and the tab width, as Settings ▸ Appearance sets
// them, in both editors: from the start, and at once when they change while the editor is open.
class tst_EditorOptions : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ScratchFolder> m_scratch;

    // Measured in the area's current font, so the expected width moves with it: with a space 8
    // pixels wide, a count of 4 gives 32.
    static qreal spaces(const EditableSyntaxTextView *area, int count)
    {
        return area->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * count;
    }

    // A failed check returns only from this function, not from the test, so both tests call it
    // last.
    void checkFollowsTheSettings(EditableSyntaxTextView *area)
    {
        Preferences &prefs = m_scratch->prefs();
        // No preference has been written yet, so this block checks the defaults: numbers shown,
        // line highlighted, tabs four spaces wide.
        QVERIFY(area->lineNumberArea()->isVisible());
        QVERIFY(area->lineNumberAreaWidth() > 0);
        // The text starts exactly where the number area ends, so neither covers the other.
        QCOMPARE(area->viewport()->geometry().left() - area->contentsRect().left(), area->lineNumberAreaWidth());
        QVERIFY(area->isHighlightingCurrentLine());
        QCOMPARE(area->tabStopDistance(), spaces(area, 4));

        prefs.setValue(QStringLiteral("showLineNumbers"), false);
        QVERIFY(!area->lineNumberArea()->isVisible());
        QCOMPARE(area->lineNumberAreaWidth(), 0);
        QCOMPARE(area->viewport()->geometry().left(), area->contentsRect().left());
        prefs.setValue(QStringLiteral("highlightCurrentLine"), false);
        QVERIFY(!area->isHighlightingCurrentLine());
        prefs.setValue(QStringLiteral("tabWidth"), 8);
        QCOMPARE(area->tabStopDistance(), spaces(area, 8));
        // A new font keeps a tab eight of its own spaces wide.
        prefs.setValue(QStringLiteral("editorFontSize"), 20.0);
        QCOMPARE(area->tabStopDistance(), spaces(area, 8));

        prefs.setValue(QStringLiteral("showLineNumbers"), true);
        prefs.setValue(QStringLiteral("highlightCurrentLine"), true);
        QVERIFY(area->lineNumberArea()->isVisible());
        QVERIFY(area->isHighlightingCurrentLine());
    }

private Q_SLOTS:
    void init() { m_scratch = std::make_unique<ScratchFolder>(); }
    void cleanup() { m_scratch.reset(); }

    void codeEditorFollowsTheSettings()
    {
        const QString path = m_scratch->write("main.cpp", "int main()\n{\n\treturn 0;\n}\n");
        EditorDocument document;
        ScriptedPrompter prompter;
        EditorSettings settings(m_scratch->prefs());
        CodeEditorView view(document, prompter, settings);
        view.resize(600, 400);
        view.show();
        QSignalSpy loaded(&document, &EditorDocument::loaded);
        document.open(path);
        QVERIFY(loaded.wait(5000));
        checkFollowsTheSettings(view.textArea());
    }

    void markdownEditorFollowsTheSettings()
    {
        const QString path = m_scratch->write("notes.md", "# Notes\n\n\t- item\n");
        EditorDocument document;
        TokenUsageTracker tracker(m_scratch->prefs(), Clock::system());
        MarkdownEditorModel model(document, m_scratch->prefs(), tracker, [] { return std::optional<QString>(); });
        // The shared checks ask whether the number area is visible, which needs the text editor
        // itself on screen.
        model.setViewMode(MarkdownEditorModel::ViewMode::edit);
        ScriptedPrompter prompter;
        EditorSettings settings(m_scratch->prefs());
        MarkdownEditorView view(document, model, prompter, settings, {});
        view.resize(600, 400);
        view.show();
        QSignalSpy loaded(&document, &EditorDocument::loaded);
        document.open(path);
        QVERIFY(loaded.wait(5000));
        QVERIFY(view.editor()->textArea()->isVisible());
        checkFollowsTheSettings(view.editor()->textArea());
    }
};

ZW_QTEST_MAIN(tst_EditorOptions)
#include "tst_EditorOptions.moc"
