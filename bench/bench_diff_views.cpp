// Figures for the widgets on large inputs: a 20,000-line file with 2,000 changed lines parsed
// and its unified and side-by-side views shown (first screen painted, then the passes that
// take in the remaining rows); a file that became one
// line of 1 MB and of 10 MB, in each of the three views and through the whole diff view (the
// longest time the event loop is held); and typing into a 10,000-line highlighted source
// file (time per keystroke, and the debounced recolouring).
// Run under QT_QPA_PLATFORM=offscreen; `--large-diff` runs only the 20,000-line diff, and
// `--in-window` only its side-by-side view built into a window already on screen.
#include "Models/DiffParser.h"
#include "Models/SyntaxHighlighting.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Editor/EditorSettings.h"
#include "Views/Diff/DiffLinesView.h"
#include "Views/Diff/MinimalSideBySideView.h"
#include "Views/Diff/OptimizedSideBySideView.h"
#include "Views/Editor/CodeEditorView.h"
#include "Views/Editor/ImageViewer.h"
#include "Views/Editor/SpanHighlighter.h"
#include "Views/Diff/DiffView.h"
#include "Services/AnthropicClient.h"
#include "support/TestServices.h"
#include "Services/Preferences.h"
#include "ViewModels/Diff/DiffDisplayOptions.h"
#include "Views/Common/WidgetPrompter.h"
#include "ViewModels/Diff/DiffViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <cstdio>

