// The code editor, the image viewer and the detail pane that chooses between them, alone and
// in a real main window on a real repository.
#include <ContentView.h>
#include <DetailPane.h>
#include <support/TestServices.h>
#include <WindowManagement/AppState.h>
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <support/FakeClock.h>
#include <support/GitRepoFixture.h>
#include <support/ScratchFolder.h>
#include <support/ScriptedPrompter.h>
#include <support/AnnouncementLog.h>
#include "ViewModels/Diff/DiffViewModel.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Editor/EditorSettings.h"
#include "ViewModels/Tree/FileRowActions.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"
#include <ViewModels/Detail/DetailViewModel.h>
#include <Views/Detail/DetailView.h>
#include <Views/Diff/DiffView.h>
#include <Views/Editor/CodeEditorView.h>
#include <Views/Editor/ImageViewer.h>
#include <Views/Editor/MarkdownEditorView.h>
#include <Views/Execution/ExecutionSheet.h>
#include <Views/Editor/SpanHighlighter.h>
#include <Views/Editor/SyntaxTextView.h>
#include <WindowManagement/NotificationNames.h>
#include "support/QtTestMain.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

/// A detail pane as the window builds it, showing a view model of its own.
struct Pane {
    // Members are initialised in this order, and the view is created from the model, so the model
    // must come first. The destructor body deletes the view before the model goes, so the view
    // never outlives what it shows.
    DetailViewModel model;
    DetailView &view;
    Pane(EditorDocument &document, const AppServices &services) : view(*DetailPane::create(model, document, services)) {}
    ~Pane() { delete &view; }
    // The destructor deletes the view, so a copy would delete the same view a second time.
    Pane(const Pane &) = delete;
    Pane &operator=(const Pane &) = delete;
};

} // namespace

