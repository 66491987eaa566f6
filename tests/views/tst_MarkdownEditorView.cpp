#include <support/ScratchFolder.h>
#include <support/ScriptedPrompter.h>

#include "Platform/Clock.h"
#include "Services/TokenUsageTracker.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Editor/MarkdownEditorModel.h"
#include "Views/Editor/CodeEditorView.h"
#include "Views/Editor/MarkdownEditorView.h"
#include "Views/Editor/MarkdownPreviewView.h"
#include "Views/MainWindow/SegmentedControl.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class tst_MarkdownEditorView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scratch = std::make_unique<ScratchFolder>(); }
    void cleanup() { m_scratch.reset(); }

    void opensInThePreviewAndShowsRunControlsOnlyForSpecs()
    {
        QDir().mkpath(m_scratch->filePath("specs"));
        const QString spec = m_scratch->write("specs/1-user-spec-x.md", "# Title\n- [ ] **todo** [site](https://x.org)\n");
        const QString notes = m_scratch->write("Specs-notes.md", "plain\n");
        EditorDocument document;
        TokenUsageTracker tracker(&m_scratch->prefs(), Clock::system());
        MarkdownEditorModel model(document, m_scratch->prefs(), tracker, [] { return std::optional<QString>(); });
        ScriptedPrompter prompter;
        QString executed;
        MarkdownEditorView::Actions actions;
        actions.executeSpec = [&executed](const QString &path) { executed = path; };
        MarkdownEditorView view(document, model, prompter, m_scratch->prefs(), actions);
        QList<QUrl> opened;
        view.preview()->setLinkOpener([&opened](const QUrl &url) { opened.append(url); });
        view.show();

        QSignalSpy loaded(&document, &EditorDocument::loaded);
        document.open(spec);
        QVERIFY(loaded.wait(5000));
        QVERIFY(view.preview()->isVisible());
        QVERIFY(!view.editor()->textArea()->isVisible());
        QVERIFY(view.preview()->toPlainText().contains(QStringLiteral("Title")));
        QVERIFY(view.executeButton()->isVisible());
        // No usage recorded today: no badge, never a made-up figure.
        QVERIFY(model.badgeTokens().isEmpty());

        view.executeButton()->click();
        QCOMPARE(executed, spec);

        // Only web and mail links leave the preview.
        Q_EMIT view.preview()->anchorClicked(QUrl(QStringLiteral("https://x.org")));
        Q_EMIT view.preview()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        Q_EMIT view.preview()->anchorClicked(QUrl(QStringLiteral("other.md")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://x.org"))});

        view.findChild<SegmentedControl *>()->segment(0)->click();
        QVERIFY(view.editor()->textArea()->isVisible());
        QVERIFY(!view.preview()->isVisible());

        document.open(notes);
        QVERIFY(loaded.wait(5000));
        QVERIFY(!view.executeButton()->isVisible());
    }

    void aFailedPdfExportIsReportedNeverAsExported()
    {
        const QString path = m_scratch->write("notes.md", "# Notes\n");
        EditorDocument document;
        TokenUsageTracker tracker(&m_scratch->prefs(), Clock::system());
        MarkdownEditorModel model(document, m_scratch->prefs(), tracker, [] { return std::optional<QString>(); });
        ScriptedPrompter prompter;
        MarkdownEditorView view(document, model, prompter, m_scratch->prefs(), {});
        QSignalSpy loaded(&document, &EditorDocument::loaded);
        document.open(path);
        QVERIFY(loaded.wait(5000));

        prompter.answerSaveFile(m_scratch->filePath("no-such-folder/notes.pdf"));
        prompter.answerAlert(0);
        view.exportButton()->click();
        QCOMPARE(prompter.questions().first().kind, ScriptedPrompter::Kind::ChooseSaveFile);
        QVERIFY(prompter.questions().first().initialText.endsWith(QStringLiteral("notes.pdf")));
        QTRY_COMPARE(prompter.questions().size(), 2);
        QCOMPARE(prompter.questions().at(1).title, QStringLiteral("Export Failed"));
        QVERIFY(!view.statusLabel()->text().contains(QStringLiteral("Exported")));

        prompter.answerSaveFile(m_scratch->filePath("notes.pdf"));
        view.exportButton()->click();
        QTRY_VERIFY(view.statusLabel()->text().startsWith(QStringLiteral("Exported to notes.pdf")));
        QVERIFY(QFile::exists(m_scratch->filePath("notes.pdf")));
    }

    void theExportLineNeverSqueezesTheModeSwitchAndLeavesWithItsFile()
    {
        const QString path = m_scratch->write("a-rather-long-file-name-for-a-spec-of-some-length.md", "# Notes\n");
        const QString other = m_scratch->write("other.md", "# Other\n");
        EditorDocument document;
        TokenUsageTracker tracker(&m_scratch->prefs(), Clock::system());
        MarkdownEditorModel model(document, m_scratch->prefs(), tracker, [] { return std::optional<QString>(); });
        ScriptedPrompter prompter;
        MarkdownEditorView view(document, model, prompter, m_scratch->prefs(), {});
        view.resize(560, 400);
        view.show();
        QSignalSpy loaded(&document, &EditorDocument::loaded);
        document.open(path);
        QVERIFY(loaded.wait(5000));
        prompter.answerSaveFile(m_scratch->filePath("a-rather-long-file-name-for-a-spec-of-some-length.pdf"));
        view.exportButton()->click();
        QTRY_VERIFY(view.statusLabel()->text().startsWith(QStringLiteral("Exported to ")));
        QApplication::processEvents();
        auto *mode = view.findChild<SegmentedControl *>();
        QVERIFY(mode->width() >= mode->sizeHint().width());

        document.open(other);
        QVERIFY(loaded.wait(5000));
        QVERIFY(view.statusLabel()->text().isEmpty());
    }

private:
    std::unique_ptr<ScratchFolder> m_scratch;
};

QTEST_MAIN(tst_MarkdownEditorView)
#include "tst_MarkdownEditorView.moc"