namespace {

// The editor asks nothing while a benchmark drives it; a real prompter keeps it honest if it does.
/// The program's services for the benchmark, on a preferences file of its own.
TestServices &benchServices()
{
    static TestServices services;
    return services;
}

Prompter &benchPrompter()
{
    static WidgetPrompter prompter;
    return prompter;
}


/// CPU time of the calling thread: on a busy machine, wall time also counts the time the
/// thread waited for a core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void paintNow(QWidget &widget)
{
    widget.show();
    widget.repaint();
    QCoreApplication::processEvents();
}

/// Runs the event loop until every column holds all its rows; the longest pass in ms.
double untilFilled(std::initializer_list<DiffLinesView *> columns)
{
    double longest = 0;
    while (std::any_of(columns.begin(), columns.end(), [](DiffLinesView *c) { return !c->isFilled(); })) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, pass.nsecsElapsed() / 1e6);
    }
    return longest;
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

    // The end of a line cut for length, where its marker is.
    QString longLine;
    for (int i = 0; longLine.size() < 1000 * 1000; ++i)
        longLine += QStringLiteral("{\"id\":%1,\"tags\":[\"a\",\"b\"]},").arg(i);
    DiffLinesView cut(true);
    cut.resize(900, 300);
    cut.setLines({DiffLine{std::nullopt, QStringLiteral("@@ -1 +1,2 @@"), DiffLine::ChangeType::contextSeparator},
                  DiffLine{1, QStringLiteral("[]"), DiffLine::ChangeType::removed},
                  DiffLine{1, longLine, DiffLine::ChangeType::added},
                  DiffLine{2, QStringLiteral("// end"), DiffLine::ChangeType::added}});
    paintNow(cut);
    cut.verticalScrollBar()->setValue(cut.verticalScrollBar()->maximum());
    paintNow(cut);
    cut.grab().save(folder + QStringLiteral("/diff-long-line.png"));

    OptimizedSideBySideView sideBySide(parsed, path);
    sideBySide.resize(1100, 500);
    paintNow(sideBySide);
    sideBySide.grab().save(folder + QStringLiteral("/diff-side-by-side.png"));

    DiffDisplayOptions options(benchServices().prefs(), benchServices().services().anthropic);
    auto model = DiffViewModel::make(path, getDiff);
    model->load();
    DiffView view(model, options);
    view.resize(1000, 500);
    view.show();
    for (int i = 0; i < 50 && !view.contentWidget(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    paintNow(view);
    view.grab().save(folder + QStringLiteral("/diff-view.png"));

    EditorDocument document;
    EditorSettings settings(benchServices().prefs());
    CodeEditorView editor(document, benchPrompter(), settings);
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

/// A tracked file whose few short lines became one line of `size` characters.
void longLine(qsizetype size)
{
    QString line;
    line.reserve(size + 16);
    for (int i = 0; line.size() < size; ++i)
        line += QStringLiteral("{\"k%1\":[%1,\"v\"]},").arg(i);
    line.truncate(size);
    const QString text = line + QLatin1Char('\n');
    const QString diff = QStringLiteral("diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1,3 +1 @@\n-a\n-b\n-c\n+") + text;
    const double megabytes = size / 1e6;

    QElapsedTimer timer;
    timer.start();
    const ProcessedDiff parsed = DiffParser::processGitDiff(diff, text);
    const double parseMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const double cpu = threadCpuMs();
    {
        DiffLinesView unified(true);
        unified.resize(1000, 800);
        unified.setLines(parsed.unifiedLines);
        paintNow(unified);
    }
    const double unifiedMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    {
        MinimalSideBySideView minimal(parsed, QStringLiteral("f.json"));
        minimal.resize(1400, 800);
        paintNow(minimal);
    }
    const double minimalMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    {
        OptimizedSideBySideView enhanced(parsed, QStringLiteral("f.json"));
        enhanced.resize(1400, 800);
        paintNow(enhanced);
    }
    const double enhancedMs = timer.nsecsElapsed() / 1e6;
    std::printf("%.0f MB single line: parse %.1f ms (worker thread); built and first screen painted: unified %.1f ms, "
                "minimal side by side %.1f ms, enhanced side by side %.1f ms (CPU %.1f ms for all three)\n",
                megabytes, parseMs, unifiedMs, minimalMs, enhancedMs, threadCpuMs() - cpu);

    // The whole diff view as the window shows it: the file is read and parsed on a worker, so
    // what counts is the longest single pass of the event loop until the diff is on screen.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    file.close();
    Preferences &prefs = benchServices().prefs();
    for (const bool enhanced : {false, true}) {
        prefs.setValue(QStringLiteral("useEnhancedSideBySide"), enhanced);
        DiffDisplayOptions options(prefs, benchServices().services().anthropic);
        auto model = DiffViewModel::make(path, [diff](const QString &) { return diff; });
        DiffView view(model, options);
        view.resize(1400, 800);
        bool shown = false;
        QObject::connect(&view, &DiffView::displayUpdated, &view, [&shown] { shown = true; });
        double longest = 0, longestCpu = 0;
        QElapsedTimer total;
        total.start();
        model->load();
        view.show();
        while (!shown && total.elapsed() < 60000) {
            QElapsedTimer pass;
            pass.start();
            const double cpu = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, pass.nsecsElapsed() / 1e6);
            longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
            QThread::usleep(200);
        }
        QElapsedTimer paint;
        paint.start();
        view.repaint();
        std::printf("  diff view, %s side by side: on screen after %.1f ms, longest event-loop pass %.1f ms "
                    "(%.1f ms of the window thread's CPU), then a full repaint %.1f ms\n",
                    enhanced ? "enhanced" : "minimal", total.nsecsElapsed() / 1e6, longest, longestCpu,
                    paint.nsecsElapsed() / 1e6);
        if (enhanced) {
            QElapsedTimer toggle;
            toggle.start();
            view.viewModel()->setShowSideBySide(false);
            view.repaint();
            std::printf("  switching it to unified: %.1f ms\n", toggle.nsecsElapsed() / 1e6);
        }
    }
}

/// The side-by-side view as the app shows it: built into a window that is already on screen,
/// so the window's backing store and the fonts exist and only the view and its text are new.
void sideBySideInWindow(const QString &diff, const QString &text, int runs)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("No file selected"), &window));
    window.resize(1400, 800);
    paintNow(window);
    for (int run = 0; run < runs; ++run) {
        const ProcessedDiff parsed = DiffParser::processGitDiff(diff, text);
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        auto *view = new OptimizedSideBySideView(parsed, QStringLiteral("f.swift"), &window);
        layout->addWidget(view, 1);
        view->show();
        window.repaint();
        const double firstScreen = timer.nsecsElapsed() / 1e6, firstCpu = threadCpuMs() - cpu;
        const double longest = untilFilled({view->leftColumn(), view->rightColumn()});
        std::printf("20,000-line diff in a window on screen: side-by-side first screen %.1f ms (CPU %.1f ms); "
                    "every row in after %.1f ms, longest pass %.1f ms\n",
                    firstScreen, firstCpu, timer.nsecsElapsed() / 1e6, longest);
        delete view;
    }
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

    if (argc == 2 && QByteArray(argv[1]) == "--in-window") {
        sideBySideInWindow(diff, text, 5);
        return 0;
    }

    // The first runs also pay for a fresh heap (page faults are dear on a virtual machine).
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        double cpu = threadCpuMs();
        const ProcessedDiff parsed = DiffParser::processGitDiff(diff, text);
        const double parseMs = timer.nsecsElapsed() / 1e6;
        DiffLinesView unified(true);
        unified.resize(1000, 800);
        unified.setLines(parsed.unifiedLines);
        unified.show();
        unified.repaint();
        const double unifiedMs = timer.nsecsElapsed() / 1e6;
        const double unifiedCpu = threadCpuMs() - cpu;
        untilFilled({&unified});
        timer.restart();
        cpu = threadCpuMs();
        OptimizedSideBySideView sideBySide(parsed, QStringLiteral("f.swift"));
        sideBySide.resize(1400, 800);
        sideBySide.show();
        sideBySide.repaint();
        const double sideMs = timer.nsecsElapsed() / 1e6, sideCpu = threadCpuMs() - cpu;
        const double longest = untilFilled({sideBySide.leftColumn(), sideBySide.rightColumn()});
        std::printf("20,000-line diff, 2,000 changed: parse %.1f ms, parse + unified first screen %.1f ms (CPU %.1f ms), "
                    "side-by-side first screen %.1f ms (CPU %.1f ms), every row in after %.1f ms (longest pass %.1f ms)\n",
                    parseMs, unifiedMs, unifiedCpu, sideMs, sideCpu, timer.nsecsElapsed() / 1e6, longest);
    }

    // `--large-diff` stops here, for profiling those views alone.
    if (argc == 2 && QByteArray(argv[1]) == "--large-diff")
        return 0;
    longLine(1000 * 1000);
    longLine(10 * 1000 * 1000);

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
    EditorSettings settings(benchServices().prefs());
    CodeEditorView editor(document, benchPrompter(), settings);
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