// Each test gets a scratch folder and services of its own. The helpers at the end of the class
// open files and wait for them; a failed check inside a helper or lambda returns from that helper
// only, so the test is marked failed but runs on to its own next check.
class tst_EditorViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt's standard locations then point to test folders, so nothing here touches the user's real
    // settings or data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_scratch = std::make_unique<ScratchFolder>();
        // A returning user: no first-run question in the windows these tests open.
        m_scratch->prefs().setValue("OperationMode", "Code Mode");
        // The services are built on the folder's preferences, so they come after the folder here
        // and are released before it in cleanup().
        m_services = std::make_unique<TestServices>(m_scratch->prefs());
    }
    void cleanup()
    {
        m_services.reset();
        m_scratch.reset();
    }

    void typingMarksUnsavedKeepsUndoAndRecolorsAfterThePause()
    {
        const QString path = write("main.py", "x = 1\n");
        // Time moves only when the test advances this clock. It is declared before the editor that
        // uses it, so it is destroyed after it.
        FakeClock clock;
        EditorDocument doc;
        EditorSettings settings(m_scratch->prefs());
        CodeEditorView editor(doc, m_services->services().prompter, settings, clock);
        editor.show();
        openAndColour(editor, path);
        QTextDocument *document = editor.textArea()->document();
        // isVisibleTo() asks whether the marker would show within the editor, whatever the state
        // of the window around it.
        QVERIFY(!editor.unsavedMarker()->isVisibleTo(&editor));
        QVERIFY(!editor.saveButton()->isEnabled());
        QVERIFY2(!document->isUndoAvailable(), "highlighting the loaded text is not an edit");

        QSignalSpy dirty(editor.document(), &EditorDocument::changed);
        // A new cursor stands at position 0, so the text becomes "if x = 1".
        QTextCursor cursor(document);
        cursor.insertText("if ");
        QVERIFY(editor.unsavedMarker()->isVisibleTo(&editor));
        QVERIFY(editor.saveButton()->isEnabled());
        QCOMPARE(dirty.count(), 1);

        // The spy is made before the clock moves, so the signal is caught however soon the pause
        // ends. No real time is spent on the debounce, only on the colouring itself.
        QSignalSpy applied(editor.highlighter(), &SpanHighlighter::spansApplied);
        clock.advance(SpanHighlighter::debounceMs);
        QVERIFY(applied.wait(5000));
        const auto formats = document->firstBlock().layout()->formats();
        QVERIFY2(!formats.isEmpty(), "the new keyword is coloured");
        // The keyword "if" fills columns 0 and 1 of the first line, hence start 0 and length 2.
        QCOMPARE(formats.first().start, 0);
        QCOMPARE(formats.first().length, 2);

        // Going back to the loaded text clears the unsaved marker as a save would. That a single
        // undo is enough also shows that the colouring added no undo step of its own.
        document->undo();
        QCOMPARE(editor.textArea()->toPlainText(), QString("x = 1\n"));
        QVERIFY(!editor.unsavedMarker()->isVisibleTo(&editor));
        QVERIFY2(!document->isUndoAvailable(), "one undo step took back the one edit");

        // A save is said, not only shown by the dot going away; nothing to save says nothing.
        AnnouncementLog announced;
        cursor.insertText("y = 2\n");
        editor.save();
        QVERIFY(!editor.unsavedMarker()->isVisibleTo(&editor));
        // Nothing has changed since the save above, so this second call must add no announcement
        // to the list.
        editor.save();
        QCOMPARE(announced.said(), QStringList{"Saved main.py"});
    }

    void recolouringAfterAnEditLeavesEveryLineRight()
    {
        QString source;
        for (int i = 0; i < 300; ++i)
            source += QStringLiteral("x = %1\n").arg(i);
        const QString path = write("many.py", source.toUtf8());
        FakeClock clock;
        EditorDocument doc;
        EditorSettings settings(m_scratch->prefs());
        CodeEditorView editor(doc, m_services->services().prompter, settings, clock);
        editor.show();
        openAndColour(editor, path);
        QTextDocument *document = editor.textArea()->document();
        SpanHighlighter *highlighter = editor.highlighter();
        // The format covering `column` of line `line`, as drawn now.
        auto colourAt = [document](int line, int column) -> QColor {
            // A range holds its start but not its end: start 0 with length 2 covers columns 0 and
            // 1, not 2. A column outside the ranges gives an invalid colour, which the checks
            // below read as "not coloured".
            for (const QTextLayout::FormatRange &range : document->findBlockByNumber(line).layout()->formats())
                if (column >= range.start && column < range.start + range.length)
                    return range.format.foreground().color();
            return {};
        };
        // Lets the debounce pause pass and waits for the new colours. Call it after the edit,
        // since the edit is what starts the pause.
        auto settle = [&] {
            QSignalSpy applied(highlighter, &SpanHighlighter::spansApplied);
            clock.advance(SpanHighlighter::debounceMs);
            QVERIFY(applied.wait(5000));
        };
        // The colour of a number far below the edits is the reference that the later checks
        // compare with.
        const QColor number = colourAt(200, 4);
        QVERIFY(number.isValid());

        // An edit in the middle recolours its own line; lines far from it keep their colours.
        QTextCursor cursor(document->findBlockByNumber(10));
        cursor.insertText("if ");
        settle();
        QVERIFY2(colourAt(10, 0).isValid(), "the new keyword is coloured");
        QCOMPARE(colourAt(200, 4), number);

        // A comment added to the first line colours the rest of that line only.
        cursor = QTextCursor(document->findBlockByNumber(0));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(" # note");
        settle();
        QVERIFY(colourAt(0, 7).isValid() && colourAt(0, 7) != number);
        QCOMPARE(colourAt(200, 4), number);
        QCOMPARE(colourAt(11, 4), number);

        document->undo();
        document->undo();
        settle();
        QVERIFY2(!colourAt(10, 0).isValid(), "the keyword went with the undo");
        QVERIFY(!colourAt(0, 7).isValid());
    }

    void losingFocusSavesWithoutAskingAndGoingAwayNeitherSavesNorAsks()
    {
        const QString a = write("a.txt", "alpha\n");
        const QString b = write("b.txt", "beta\n");
        EditorDocument doc;
        {
            // No prompter is installed: a question from the destructor would fail the test.
            EditorSettings settings(m_scratch->prefs());
            // The editor lives only in this block while the document outlives it, so the checks
            // after the block see what the editor's destruction left behind: an untouched file and
            // the edits still in memory.
            CodeEditorView editor(doc, m_services->services().prompter, settings);
            openAndWait(doc, a);
            // The text area was never given the focus, so no loss of focus can save this text
            // before the editor goes.
            editor.textArea()->setPlainText("alpha 2\n");
        }
        QCOMPARE(read(a), QByteArray("alpha\n"));
        QVERIFY2(doc.hasUnsavedChanges() && doc.content() == "alpha 2\n", "the edits live on in the document");

        EditorDocument other;
        QWidget window;
        EditorSettings settings(m_scratch->prefs());
        auto *editor = new CodeEditorView(other, m_services->services().prompter, settings, &window);
        auto *elsewhere = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        layout->addWidget(elsewhere);
        window.show();
        // Qt gives the keyboard focus only within an active window; without this wait the focus
        // changes below might not happen.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        openAndWait(other, b);
        editor->textArea()->setFocus();
        // The cursor is at the start of the text, so typing B turns "beta" into "Bbeta".
        QTest::keyClicks(editor->textArea(), "B");
        elsewhere->setFocus();
        QTRY_COMPARE(read(b), QByteArray("Bbeta\n"));
        QVERIFY(!editor->saveButton()->isEnabled());

        // Another program wrote the file meanwhile: a focus that moves on never asks (its window
        // may be closing), writes nothing over the other program's version, and keeps the edits.
        ScriptedPrompter prompter;
        editor->textArea()->setFocus();
        QTest::keyClicks(editor->textArea(), "C");
        // The file changes after the user typed and before the focus leaves, so the save that
        // follows meets a version it did not load.
        overwrite(b, "written by the agent\n");
        elsewhere->setFocus();
        // The notice tells that the loss of focus has been handled. Only after that does finding
        // no question, an untouched file and kept edits prove anything.
        QTRY_VERIFY(!other.notice().isEmpty());
        QVERIFY2(prompter.questions().isEmpty(), qPrintable(prompter.questions().value(0).title));
        QCOMPARE(read(b), QByteArray("written by the agent\n"));
        QVERIFY(other.hasUnsavedChanges());
        // B was saved earlier and is also in the edits; C exists only in the document.
        QCOMPARE(other.content(), QStringLiteral("BCbeta\n"));
    }

    void tabWalksPastTheEditorUntilTheUserWorksInIt()
    {
        const QString a = write("a.txt", "alpha\n");
        EditorDocument doc;
        QWidget window;
        EditorSettings settings(m_scratch->prefs());
        auto *before = new QLineEdit(&window);
        auto *editor = new CodeEditorView(doc, m_services->services().prompter, settings, &window);
        auto *after = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(editor);
        layout->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        openAndWait(doc, a);
        QWidget *text = editor->textArea();
        // Returns null when no widget of the application has the focus, so it is asked anew before
        // each key.
        const auto focused = [] { return QApplication::focusWidget(); };

        before->setFocus(Qt::TabFocusReason);
        // The editor has other controls that can take the focus before its text, so Tab is pressed
        // until the text is reached. The limit of 10 ends the loop if it never is.
        for (int i = 0; i < 10 && focused() != text; ++i)
            QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), text);
        QTest::keyClick(text, Qt::Key_Tab);
        QVERIFY2(focused() != text, "Tab moves on from an editor the user has not worked in");
        // Shift+Tab reaches Qt widgets as the Backtab key with Shift held, so the way back is sent
        // in that form.
        for (int i = 0; i < 10 && focused() != text; ++i)
            QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), text);
        QTest::keyClick(text, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(focused() != text);
        // This reason stands for focus set by code rather than by Tab or the mouse. It must not
        // count as the user working in the text.
        text->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(text, Qt::Key_Tab);
        QVERIFY2(focused() != text, "nor from one a command focused");
        QCOMPARE(editor->textArea()->toPlainText(), QStringLiteral("alpha\n"));
        QVERIFY(!doc.hasUnsavedChanges());

        text->setFocus(Qt::OtherFocusReason);
        // One typed character is enough to count as working here: the Tab after it goes into the
        // text, giving "x", a tab and then "alpha", and the focus stays.
        QTest::keyClicks(text, "x");
        QTest::keyClick(text, Qt::Key_Tab);
        QCOMPARE(focused(), text);
        QCOMPARE(editor->textArea()->toPlainText(), QStringLiteral("x\talpha\n"));
        QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY2(focused() != text, "Ctrl+Tab always leaves");
        QCOMPARE(editor->textArea()->toPlainText(), QStringLiteral("x\talpha\n"));

        // A click into the text is working in it too.
        QTest::mouseClick(editor->textArea()->viewport(), Qt::LeftButton);
        QCOMPARE(focused(), text);
        // The Ctrl+Tab above had left the editor, so it is the click alone that makes this Tab
        // stay in the text.
        QTest::keyClick(text, Qt::Key_Tab);
        QCOMPARE(focused(), text);
    }

    void theEditorShowsLoadingThenTheTextAndTheDocumentsNotice()
    {
        const QString big = write("big.log", QByteArray(64, 'x'));
        const QString missing = m_scratch->filePath("missing.txt");
        EditorDocument doc;
        // The file has 64 bytes and the cap is 16, so only the first 16 are shown. The text must
        // be read-only, because saving it would cut the file to that beginning.
        doc.setReadCap(16);
        EditorSettings settings(m_scratch->prefs());
        CodeEditorView editor(doc, m_services->services().prompter, settings);
        doc.open(big);
        // open() returns before the text is there, so the loading state can be checked at once,
        // with no event loop run in between.
        QVERIFY(editor.isShowingLoading());
        QVERIFY(editor.textArea()->isReadOnly());
        // The path is already open, so this only waits for the load started above.
        openAndWait(doc, big);
        QVERIFY(!editor.isShowingLoading());
        QCOMPARE(editor.textArea()->toPlainText(), QString(16, 'x'));
        QVERIFY(editor.textArea()->isReadOnly());
        QVERIFY(!editor.noticeLabel()->isHidden());
        QVERIFY(editor.noticeLabel()->text().contains("Only its beginning is shown, read-only."));
        QCOMPARE(editor.nameLabel()->text(), QString("big.log"));

        openAndWait(doc, missing);
        // The notice about the cut file must go with that file. A load that fails is told in the
        // text area instead.
        QVERIFY(editor.noticeLabel()->isHidden());
        QVERIFY(editor.textArea()->isReadOnly());
        QVERIFY(editor.textArea()->toPlainText().startsWith("Error loading file: "));
        QCOMPARE(editor.nameLabel()->text(), QString("missing.txt"));
        // The area now holds an error message, not file content; a save that wrote it would create
        // the missing file with that message in it.
        editor.save();
        QVERIFY(!QFile::exists(missing));
    }

    // An agent writes the open file while the user works in it: the reload keeps the cursor,
    // the selection and the first line shown at the text they were at, and the next keystrokes
    // land there, not at the top of the file.
    void aReloadFromDiskKeepsTheCursorSelectionAndScrollAtTheirText()
    {
        QByteArray lines;
        for (int n = 1; n <= 40; ++n)
            lines += "line " + QByteArray::number(n) + "\n";
        const struct {
            const char *name;
            QByteArray onDisk;
        } cases[] = {
            {"an append at the end", lines + "AGENT LINE\n"},
            {"a line put in at the top", "AGENT LINE\n" + lines},
            {"a line changed above the cursor", QByteArray(lines).replace("line 4\n", "line four, rewritten\n")},
        };
        for (const auto &c : cases) {
            const QString path = write("spec.md", lines);
            EditorDocument doc;
            EditorSettings settings(m_scratch->prefs());
            CodeEditorView editor(doc, m_services->services().prompter, settings);
            editor.resize(400, 200);
            editor.show();
            openAndWait(doc, path);
            QPlainTextEdit *text = editor.textArea();
            text->verticalScrollBar()->setValue(6);
            // Line 10 selected, the cursor at its end.
            QTextCursor cursor(text->document()->findBlockByNumber(9));
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            text->setTextCursor(cursor);
            // Setting the cursor may scroll the view to show it, so the position is set again
            // afterwards.
            text->verticalScrollBar()->setValue(6);
            // The first visible line is remembered by its text, not its number, since a line put
            // in at the top moves it down by one.
            const QString firstShown = text->cursorForPosition(QPoint(0, 0)).block().text();

            overwrite(path, c.onDisk.constData());
            QSignalSpy loaded(&doc, &EditorDocument::loaded);
            // The check is called directly, so the test does not depend on when a file watcher
            // would notice the change.
            doc.checkDisk();
            QVERIFY2(loaded.wait(10000), c.name);
            QCOMPARE(text->toPlainText(), QString::fromUtf8(c.onDisk));
            QVERIFY2(editor.noticeLabel()->text().contains("changed by another program"), c.name);
            QCOMPARE(text->cursorForPosition(QPoint(0, 0)).block().text(), firstShown);
            QCOMPARE(text->textCursor().selectedText(), QString("line 10"));

            QTest::keyClick(text, Qt::Key_End);
            QTest::keyClicks(text, "Z2");
            const int agentAbove = c.onDisk.startsWith("AGENT") ? 1 : 0;
            QCOMPARE(text->document()->findBlockByNumber(9 + agentAbove).text(), QString("line 10Z2"));
            QVERIFY2(!text->document()->firstBlock().text().contains("Z2"), c.name);
        }
    }

    // The read-only highlighted text: coloured by its language, selectable but never edited,
    // in the fixed-width font at 12 points; new text is coloured anew, a range is selected and
    // brought into view.
    void theReadOnlySyntaxViewColoursSelectsAndIsNeverEdited()
    {
        // This clock is never advanced, so the colours checked here must arrive without the
        // debounce pause having passed.
        FakeClock clock;
        QString source = "def first():\n    return 42\n";
        for (int n = 0; n < 200; ++n)
            source += "# line " + QString::number(n) + "\n";
        source += "last = 'end'\n";
        SyntaxTextView view(source, SyntaxLanguage::python, clock);
        // The colours come through the event loop, so a spy made now sees them arrive.
        QSignalSpy applied(view.highlighter(), &SpanHighlighter::spansApplied);
        view.resize(300, 150);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Waiting for the window runs the event loop, so the colours may have come already; wait()
        // sees only later signals and would then time out.
        QVERIFY(applied.count() > 0 || applied.wait(10000));
        const auto formats = view.document()->firstBlock().layout()->formats();
        QVERIFY2(!formats.isEmpty() && formats.first().start == 0 && formats.first().length == 3, "def is coloured");
        QVERIFY(view.isReadOnly());
        QCOMPARE(view.font().pointSize(), 12);
        QCOMPARE(view.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

        QTest::keyClicks(&view, "typed");
        QCOMPARE(view.content(), source);
        // Shift+End selects from the start of the text to the end of the first line. A read-only
        // view must still allow this, so that text can be copied.
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QVERIFY2(view.textCursor().hasSelection(), "the keys select");

        // The last line lies more than 200 lines down, far outside a view 150 pixels high, so the
        // range is visible only if the view scrolled to it.
        const int last = int(source.lastIndexOf("last"));
        view.setSelectedRange(std::make_pair(last, 4));
        QCOMPARE(view.textCursor().selectedText(), QString("last"));
        QVERIFY(view.viewport()->rect().intersects(view.cursorRect()));
        // A range is a start and a length. A start below 0 and a length past the end are both cut,
        // which selects the whole text. Sizes are compared because Qt puts a paragraph separator
        // where each newline was, one character for one.
        view.setSelectedRange(std::make_pair(-5, 1000000));
        QCOMPARE(view.textCursor().selectedText().size(), source.size()); // cut to the text

        applied.clear();
        view.setContent("const x = 'a'\n");
        view.setLanguage(SyntaxLanguage::javascript);
        QVERIFY(applied.wait(10000));
        QCOMPARE(view.content(), QString("const x = 'a'\n"));
        QVERIFY(!view.document()->firstBlock().layout()->formats().isEmpty());
    }

    void theEditorFontFallsBackToTheSystemsAndFollowsTheSettings()
    {
        Preferences &prefs = m_scratch->prefs();
        EditorDocument doc;
        EditorSettings settings(prefs);
        CodeEditorView editor(doc, m_services->services().prompter, settings);
        const QFont font = settings.font();
        // The family is compared only where no "Monospace" family is installed; elsewhere the
        // sizes below are still checked.
        if (!QFontDatabase::families().contains("Monospace"))
            QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        // Absent and 0 both mean the 12-point default; any other stored size is used as it is,
        // and an open editor takes it at once.
        const struct {
            QVariant stored;
            double size;
        } cases[] = {{QVariant(), 12.0}, {QVariant(0), 12.0}, {QVariant(15.5), 15.5}, {QVariant(9.0), 9.0}};
        // The cases share one set of preferences and run in order. The first writes nothing, so it
        // must stay first to see the value absent rather than one left by another case.
        for (const auto &c : cases) {
            if (c.stored.isValid())
                prefs.setValue("editorFontSize", c.stored);
            QCOMPARE(settings.font().pointSizeF(), c.size);
            QCOMPARE(editor.textArea()->font().pointSizeF(), c.size);
        }
    }

    void imagesOfEachFormatLoadAndBadOnesSayWhy()
    {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // Each picture is written by Qt and read back by the viewer. Only the size is compared, as
        // JPEG does not keep exact pixels.
        for (const char *format : {"png", "jpg", "bmp", "ico", "webp", "tiff"}) {
            const QString path = m_scratch->filePath(QStringLiteral("img.") + format);
            QImageWriter writer(path, format);
            QVERIFY2(writer.write(image), format);
            ImageViewer viewer(path);
            QVERIFY2(waitForImage(viewer), format);
            QVERIFY2(!viewer.model().errorMessage(), format);
            QCOMPARE(viewer.sizeLabel()->text(), QString("40 × 30"));
        }
        const QString svg = write("logo.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='32'>"
                                               "<rect width='64' height='32' fill='blue'/></svg>");
        // The size comes from the drawing's own width and height attributes, before any scaling.
        ImageViewer svgViewer(svg);
        QVERIFY(waitForImage(svgViewer));
        QCOMPARE(svgViewer.sizeLabel()->text(), QString("64 × 32"));
        // Qt reads GIF but cannot write it: a 1 × 1 GIF by hand.
        const QString gif = write("dot.gif", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                                        "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                                                        "\x00\x02\x02" "D\x01\x00;", 43));
        ImageViewer gifViewer(gif);
        QVERIFY(waitForImage(gifViewer));
        QCOMPARE(gifViewer.sizeLabel()->text(), QString("1 × 1"));

        const QString fifo = m_scratch->filePath("pipe.png");
        // Opening a FIFO for reading blocks until something opens it for writing, so the viewer
        // has to recognise the file type without reading from it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString zero = m_scratch->filePath("zero.png");
        // QFile::link() takes the target first and the link's name second. Reading /dev/zero never
        // ends, so following this link would never finish.
        QVERIFY(QFile::link("/dev/zero", zero));
        struct Case {
            QString path;
            QString error;
        };
        // The HEIC header starts with zero bytes, so its length is given: 4 bytes and the 8 of
        // "ftypheic" make 12. Without it, QByteArray would stop at the first zero and the file
        // would be empty.
        const QList<Case> cases = {
            {write("photo.heic", QByteArray("\0\0\0\x18" "ftypheic", 12)), "Unsupported image format or corrupted file"},
            {write("broken.png", "not an image"), "Unsupported image format or corrupted file"},
            {m_scratch->filePath("gone.png"), "File not found"},
            {fifo, "It is a named pipe, not a regular file."},
            // A link is never followed to what it leads to, a device least of all.
            {zero, "This is a symbolic link to /dev/zero; the image it leads to is not shown."},
        };
        for (const Case &c : cases) {
            ImageViewer viewer(c.path);
            // The viewer signals that it has loaded for a failure too, so the same wait serves
            // here.
            QVERIFY(waitForImage(viewer));
            QCOMPARE(viewer.model().errorMessage().value_or(QString()), c.error);
            // Zooming works with no picture to show: one step from 100% gives 110%.
            viewer.zoomIn();
            QCOMPARE(viewer.percentLabel()->text(), QString("110%"));
        }
    }

    void drawingsThatNameOtherFilesLoadWithoutThem()
    {
        // Qt's renderer would open the FIFO for the picture and wait for a writer for ever.
        const QString fifo = m_scratch->filePath("pipe.png");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                                   "width='64' height='32'><rect width='64' height='32' fill='blue'/>"
                                   "<image xlink:href='" + QFile::encodeName(fifo) + "' width='8' height='8'/></svg>";
        // Also under another name: the reader takes a drawing for one by its content.
        for (const char *name : {"logo.svg", "logo.png"}) {
            ImageViewer viewer(write(name, drawing));
            QVERIFY2(waitForImage(viewer), name);
            QVERIFY2(!viewer.model().errorMessage(), name);
            // The size is still that of the whole drawing: the picture it names is left out and
            // the rest is shown without an error.
            QCOMPARE(viewer.sizeLabel()->text(), QString("64 × 32"));
        }
    }

    void imageFitsShortlyAfterLoading()
    {
        // Fitting 4000 pixels into a viewer 1000 wide needs a scale of at most 0.25, while the
        // height would allow 900 / 1000 = 0.9, so the width decides. Space around the picture
        // takes a little more, hence a result between 0.2 and 0.25.
        QImage image(4000, 1000, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = m_scratch->filePath("wide.png");
        QVERIFY(image.save(path));
        FakeClock clock;
        ImageViewer viewer(path, clock);
        viewer.resize(1000, 900);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(waitForImage(viewer));
        // The picture has loaded but the clock has not moved, so it is still at full size; the fit
        // comes only when the delay has passed.
        QCOMPARE(viewer.percentLabel()->text(), QString("100%"));
        clock.advance(100);
        QVERIFY(viewer.model().scale() < 0.25);
        QVERIFY(viewer.model().scale() > 0.2);
    }

    void detailPaneChoosesTheViewByKindAndShowsTheTerminalBelow()
    {
        const QString code = write("a.swift", "let a = 1\n");
        const QString image = m_scratch->filePath("p.png");
        QImage(4, 4, QImage::Format_RGB32).save(image);
        EditorDocument doc;
        Pane pane(doc, *m_services);
        DetailView &detail = pane.view;
        detail.show();
        QVERIFY(detail.currentKind() == DetailContentKind::emptyState);
        // The second argument asks for the diff. It goes before the file's kind: the same image
        // gets an ImageViewer with false and a DiffView with true.
        detail.model().setSelection(code, false, FilePresence::present);
        auto *editor = qobject_cast<CodeEditorView *>(detail.contentWidget());
        QVERIFY(editor);
        detail.model().setSelection(image, false, FilePresence::present);
        QVERIFY(qobject_cast<ImageViewer *>(detail.contentWidget()));
        detail.model().setSelection(image, true, FilePresence::present);
        // The diff view draws the diff view model the pane's model keeps; it makes none of its own.
        auto *diff = qobject_cast<DiffView *>(detail.contentWidget());
        QVERIFY(diff && pane.model.diff());
        QCOMPARE(diff->viewModel(), pane.model.diff().get());
        QCOMPARE(diff->viewModel()->filePath(), image);
        detail.model().setSelection(code, false, FilePresence::present);
        QCOMPARE(detail.contentWidget(), editor); // one editor, kept from file to file

        // A deleted file opens no editor: the pane says it went and offers its diff.
        const QString gone = m_scratch->filePath("old-notes.md");
        detail.model().setSelection(gone, false, FilePresence::deleted);
        QCOMPARE(detail.currentKind(), DetailContentKind::deleted);
        QWidget *notice = detail.contentWidget();
        // A path ending in .md would otherwise open the Markdown editor, so both editors are ruled
        // out by type.
        QVERIFY(notice && !qobject_cast<MarkdownEditorView *>(notice) && !qobject_cast<CodeEditorView *>(notice));
        QStringList texts;
        // Only labels that would show within the notice count, so a hidden one cannot satisfy the
        // checks.
        for (auto *label : notice->findChildren<QLabel *>())
            if (label->isVisibleTo(notice))
                texts << label->text();
        QVERIFY2(texts.contains(DetailContent::deletedTitle(gone)), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(DetailContent::deletedMessage()), qPrintable(texts.join('|')));
        QPushButton *showDiff = notice->findChild<QPushButton *>();
        QVERIFY(showDiff && showDiff->text() == "Show Diff");
        // The button only asks. The pane does not switch by itself, so the test then makes the
        // selection with the diff, as the window would.
        QSignalSpy wantsDiff(&detail, &DetailView::showDiffRequested);
        showDiff->click();
        QCOMPARE(wantsDiff.count(), 1);
        detail.model().setSelection(gone, true, FilePresence::deleted);
        QVERIFY(qobject_cast<DiffView *>(detail.contentWidget()));
        detail.model().setSelection(code, false, FilePresence::present);
        // The editor survived the image, the diff and the deleted file: it is the same object as
        // at the start.
        QCOMPARE(detail.contentWidget(), editor);

        // The pane is given the provider's identifier and shows its display name.
        detail.setProvider("zelto-cli");
        QCOMPARE(detail.providerText(), QString("Provider: Zelto CLI"));
        detail.setShowTerminal(true);
        QSignalSpy hide(&detail, &DetailView::hideTerminalRequested);
        QToolButton *hideButton = nullptr;
        for (auto *button : detail.findChildren<QToolButton *>())
            if (button->toolTip() == "Hide Terminal")
                hideButton = button;
        QVERIFY(hideButton);
        // Hiding works by request as well: the click sends the signal, and the terminal goes only
        // when setShowTerminal(false) is called.
        hideButton->click();
        QCOMPARE(hide.count(), 1);
        detail.setShowTerminal(false);
        // Widgets released with deleteLater() exist until their deferred delete event is handled.
        // Sending those events now lets the search below see only what really remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto *button : detail.findChildren<QToolButton *>())
            QVERIFY(button->toolTip() != "Hide Terminal");
        QCOMPARE(detail.contentWidget(), editor);
    }

    void executeSpecRunsInThisWindowsTerminalAndTheSheetHasAButtonOfItsOwn()
    {
        QDir().mkpath(m_scratch->filePath("specs"));
        const QString spec = write("specs/1-user-spec-x.md", "# X\n");
        // The provider is chosen before the pane is made; its name becomes the first word of the
        // command line expected below.
        m_scratch->prefs().setValue("selectedGPTProvider", "claude-code");
        EditorDocument doc;
        Pane pane(doc, *m_services);
        DetailView &detail = pane.view;
        detail.show();
        detail.model().setSelection(spec, false, FilePresence::present);
        QSignalSpy loaded(&doc, &EditorDocument::loaded);
        doc.open(spec);
        QVERIFY(loaded.wait(5000));
        auto *editor = qobject_cast<MarkdownEditorView *>(detail.contentWidget());
        QVERIFY(editor);

        // No terminal is shown yet, so the click cannot run anything. The pane keeps the line as
        // pending and asks the window for the terminal.
        QSignalSpy wantsTerminal(&detail, &DetailView::showTerminalRequested);
        editor->executeButton()->click();
        // The instruction, path included, is in single quotes so that the shell hands it to the
        // tool as one argument.
        const QString line = "claude-code 'Execute the instructions in " + spec + "'";
        QCOMPARE(wantsTerminal.count(), 1);
        QCOMPARE(detail.pendingTerminalLine(), line);
        QVERIFY(!detail.findChild<ExecutionSheet *>());
        // The window turns its terminal on; the panel runs the line once its shell is ready.
        detail.setShowTerminal(true);
        TerminalPanel *panel = detail.terminalPanel();
        QVERIFY(panel);
        // A real shell has to start first, so the limit is a full minute; on failure the
        // transcript is printed.
        QTRY_VERIFY2_WITH_TIMEOUT(panel->session().transcript().contains("🚀 Executing: " + line),
                                  qPrintable(panel->session().transcript()), 60000);
        // The line is cleared once it has been handed over, so it cannot run a second time.
        QVERIFY(detail.pendingTerminalLine().isEmpty());

        // A line made for another tool than the panel's is not typed into its shell.
        detail.runInTerminal(TerminalCommand{"echo made-for-grok", std::nullopt, "grok-api"});
        QVERIFY(detail.pendingTerminalLine().isEmpty());

        editor->executionSheetButton()->click();
        QTRY_VERIFY(detail.findChild<ExecutionSheet *>());
        // The count is still 1: opening the sheet typed nothing into the panel, and the line meant
        // for another tool did not appear either.
        QCOMPARE(panel->session().transcript().count("🚀 Executing: "), 1);
        QVERIFY(!panel->session().transcript().contains("made-for-grok"));
        detail.findChild<ExecutionSheet *>()->close();
    }

    void aSelectionChangeSavesTheEditsFirstAndTheSaveMarksTheTree()
    {
        GitRepoFixture repo;
        repo.write("a.swift", "let a = 1\n");
        repo.write("b.txt", "b\n");
        // The picture is written before the commit, so it is tracked and unchanged and cannot
        // appear among the modified files later.
        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(repo.absolutePath("p.png")));
        repo.commitAll("first");
        AppState app(m_services->prefs());
        ContentView window(app, *m_services);
        window.show();
        MainWindowViewModel &model = window.model();
        loadRepository(model, repo.path());
        auto *detail = window.findChild<DetailView *>();
        QVERIFY(detail);

        model.setSelectedFile(repo.absolutePath("a.swift"));
        auto *editor = qobject_cast<CodeEditorView *>(detail->contentWidget());
        QVERIFY(editor);
        QVERIFY(editor->isShowingLoading());
        // The selection has already opened the file, so this only waits for its text.
        openAndWait(model.document(), repo.absolutePath("a.swift"));
        QCOMPARE(editor->textArea()->toPlainText(), QString("let a = 1\n"));
        editor->textArea()->setPlainText("let a = 2\n");
        // The edit exists only in the document, and the tree marks what differs on disk, so
        // nothing is marked yet.
        QVERIFY(model.getModifiedFiles().isEmpty());

        // The watcher leaves our own writes out: the save itself asks for the marks.
        QSignalSpy refreshed(&model.repositoryViewModel().loader(), &RepositoryLoader::refreshFinished);
        // The save happens inside this call: the file is read on the next line with no wait. Only
        // the marks come later, with the refresh.
        model.setSelectedFile(repo.absolutePath("p.png"));
        QCOMPARE(read(repo.absolutePath("a.swift")), QByteArray("let a = 2\n"));
        QVERIFY(qobject_cast<ImageViewer *>(detail->contentWidget()));
        QVERIFY(refreshed.wait(20000));
        QCOMPARE(model.getModifiedFiles(), QStringList{repo.absolutePath("a.swift")});

        model.setSelectedFile(repo.absolutePath("b.txt"));
        // The image viewer stood in between, yet the same editor object comes back and shows the
        // new file.
        QCOMPARE(detail->contentWidget(), editor);
        openAndWait(model.document(), repo.absolutePath("b.txt"));
        QCOMPARE(editor->textArea()->toPlainText(), QString("b\n"));
        QCOMPARE(editor->nameLabel()->text(), QString("b.txt"));
    }

    void keepEditingKeepsTheSelectionTheTextAndTheWindow()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.write("b.txt", "b\n");
        repo.commitAll("first");
        ScriptedPrompter prompter;
        AppState app(m_services->prefs());
        // WA_DeleteOnClose makes the window delete itself once a close is accepted, so it must be
        // on the heap. The QPointer turns null when that happens, which tells a refused close from
        // an accepted one.
        auto *window = new ContentView(app, *m_services);
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<ContentView> alive(window);
        window->show();
        MainWindowViewModel &model = window->model();
        loadRepository(model, repo.path());
        auto *detail = window->findChild<DetailView *>();
        model.setSelectedFile(repo.absolutePath("b.txt"));
        openAndWait(model.document(), repo.absolutePath("b.txt"));
        auto *editor = qobject_cast<CodeEditorView *>(detail->contentWidget());
        editor->textArea()->setPlainText("mine\n");
        // The file now differs both from what was loaded and from the edits, so each attempt to
        // leave it below has to ask first.
        overwrite(repo.absolutePath("b.txt"), "agent's\n");

        // The answer is queued beforehand because the question is asked and answered inside the
        // call that follows.
        prompter.answerAlert("Keep Editing");
        model.setSelectedFile(repo.absolutePath("a.txt"));
        QCOMPARE(prompter.lastQuestion().title, QString("File Changed on Disk"));
        // The refused change leaves the selection on b.txt, so tree, editor and document still
        // agree on one file.
        QCOMPARE(model.selectedFile(), std::optional<QString>(repo.absolutePath("b.txt")));
        QCOMPARE(detail->contentWidget(), editor);
        QCOMPARE(editor->textArea()->toPlainText(), QString("mine\n"));
        prompter.answerAlert("Keep Editing");
        // Going to the diff is a way of leaving the editor too, so "Keep Editing" leaves the diff
        // switched off.
        model.setShowDiffView(true);
        QVERIFY(!model.showDiffView());

        prompter.answerAlert("Keep Editing");
        QVERIFY(!model.closeRepository());
        QCOMPARE(model.repositoryPath(), std::optional<QString>(repo.path()));

        // Closing asks too; keeping the edits keeps the window.
        prompter.answerAlert("Keep Editing");
        QVERIFY(!window->close());
        QVERIFY(alive && window->isVisible());
        // "Overwrite" saves the edits over the other version, and only then does the close go
        // through.
        prompter.answerAlert("Overwrite");
        QVERIFY(window->close());
        QCOMPARE(read(repo.absolutePath("b.txt")), QByteArray("mine\n"));
        // An accepted close only schedules the deletion; without handling that event the window
        // would still exist at the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
    }

    void theOpenFileFollowsARevertAndEveryRefresh()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("first");
        // Written after the commit, so the file starts out modified and there is something to
        // revert.
        repo.write("a.txt", "changed\n");
        ScriptedPrompter prompter;
        AppState app(m_services->prefs());
        ContentView window(app, *m_services);
        window.show();
        MainWindowViewModel &model = window.model();
        loadRepository(model, repo.path());
        auto *detail = window.findChild<DetailView *>();
        const QString file = repo.absolutePath("a.txt");
        model.setSelectedFile(file);
        openAndWait(model.document(), file);
        auto *editor = qobject_cast<CodeEditorView *>(detail->contentWidget());
        QCOMPARE(editor->textArea()->toPlainText(), QString("changed\n"));

        // The tree's Revert, as the user runs it: the editor shows the reverted file.
        auto *actions = window.findChild<FileRowActions *>();
        QVERIFY(actions);
        FileItem item;
        item.setUrl(file);
        QSignalSpy loaded(&model.document(), &EditorDocument::loaded);
        // Reverting asks for confirmation; the answer is ready before the action runs.
        prompter.answerAlert("Revert");
        actions->revertFile(item);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(editor->textArea()->toPlainText(), QString("a\n"));

        // Unsaved edits outlive a change on disk; the editor says what happened.
        editor->textArea()->setPlainText("mine\n");
        overwrite(file, "agent's\n");
        // The edits are kept and the text is not replaced, so the test waits for the end of the
        // refresh rather than for a load.
        QSignalSpy refreshed(&model.repositoryViewModel().loader(), &RepositoryLoader::refreshFinished);
        model.repositoryViewModel().refresh();
        QVERIFY(refreshed.wait(20000));
        QCOMPARE(editor->textArea()->toPlainText(), QString("mine\n"));
        QVERIFY(!editor->noticeLabel()->isHidden());
        QVERIFY(editor->noticeLabel()->text().contains("was changed on disk"));

        // Leaving for the diff saves (asking first: the file changed); the diff then follows refreshes.
        prompter.answerAlert("Overwrite");
        model.setShowDiffView(true);
        QCOMPARE(read(file), QByteArray("mine\n"));
        auto *diff = qobject_cast<DiffView *>(detail->contentWidget());
        QVERIFY(diff);
        // The diff is worked out after the view appears, so the test waits for its body to change
        // instead of reading it at once.
        QTRY_VERIFY_WITH_TIMEOUT(diff->viewModel()->presenter().body() == DiffViewPresenter::Body::diff, 20000);
        // This is the committed text again, so the refreshed diff has nothing left to show.
        overwrite(file, "a\n");
        model.repositoryViewModel().refresh();
        QTRY_VERIFY_WITH_TIMEOUT(diff->viewModel()->presenter().body() == DiffViewPresenter::Body::noChanges, 20000);
    }

    void specialFilesInTheRepositoryLoadAndSayWhatTheyAre()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("first");
        // Named like the logos the load looks for, and like files a user opens.
        QCOMPARE(::mkfifo(QFile::encodeName(repo.absolutePath("logo.png")).constData(), 0600), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(repo.absolutePath("pipe.txt")).constData(), 0600), 0);
        // The descriptor stays open until the end of the test, where it is closed.
        const int sock = bindSocket(repo.absolutePath("icon.png"));
        QVERIFY(sock >= 0);
        QDir(repo.path()).mkdir("assets");
        QVERIFY(QFile::link("/dev/zero", repo.absolutePath("assets/logo.png")));
        QVERIFY(QFile::link("/dev/zero", repo.absolutePath("zero.txt")));

        AppState app(m_services->prefs());
        ContentView window(app, *m_services);
        window.show();
        MainWindowViewModel &model = window.model();
        // The load looks for a logo and meets a pipe, a socket and a link to an endless device
        // under the names it looks for. It must finish without reading them and end with no logo.
        loadRepository(model, repo.path());
        QVERIFY(model.repositoryViewModel().repositoryLogo().isNull());
        auto *detail = window.findChild<DetailView *>();

        struct Case {
            const char *file;
            QString shown;
        };
        const Case editorCases[] = {
            {"pipe.txt", "Error loading file: It is a named pipe, not a regular file."},
            // A link shows where it points, as git keeps it.
            {"zero.txt", "/dev/zero"},
        };
        for (const Case &c : editorCases) {
            model.setSelectedFile(repo.absolutePath(c.file));
            openAndWait(model.document(), repo.absolutePath(c.file));
            auto *editor = qobject_cast<CodeEditorView *>(detail->contentWidget());
            QVERIFY2(editor, c.file);
            QCOMPARE(editor->textArea()->toPlainText(), c.shown);
            // What is shown is a message or a link's target, not the content of a regular file, so
            // it must not be open to editing.
            QVERIFY(editor->textArea()->isReadOnly());
        }
        const Case imageCases[] = {
            {"logo.png", "It is a named pipe, not a regular file."},
            {"icon.png", "It is a socket, not a regular file."},
            {"assets/logo.png", "This is a symbolic link to /dev/zero; the image it leads to is not shown."},
        };
        for (const Case &c : imageCases) {
            // The file name alone decides which view opens, so all three get an ImageViewer; the
            // type on disk decides the message in it.
            model.setSelectedFile(repo.absolutePath(c.file));
            auto *viewer = qobject_cast<ImageViewer *>(detail->contentWidget());
            QVERIFY2(viewer, c.file);
            QVERIFY(waitForImage(*viewer));
            QCOMPARE(viewer->model().errorMessage().value_or(QString()), c.shown);
        }
        ::close(sock);
    }

    void saveFromTheMenuSavesOnlyTheActiveWindowsEditor()
    {
        const QString first = write("one.txt", "one\n");
        const QString second = write("two.txt", "two\n");
        EditorDocument firstDoc;
        EditorDocument secondDoc;
        Pane activePane(firstDoc, *m_services);
        Pane inactivePane(secondDoc, *m_services);
        DetailView &active = activePane.view;
        DetailView &inactive = inactivePane.view;
        openAndWait(firstDoc, first);
        openAndWait(secondDoc, second);
        active.model().setSelection(first, false, FilePresence::present);
        inactive.model().setSelection(second, false, FilePresence::present);
        inactive.show();
        active.show();
        // Showing the windows does not settle which one is active, so it is set and then checked;
        // the rest of the test depends on it.
        QApplication::setActiveWindow(&active);
        QVERIFY(active.isActiveWindow() && !inactive.isActiveWindow());
        // Edited after the activation moved, so no focus change saves either of them first.
        qobject_cast<CodeEditorView *>(active.contentWidget())->textArea()->setPlainText("one edited\n");
        qobject_cast<CodeEditorView *>(inactive.contentWidget())->textArea()->setPlainText("two edited\n");

        // Both panes get their services from the same object and both have unsaved edits, so only
        // being active tells them apart. The save is done by the time post() returns, since the
        // files are read with no wait.
        TestServices::processNotifications().post(NotificationNames::saveFile);
        QCOMPARE(read(first), QByteArray("one edited\n"));
        QCOMPARE(read(second), QByteArray("two\n"));
    }

