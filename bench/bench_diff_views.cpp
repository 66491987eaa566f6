// Figures for the widgets on large inputs: a 20,000-line file with 2,000 changed lines parsed
// and its unified and side-by-side views shown (first screen painted), and typing into a
// 10,000-line highlighted source file (time per keystroke, and the debounced recolouring).
// Run under QT_QPA_PLATFORM=offscreen.
#include "Models/DiffParser.h"
#include "Models/SyntaxHighlighting.h"
#include "ViewModels/EditorDocument.h"
#include "Views/Diff/DiffLinesView.h"
#include "Views/Diff/OptimizedSideBySideView.h"
#include "Views/Editor/CodeEditorView.h"
#include "Views/Editor/ImageViewer.h"
#include "Views/Editor/SpanHighlighter.h"
#include "Views/Diff/DiffView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

void paintNow(QWidget &widget)
{
    widget.show();
    widget.repaint();
    QCoreApplication::processEvents();
}

/// Runs the event loop until `sender` emits `signal` (at most 30 s): the views load off the UI thread.
template <typename Sender, typename Signal>
void waitFor(Sender *sender, Signal signal)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Saves pictures of the views on a small realistic file, to look at them.
void saveShots(const QString &folder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Greeter.swift"));
    const QString source = QStringLiteral(
        "import Foundation\n\n/// Greets people.\nstruct Greeter {\n    let name: String\n    var count = 0\n\n"
        "    func greet() -> String {\n        // say hello\n        return \"Hello, \\(name)!\"\n    }\n\n"
        "    mutating func bump() {\n        count += 1\n        if count > 10 { count = 0 }\n    }\n}\n");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(source.toUtf8());
    file.close();
    const QString diff = QStringLiteral(
        "diff --git a/Greeter.swift b/Greeter.swift\n--- a/Greeter.swift\n+++ b/Greeter.swift\n"
        "@@ -3,14 +3,17 @@ import Foundation\n /// Greets people.\n struct Greeter {\n     let name: String\n"
        "+    var count = 0\n \n     func greet() -> String {\n-        return \"Hi \" + name\n"
        "+        // say hello\n+        return \"Hello, \\(name)!\"\n     }\n \n-    func reset() {}\n"
        "+    mutating func bump() {\n+        count += 1\n+        if count > 10 { count = 0 }\n+    }\n }\n");
    const auto getDiff = [diff](const QString &) { return diff; };
    const ProcessedDiff parsed = DiffParser::processGitDiff(diff, source);

    DiffLinesView unified(true);
    unified.resize(900, 500);
    unified.setLines(parsed.unifiedLines);
    paintNow(unified);
    unified.grab().save(folder + QStringLiteral("/diff-unified.png"));

    OptimizedSideBySideView sideBySide(parsed, path);
    sideBySide.resize(1100, 500);
    paintNow(sideBySide);
    sideBySide.grab().save(folder + QStringLiteral("/diff-side-by-side.png"));

    DiffView view(path, getDiff);
    view.resize(1000, 500);
    view.show();
    for (int i = 0; i < 50 && !view.contentWidget(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    paintNow(view);
    view.grab().save(folder + QStringLiteral("/diff-view.png"));

    EditorDocument document;
    CodeEditorView editor(document);
    document.open(path);
    waitFor(&document, &EditorDocument::loaded);
    editor.resize(900, 500);
    paintNow(editor);
    editor.grab().save(folder + QStringLiteral("/editor.png"));

    QImage image(320, 200, QImage::Format_ARGB32);
    image.fill(QColor(0x2d, 0x7d, 0xd2));
    QPainter painter(&image);
    painter.setBrush(QColor(0xff, 0xc1, 0x07));
    painter.drawEllipse(QPoint(160, 100), 70, 70);
    painter.end();
    const QString imagePath = dir.filePath(QStringLiteral("logo.png"));
    image.save(imagePath);
    ImageViewer viewer(imagePath);
    waitFor(&viewer, &ImageViewer::loaded);
    viewer.resize(800, 500);
    paintNow(viewer);
    viewer.actualSize();
    paintNow(viewer);
    viewer.grab().save(folder + QStringLiteral("/image.png"));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--shots") {
        saveShots(QString::fromLocal8Bit(argv[2]));
        return 0;
    }

    QString text, diff = QStringLiteral("diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1,20000 +1,20000 @@\n");
    for (int i = 1; i <= 20000; ++i) {
        const QString line = QStringLiteral("    let value%1 = compute(%1) // line").arg(i);
        text += line + QLatin1Char('\n');
        diff += i % 10 == 0 ? QStringLiteral("-old%1\n+%1\n").arg(line) : QStringLiteral(" %1\n").arg(line);
    }

    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const ProcessedDiff parsed = DiffParser::processGitDiff(diff, text);
        const double parseMs = timer.nsecsElapsed() / 1e6;
        DiffLinesView unified(true);
        unified.resize(1000, 800);
        unified.setLines(parsed.unifiedLines);
        paintNow(unified);
        const double unifiedMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        OptimizedSideBySideView sideBySide(parsed, QStringLiteral("f.swift"));
        sideBySide.resize(1400, 800);
        paintNow(sideBySide);
        const double sideMs = timer.nsecsElapsed() / 1e6;
        std::printf("20,000-line diff, 2,000 changed: parse %.1f ms, parse + unified first screen %.1f ms, "
                    "side-by-side first screen %.1f ms\n",
                    parseMs, unifiedMs, sideMs);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.swift"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QString source;
        for (int i = 0; i < 10000; ++i)
            source += QStringLiteral("func f%1() -> Int { let s = \"text %1\" /* c */ return %1 } // end\n").arg(i);
        file.write(source.toUtf8());
    }
    QElapsedTimer open;
    open.start();
    EditorDocument document;
    CodeEditorView editor(document);
    editor.resize(1000, 800);
    document.open(path);
    waitFor(editor.highlighter(), &SpanHighlighter::spansApplied);
    paintNow(editor);
    std::printf("10,000-line file: open and colour %.1f ms (read and spans on workers)\n", open.nsecsElapsed() / 1e6);
    editor.textArea()->setFocus();
    QTextCursor cursor = editor.textArea()->textCursor();
    cursor.setPosition(editor.textArea()->document()->findBlockByNumber(5000).position());
    editor.textArea()->setTextCursor(cursor);
    editor.textArea()->centerCursor();
    QList<double> keys;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(editor.textArea(), &press);
        editor.textArea()->viewport()->repaint();
        keys << timer.nsecsElapsed() / 1e6;
    }
    std::sort(keys.begin(), keys.end());
    std::printf("typing in it: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms per keystroke\n",
                keys[keys.size() / 2], keys[keys.size() * 95 / 100], keys.last());
    QElapsedTimer recolour;
    recolour.start();
    SyntaxHighlighting::computeSpans(editor.textArea()->toPlainText(), SyntaxLanguage::swift);
    const double computeMs = recolour.nsecsElapsed() / 1e6;
    recolour.restart();
    editor.highlighter()->recompute();
    waitFor(editor.highlighter(), &SpanHighlighter::spansApplied);
    const double wholeMs = recolour.nsecsElapsed() / 1e6;
    std::printf("recolouring after the typing pause: %.1f ms in all; computing the spans (a worker thread in the "
                "editor) %.1f ms, so about %.1f ms on the window's thread\n",
                wholeMs, computeMs, std::max(0.0, wholeMs - computeMs));
    return 0;
}
