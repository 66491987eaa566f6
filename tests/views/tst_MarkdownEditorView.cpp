/*
 * Drives the Markdown editor through its buttons, with scripted answers in place of dialogs and a
 * scratch folder for files and preferences. A test of the whole view builds it over a document, a
 * model and settings, opens a file and waits for the document's loaded signal before it checks the
 * page. Results are then read from recorded callbacks, the prompter's list of questions, the
 * status label or the files written. Two tests use the preview widget alone, to check its colours
 * and how it treats raw HTML.
 */
#include "support/QtTestMain.h"
#include <support/AnnouncementLog.h>
#include <support/FakeHttpServer.h>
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
#include "Views/Editor/MarkdownPreviewView.h"
#include "Views/Common/SegmentedControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

class tst_MarkdownEditorView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function, so the several tests that write notes.md do not meet each
    // other's files.
    void init() { m_scratch = std::make_unique<ScratchFolder>(); }
    // Runs after a failed check too. The views are locals of the test functions, so they are gone
    // before the folder is.
    void cleanup() { m_scratch.reset(); }

    void opensInThePreviewAndShowsRunControlsOnlyForSpecs()
    {
        QDir().mkpath(m_scratch->filePath("specs"));
        const QString spec = m_scratch->write("specs/1-user-spec-x.md", "# Title\n- [ ] **todo** [site](https://x.org)\n");
        // A near miss: the name begins with "Specs" but the file lies outside the specs folder, so
        // it must not get the run controls.
        const QString notes = m_scratch->write("Specs-notes.md", "plain\n");
        EditorDocument document;
        TokenUsageTracker tracker(m_scratch->prefs(), Clock::system());
        MarkdownEditorModel model(document, m_scratch->prefs(), tracker, [] { return std::optional<QString>(); });
        ScriptedPrompter prompter;
        QStringList ran;
        QStringList sheets;
        MarkdownEditorView::Actions actions;
        // The two actions only record their argument. Nothing is started, and the test can tell
        // which of them a button called.
        actions.runInTerminal = [&ran](const QString &line) { ran << line; };
        actions.openExecutionSheet = [&sheets](const QString &path) { sheets << path; };
        EditorSettings settings(m_scratch->prefs());
        // Declared after the objects it is built on, so it is destroyed before them.
        MarkdownEditorView view(document, model, prompter, settings, actions);
        QList<QUrl> opened;
        // Links land in a list instead of being opened on the desktop.
        view.preview()->setLinkOpener([&opened](const QUrl &url) { opened.append(url); });
        view.show();

        // wait() counts only signals that arrive after it starts, so this relies on open()
        // reporting from the event loop and not within the call itself.
        QSignalSpy loaded(&document, &EditorDocument::loaded);
        document.open(spec);
        QVERIFY(loaded.wait(5000));
        QVERIFY(view.preview()->isVisible());
        QVERIFY(!view.editor()->textArea()->isVisible());
        QVERIFY(view.preview()->toPlainText().contains(QStringLiteral("Title")));
        // The page and the chooser beside it are named to a screen reader.
        QCOMPARE(QAccessible::queryAccessibleInterface(view.preview())->text(QAccessible::Name),
                 QStringLiteral("Markdown Preview"));
        auto *chooser = view.findChild<SegmentedControl *>();
        QVERIFY(chooser);
        QCOMPARE(QAccessible::queryAccessibleInterface(chooser)->text(QAccessible::Name),
                 QStringLiteral("Edit or Preview"));
        QVERIFY(view.executeButton()->isVisible());
        // No usage recorded today: no badge, never a made-up figure.
        QVERIFY(model.badgeTokens().isEmpty());

        // "Execute Spec" runs the spec in the terminal with the toolbar's provider, never the sheet.
        QCOMPARE(view.executeButton()->text(), QString("Execute Spec"));
        view.executeButton()->click();
        // The whole list is compared, so one click must give exactly one line, with the spec's
        // path inside the quoted instruction.
        QCOMPARE(ran, QStringList{"claude-code 'Execute the instructions in " + spec + "'"});
        QVERIFY(sheets.isEmpty());
        // The preference changes while the view is open, so the next click has to read it again.
        // The model supplies the expected line, and the comparison with the first line shows that
        // the provider really changed it.
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        view.executeButton()->click();
        QCOMPARE(ran.size(), 2);
        QCOMPARE(ran.last(), model.runLine());
        QVERIFY(ran.last() != ran.first());
        // The execution sheet has a control of its own, named after it.
        QCOMPARE(view.executionSheetButton()->text(), QString("Execute with Anthropic"));
        QVERIFY(view.executionSheetButton()->isVisible());
        view.executionSheetButton()->click();
        QCOMPARE(sheets, QStringList{spec});
        // Still two: the sheet's button did not run anything in the terminal as well.
        QCOMPARE(ran.size(), 2);

        // Only web and mail links leave the preview.
        Q_EMIT view.preview()->anchorClicked(QUrl(QStringLiteral("https://x.org")));
        // The signal is emitted by hand, as a click on such a link would do. The file URL and the
        // relative path must both be dropped, which leaves one entry in the list.
        Q_EMIT view.preview()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        Q_EMIT view.preview()->anchorClicked(QUrl(QStringLiteral("other.md")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://x.org"))});

        // Segment 0 is the editing side; choosing it must swap the two panes, not show both.
        view.findChild<SegmentedControl *>()->segment(0)->click();
        QVERIFY(view.editor()->textArea()->isVisible());
        QVERIFY(!view.preview()->isVisible());

        // The same view goes from a spec to an ordinary file, so the button shown earlier has to
        // be hidden again.
        document.open(notes);
        QVERIFY(loaded.wait(5000));
        QVERIFY(!view.executeButton()->isVisible());
    }

    // A save is said once, as in the code editor the view holds.
    void aSaveIsAnnouncedOnce()
    {
        OpenEditor editor(*m_scratch, m_scratch->write("notes.md", "plain\n"));
        QVERIFY(editor.loaded);
        editor.view.show();
        editor.document.edit(QStringLiteral("plain, edited\n"));
        // Created after the load and the edit, so that the save is what it hears.
        AnnouncementLog announced;
        editor.view.save();
        QCOMPARE(announced.said(), QStringList{QStringLiteral("Saved notes.md")});
    }

    void aFailedPdfExportIsReportedNeverAsExported()
    {
        OpenEditor editor(*m_scratch, m_scratch->write("notes.md", "# Notes\n"));
        QVERIFY(editor.loaded);
        ScriptedPrompter &prompter = editor.prompter;
        MarkdownEditorView &view = editor.view;

        // The folder does not exist, so the write fails without any change of permissions. Answers
        // are queued before the click because the questions come while it is handled.
        prompter.answerSaveFile(m_scratch->filePath("no-such-folder/notes.pdf"));
        prompter.answerAlert(0);
        view.exportButton()->click();
        // The file chooser is asked for within the click and can be checked at once. The failure
        // is reported later, hence the QTRY below.
        QCOMPARE(prompter.questions().first().kind, ScriptedPrompter::Kind::ChooseSaveFile);
        QVERIFY(prompter.questions().first().initialText.endsWith(QStringLiteral("notes.pdf")));
        QTRY_COMPARE(prompter.questions().size(), 2);
        QCOMPARE(prompter.questions().at(1).title, QStringLiteral("Export Failed"));
        QVERIFY(!view.statusLabel()->text().contains(QStringLiteral("Exported")));

        // The same view exports again to a path that can be written, which shows that a failure
        // leaves the export usable.
        prompter.answerSaveFile(m_scratch->filePath("notes.pdf"));
        view.exportButton()->click();
        QTRY_VERIFY(view.statusLabel()->text().startsWith(QStringLiteral("Exported to notes.pdf")));
        QVERIFY(QFile::exists(m_scratch->filePath("notes.pdf")));
    }

    void addingTheSuffixStillAsksBeforeReplacing()
    {
        const QString existing = m_scratch->write("notes.pdf", "the user's own file");
        OpenEditor editor(*m_scratch, m_scratch->write("notes.md", "# Notes\n"));
        QVERIFY(editor.loaded);
        ScriptedPrompter &prompter = editor.prompter;
        MarkdownEditorView &view = editor.view;

        // The user typed "notes"; the file written would be notes.pdf, which exists.
        prompter.answerSaveFile(m_scratch->filePath("notes"));
        prompter.answerAlert(QStringLiteral("Cancel"));
        view.exportButton()->click();
        // The chooser and the replace question both come before click() returns, so no waiting is
        // needed here.
        QCOMPARE(prompter.questions().size(), 2);
        QCOMPARE(prompter.questions().at(1).title, QString::fromUtf8("Replace \u201cnotes.pdf\u201d?"));
        // A refused replacement must not leave the button disabled as if an export were running;
        // the next step clicks it again.
        QVERIFY(view.exportButton()->isEnabled());
        QCOMPARE(readAll(existing), QByteArray("the user's own file"));

        prompter.answerSaveFile(m_scratch->filePath("notes"));
        prompter.answerAlert(QStringLiteral("Replace"));
        view.exportButton()->click();
        QTRY_VERIFY(view.statusLabel()->text().startsWith(QStringLiteral("Exported to notes.pdf")));
        // PDF files begin with "%PDF", so this tells a written export from the text that was there
        // before.
        QVERIFY(readAll(existing).startsWith("%PDF"));

        // A new name asks nothing.
        prompter.answerSaveFile(m_scratch->filePath("fresh"));
        view.exportButton()->click();
        QTRY_VERIFY(view.statusLabel()->text().startsWith(QStringLiteral("Exported to fresh.pdf")));
        // Two questions for the cancelled export, two for the replaced file and one for the new
        // name make five; a needless replace question would make six.
        QCOMPARE(prompter.questions().size(), 5);
    }

    // A theme switched while a page is shown: the page takes the theme's colours at once.
    void thePreviewFollowsASwitchOfTheme()
    {
        MarkdownPreviewView preview;
        QPalette light = preview.palette();
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::Text, Qt::black);
        // Colours are set explicitly so that the result does not depend on the desktop's theme.
        preview.setPalette(light);
        preview.setMarkdown(QStringLiteral("# Notes\nSome text."));
        QVERIFY(preview.toHtml().contains("#ffffff", Qt::CaseInsensitive));
        QPalette dark = light;
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, Qt::white);
        // The Markdown is not set again after this, so the page has to restyle itself on the
        // palette change alone.
        preview.setPalette(dark);
        QVERIFY2(preview.toHtml().contains("#1e1e1e", Qt::CaseInsensitive), qPrintable(preview.toHtml()));
        // Restyling must neither lose nor repeat the content.
        QCOMPARE(preview.document()->toPlainText(), QString("Notes\nSome text."));
    }

    void thePreviewShowsMarkupAsTextAndLoadsNothing()
    {
        const QString fifo = m_scratch->filePath("pipe.png");
        // Opening a pipe for reading blocks while nobody writes to it, so a preview that tried to
        // load this picture would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        FakeHttpServer server;
        // Forty nested tables that are not closed, then pictures from an endless device, from the
        // pipe and from a server that records its requests. The last also claims a size of 30000
        // by 30000.
        const QString hostile = QStringLiteral("<table><tr><td>").repeated(40)
            + QStringLiteral("<img src=\"/dev/zero\"><img src=\"%1\"><img src=\"%2/x.png\" width=30000 height=30000>")
                  .arg(fifo, server.url());
        MarkdownPreviewView preview;
        preview.resize(600, 400);
        preview.setMarkdown(QStringLiteral("# Raw HTML\n") + hostile + QStringLiteral("\n1. first\n2. second"));
        preview.show();
        // Waiting for the window to be exposed gives layout and painting, when pictures would be
        // asked for, a chance to happen.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));

        // Laid out as text: no table, no picture, the characters all there; the numbers drawn.
        QTextDocument *document = preview.document();
        // Qt keeps a table as a child frame of the root frame, so an empty list means that none
        // was built.
        QVERIFY(document->rootFrame()->childFrames().isEmpty());
        bool picture = false;
        int numbered = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // A picture is kept in the text as a fragment with an image format, so the fragments
            // have to be walked to find one.
            for (auto it = block.begin(); !it.atEnd(); ++it)
                picture = picture || it.fragment().charFormat().isImageFormat();
            if (block.textList() && block.textList()->format().style() == QTextListFormat::ListDecimal)
                ++numbered;
        }
        QVERIFY(!picture);
        // Real Markdown after the raw HTML must still be parsed: the two numbered lines become two
        // list items.
        QCOMPARE(numbered, 2);
        QVERIFY(document->toPlainText().contains(hostile));

        // Asked directly, it still refuses every source.
        for (const QString &source : {QStringLiteral("/dev/zero"), fifo, server.url() + QStringLiteral("/x.png")})
            QCOMPARE(preview.loadResource(QTextDocument::ImageResource, QUrl(source)).value<QImage>().size(),
                     QSize(16, 16));
        // Neither showing the page nor the direct calls above reached the server; those calls got
        // a 16 by 16 image for each source instead.
        QVERIFY(server.requests().isEmpty());
    }

    void aNarrowHeaderShowsIconsWithNamesNeverCutLabels()
    {
        QDir().mkpath(m_scratch->filePath("specs"));
        OpenEditor open(*m_scratch, m_scratch->write("specs/1-user-spec-x.md", "# Title\n"));
        QVERIFY(open.loaded);
        MarkdownEditorView &view = open.view;
        const QList<QToolButton *> labelled{view.exportButton(), view.executeButton(), view.executionSheetButton()};
        // The second wide round checks that the labels come back after the header has been narrow.
        for (const int width : {1400, 520, 1400}) {
            view.resize(width, 400);
            view.show();
            // Lets the resize and the layout it causes be handled before the button styles are
            // read.
            QApplication::processEvents();
            const bool narrow = width < 600;
            for (QToolButton *button : labelled) {
                // Of the widths tried, 520 is below the limit of 600 and expects icons alone; 1400
                // expects the text beside the icon.
                QCOMPARE(button->toolButtonStyle(), narrow ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
                QVERIFY2(!button->accessibleName().isEmpty() || !button->text().isEmpty(), "named either way");
            }
            // Covers the visible tool buttons beyond the three listed above. One narrower than its
            // hint would have its content cut.
            for (QToolButton *button : view.findChildren<QToolButton *>())
                if (button->isVisible())
                    QTRY_VERIFY2(button->width() >= button->sizeHint().width(),
                             qPrintable(QStringLiteral("%1 at %2: %3 < %4").arg(button->text()).arg(view.width()).arg(button->width()).arg(button->sizeHint().width())));
        }
    }

    void theExportLineNeverSqueezesTheModeSwitchAndLeavesWithItsFile()
    {
        const QString path = m_scratch->write("a-rather-long-file-name-for-a-spec-of-some-length.md", "# Notes\n");
        const QString other = m_scratch->write("other.md", "# Other\n");
        EditorDocument document;
        TokenUsageTracker tracker(m_scratch->prefs(), Clock::system());
        MarkdownEditorModel model(document, m_scratch->prefs(), tracker, [] { return std::optional<QString>(); });
        ScriptedPrompter prompter;
        EditorSettings settings(m_scratch->prefs());
        MarkdownEditorView view(document, model, prompter, settings, {});
        // A narrow view and a long file name make the status text compete with the mode switch for
        // room.
        view.resize(560, 400);
        view.show();
        QSignalSpy loaded(&document, &EditorDocument::loaded);
        document.open(path);
        QVERIFY(loaded.wait(5000));
        prompter.answerSaveFile(m_scratch->filePath("a-rather-long-file-name-for-a-spec-of-some-length.pdf"));
        view.exportButton()->click();
        QTRY_VERIFY(view.statusLabel()->text().startsWith(QStringLiteral("Exported to ")));
        // The new status text changes the layout, which has to settle before the switch is
        // measured.
        QApplication::processEvents();
        auto *mode = view.findChild<SegmentedControl *>();
        QVERIFY(mode->width() >= mode->sizeHint().width());

        document.open(other);
        QVERIFY(loaded.wait(5000));
        // The export message is about the first file, so it must be gone once the second one is
        // loaded.
        QVERIFY(view.statusLabel()->text().isEmpty());
    }

private:
    /// A Markdown editor on one file, loaded (or `loaded` false), with a scripted prompter.
    struct OpenEditor {
        OpenEditor(ScratchFolder &scratch, const QString &path)
            : tracker(scratch.prefs(), Clock::system()),
              model(document, scratch.prefs(), tracker, [] { return std::optional<QString>(); }),
              settings(scratch.prefs()),
              view(document, model, prompter, settings, {})
        {
            // A failed QVERIFY here would only leave the constructor and the test would go on, so
            // the result is kept in a member for the test to check.
            QSignalSpy spy(&document, &EditorDocument::loaded);
            document.open(path);
            loaded = spy.wait(5000);
        }
        // Members are built in this order and destroyed in reverse: the document and tracker come
        // before the model that takes them, and the view comes last because it takes the others.
        EditorDocument document;
        TokenUsageTracker tracker;
        MarkdownEditorModel model;
        ScriptedPrompter prompter;
        EditorSettings settings;
        MarkdownEditorView view;
        bool loaded = false;
    };

    // Gives an empty array when the file cannot be opened, so a missing file fails the comparison
    // with the expected content.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<ScratchFolder> m_scratch;
};

ZW_QTEST_MAIN(tst_MarkdownEditorView)
#include "tst_MarkdownEditorView.moc"