private:
    QString write(const QString &name, const QByteArray &bytes) { return m_scratch->write(name, bytes); }
    // Stands in for another program writing the file. Opening with WriteOnly empties the file
    // first, so the new text replaces the old one whatever their lengths.
    static void overwrite(const QString &path, const char *text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    /// Opens `path` in `doc` unless it is open already, and waits until its text is shown.
    static void openAndWait(EditorDocument &doc, const QString &path)
    {
        // The spy is made before open(), so the signal cannot be missed. A document that has
        // already finished loading skips the wait, which would otherwise run until its limit.
        QSignalSpy loaded(&doc, &EditorDocument::loaded);
        if (doc.path() != path)
            doc.open(path);
        if (doc.isLoading())
            QVERIFY(loaded.wait(10000));
    }

    /// Opens `path` in the editor's document and waits until it is shown and coloured.
    static void openAndColour(CodeEditorView &editor, const QString &path)
    {
        QSignalSpy applied(editor.highlighter(), &SpanHighlighter::spansApplied);
        openAndWait(*editor.document(), path);
        // The colours may arrive while openAndWait() is still running the event loop. Waiting is
        // right only if none have, because wait() needs a further signal.
        if (applied.isEmpty())
            QVERIFY(applied.wait(10000));
    }

    // Returns true for a picture that failed to load as well, so callers check errorMessage()
    // themselves. Only a signal sent after the call counts, and false means that none came within
    // 10 seconds.
    static bool waitForImage(ImageViewer &viewer)
    {
        QSignalSpy loaded(&viewer, &ImageViewer::loaded);
        return loaded.wait(10000);
    }

    static void loadRepository(MainWindowViewModel &model, const QString &path)
    {
        QSignalSpy finished(&model.repositoryViewModel().loader(), &RepositoryLoader::loadFinished);
        model.repositoryViewModel().loadRepository(path);
        QVERIFY(finished.wait(20000));
        // The signal's first argument tells whether the load succeeded; a load that ended in
        // failure also sends it, so waiting alone is not enough.
        QCOMPARE(finished.first().first().toBool(), true);
    }

    // Binding a Unix socket creates a socket file at the path. The caller gets the descriptor and
    // must close it; -1 means that no file was made.
    static int bindSocket(const QString &path)
    {
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The structure starts zeroed and at most one byte less than the array is copied, so the
        // path always ends in a zero. A path must fit in sun_path, which is short, to be bound
        // under its full name.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        if (::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(sock);
            return -1;
        }
        return sock;
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // The placeholder makes a file that cannot be opened differ from an empty one in the
        // comparisons.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Declared before the services, so that even without cleanup() the folder and its preferences
    // are destroyed after them.
    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<TestServices> m_services;
};

ZW_QTEST_MAIN(tst_EditorViews)
#include "tst_EditorViews.moc"
