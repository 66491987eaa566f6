// The code editor, the image viewer and the detail pane that chooses between them.
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <support/FakeClock.h>
#include <support/ScratchFolder.h>
#include <support/ScriptedPrompter.h>
#include <ViewModels/EditorDocument.h>
#include <Views/Detail/DetailView.h>
#include <Views/Diff/DiffView.h>
#include <Views/Editor/CodeEditorView.h>
#include <Views/Editor/ImageViewer.h>
#include <Views/Editor/SpanHighlighter.h>
#include <WindowManagement/NotificationNames.h>

#include <QApplication>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

class tst_EditorViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_scratch = std::make_unique<ScratchFolder>(); }
    void cleanup() { m_scratch.reset(); }

    void typingMarksUnsavedKeepsUndoAndRecolorsAfterThePause()
    {
        const QString path = write("main.py", "x = 1\n");
        FakeClock clock;
        CodeEditorView editor(path, clock);
        editor.show();
        QTextDocument *document = editor.textArea()->document();
        QVERIFY(!editor.unsavedMarker()->isVisibleTo(&editor));
        QVERIFY(!editor.saveButton()->isEnabled());
        QVERIFY2(!document->isUndoAvailable(), "highlighting the loaded text is not an edit");

        QSignalSpy dirty(editor.document(), &EditorDocument::changed);
        QTextCursor cursor(document);
        cursor.insertText("if ");
        QVERIFY(editor.unsavedMarker()->isVisibleTo(&editor));
        QVERIFY(editor.saveButton()->isEnabled());
        QCOMPARE(dirty.count(), 1);

        QSignalSpy applied(editor.highlighter(), &SpanHighlighter::spansApplied);
        clock.advance(SpanHighlighter::debounceMs);
        QVERIFY(applied.wait(5000));
        const auto formats = document->firstBlock().layout()->formats();
        QVERIFY2(!formats.isEmpty(), "the new keyword is coloured");
        QCOMPARE(formats.first().start, 0);
        QCOMPARE(formats.first().length, 2);

        document->undo();
        QCOMPARE(editor.textArea()->toPlainText(), QString("x = 1\n"));
        QVERIFY(!editor.unsavedMarker()->isVisibleTo(&editor));
        QVERIFY2(!document->isUndoAvailable(), "one undo step took back the one edit");
    }

    void recolouringAfterAnEditLeavesEveryLineRight()
    {
        QString source;
        for (int i = 0; i < 300; ++i)
            source += QStringLiteral("x = %1\n").arg(i);
        const QString path = write("many.py", source.toUtf8());
        FakeClock clock;
        CodeEditorView editor(path, clock);
        editor.show();
        QTextDocument *document = editor.textArea()->document();
        SpanHighlighter *highlighter = editor.highlighter();
        // The format covering `column` of line `line`, as drawn now.
        auto colourAt = [document](int line, int column) -> QColor {
            for (const QTextLayout::FormatRange &range : document->findBlockByNumber(line).layout()->formats())
                if (column >= range.start && column < range.start + range.length)
                    return range.format.foreground().color();
            return {};
        };
        auto settle = [&] {
            QSignalSpy applied(highlighter, &SpanHighlighter::spansApplied);
            clock.advance(SpanHighlighter::debounceMs);
            QVERIFY(applied.wait(5000));
        };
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

    void goingAwayOrLosingFocusSavesToItsOwnFile()
    {
        const QString a = write("a.txt", "alpha\n");
        const QString b = write("b.txt", "beta\n");
        {
            CodeEditorView editor(a);
            editor.textArea()->setPlainText("alpha 2\n");
        }
        QCOMPARE(read(a), QByteArray("alpha 2\n"));
        QCOMPARE(read(b), QByteArray("beta\n"));

        QWidget window;
        auto *editor = new CodeEditorView(b, &window);
        auto *other = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        editor->textArea()->setFocus();
        QTest::keyClicks(editor->textArea(), "B");
        other->setFocus();
        QTRY_COMPARE(read(b), QByteArray("Bbeta\n"));
        QVERIFY(!editor->saveButton()->isEnabled());
    }

    void afterAFailedLoadTheEditorIsReadOnly()
    {
        const QString missing = m_scratch->filePath("missing.txt");
        CodeEditorView editor(missing);
        QVERIFY(editor.textArea()->isReadOnly());
        QVERIFY(editor.textArea()->toPlainText().startsWith("Error loading file: "));
        editor.save();
        QVERIFY(!QFile::exists(missing));
    }

    void theFixedFontFallsBackToTheSystemsWhenSFMonoIsAbsent()
    {
        const QFont font = CodeEditorView::editorFont();
        if (!QFontDatabase::families().contains("SF Mono"))
            QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QCOMPARE(font.pointSizeF(), 13.0);
    }

    void imagesOfEachFormatLoadAndBadOnesSayWhy()
    {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::red);
        for (const char *format : {"png", "jpg", "bmp", "ico", "webp", "tiff"}) {
            const QString path = m_scratch->filePath(QStringLiteral("img.") + format);
            QImageWriter writer(path, format);
            QVERIFY2(writer.write(image), format);
            ImageViewer viewer(path);
            QVERIFY2(!viewer.model().errorMessage(), format);
            QCOMPARE(viewer.sizeLabel()->text(), QString("40 × 30"));
        }
        const QString svg = write("logo.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='32'>"
                                               "<rect width='64' height='32' fill='blue'/></svg>");
        QCOMPARE(ImageViewer(svg).sizeLabel()->text(), QString("64 × 32"));
        // Qt reads GIF but cannot write it: a 1 × 1 GIF by hand.
        const QString gif = write("dot.gif", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                                        "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                                                        "\x00\x02\x02" "D\x01\x00;", 43));
        QCOMPARE(ImageViewer(gif).sizeLabel()->text(), QString("1 × 1"));

        struct Case {
            QString path;
            QString error;
        };
        const QList<Case> cases = {
            {write("photo.heic", QByteArray("\0\0\0\x18" "ftypheic", 12)), "Unsupported image format or corrupted file"},
            {write("broken.png", "not an image"), "Unsupported image format or corrupted file"},
            {m_scratch->filePath("gone.png"), "File not found"},
        };
        for (const Case &c : cases) {
            ImageViewer viewer(c.path);
            QCOMPARE(viewer.model().errorMessage().value_or(QString()), c.error);
            viewer.zoomIn();
            QCOMPARE(viewer.percentLabel()->text(), QString("110%"));
        }
    }

    void imageFitsShortlyAfterLoading()
    {
        QImage image(4000, 1000, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = m_scratch->filePath("wide.png");
        QVERIFY(image.save(path));
        FakeClock clock;
        ImageViewer viewer(path, clock);
        viewer.resize(1000, 900);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.percentLabel()->text(), QString("100%"));
        clock.advance(100);
        QVERIFY(viewer.model().scale() < 0.25);
        QVERIFY(viewer.model().scale() > 0.2);
    }

    void detailPaneChoosesTheViewAndSavesTheEditorWhenTheSelectionMoves()
    {
        const QString code = write("a.swift", "let a = 1\n");
        const QString image = m_scratch->filePath("p.png");
        QImage(4, 4, QImage::Format_RGB32).save(image);
        DetailView detail;
        detail.show();
        QVERIFY(detail.currentKind() == DetailContentKind::emptyState);
        detail.setSelection(code, false);
        auto *editor = qobject_cast<CodeEditorView *>(detail.contentWidget());
        QVERIFY(editor);
        editor->textArea()->setPlainText("let a = 2\n");
        detail.setSelection(image, false);
        QVERIFY(qobject_cast<ImageViewer *>(detail.contentWidget()));
        QCOMPARE(read(code), QByteArray("let a = 2\n"));
        detail.setSelection(image, true);
        QVERIFY(qobject_cast<DiffView *>(detail.contentWidget()));

        m_scratch->prefs().setValue("selectedGPTProvider", "zelto-cli");
        QCOMPARE(detail.providerText(), QString("Provider: Zelto CLI"));
        detail.setShowTerminal(true);
        QSignalSpy hide(&detail, &DetailView::hideTerminalRequested);
        QToolButton *hideButton = nullptr;
        for (auto *button : detail.findChildren<QToolButton *>())
            if (button->toolTip() == "Hide Terminal")
                hideButton = button;
        QVERIFY(hideButton);
        hideButton->click();
        QCOMPARE(hide.count(), 1);
        detail.setShowTerminal(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto *button : detail.findChildren<QToolButton *>())
            QVERIFY(button->toolTip() != "Hide Terminal");
    }

    void saveFromTheMenuSavesOnlyTheActiveWindowsEditor()
    {
        const QString first = write("one.txt", "one\n");
        const QString second = write("two.txt", "two\n");
        DetailView active;
        DetailView inactive;
        active.setSelection(first, false);
        inactive.setSelection(second, false);
        inactive.show();
        active.show();
        QApplication::setActiveWindow(&active);
        QVERIFY(active.isActiveWindow() && !inactive.isActiveWindow());
        // Edited after the activation moved, so no focus change saves either of them first.
        qobject_cast<CodeEditorView *>(active.contentWidget())->textArea()->setPlainText("one edited\n");
        qobject_cast<CodeEditorView *>(inactive.contentWidget())->textArea()->setPlainText("two edited\n");

        NotificationCenter::shared().post(NotificationNames::saveFile);
        QCOMPARE(read(first), QByteArray("one edited\n"));
        QCOMPARE(read(second), QByteArray("two\n"));
    }

private:
    QString write(const QString &name, const QByteArray &bytes) { return m_scratch->write(name, bytes); }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<ScratchFolder> m_scratch;
};

QTEST_MAIN(tst_EditorViews)
#include "tst_EditorViews.moc"
