// Names, paths and messages from outside are shown as the characters they are made of. A main
// window is opened on a repository whose folder and file names are HTML (nested tables, a huge
// image) and walked in each state a user reaches: every label in the application must show its
// text as plain text, unless it is one of our own fixed rich texts, marked as such; every tool
// tip (of a widget or of a list row) that holds such a name must show it as text.
#include "support/QtTestMain.h"
#include <ContentView.h>
#include <Services/Preferences.h>
#include <ViewModels/MainWindow/MainWindowViewModel.h>
#include <ViewModels/MainWindow/RepositoryViewModel.h>
#include <Views/Editor/MarkdownEditorView.h>
#include <Views/Execution/ExecutionSheet.h>
#include <Views/FixedRichText.h>
#include <Views/MainWindow/CommitDialog.h>
#include <Views/Common/PlainToolTips.h>
#include <Views/Common/WidgetPrompter.h>
#include <Views/ZeltoMode/TopicBoardView.h>
#include <WindowManagement/AppState.h>
#include <support/GitRepoFixture.h>
#include <support/ScriptedPrompter.h>
#include <support/TestServices.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QPointer>
#include <QToolTip>
#include <QHelpEvent>
#include <QtTest>

namespace {

// A folder name that Qt's automatic format lays out as sixteen nested tables, and a file name
// that asks for a picture of 30,000 × 30,000 pixels.
const QString tables = QStringLiteral("<table><tr><td>").repeated(16);
const QString hugeImage = QStringLiteral("<img width=30000 height=30000>");

// A branch name git accepts that reads as a picture to Qt: a no-break space stands where a
// name may hold no space. (The picture is missing: shown as markup, it costs nothing but the fault.)
const QString pictureBranch = QStringLiteral("<img\u00a0src=zw-none.png>");

// True when `text` holds markup from the names above.
bool holdsOutsideMarkup(const QString &text)
{
    return text.contains(QLatin1String("<table>")) || text.contains(QLatin1String("<img "))
        || text.contains(QStringLiteral("<img\u00a0"));
}

// Qt's tool tips and automatic labels read a text as rich when its first line looks like markup.
bool shownAsRichText(const QString &text, Qt::TextFormat format)
{
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

QString describe(const QWidget *w)
{
    QStringList chain;
    for (const QObject *o = w; o; o = o->parent())
        chain.prepend(QString::fromLatin1(o->metaObject()->className())
                      + (o->objectName().isEmpty() ? QString() : QLatin1Char('#') + o->objectName()));
    return chain.join(QStringLiteral(" > "));
}

void checkToolTip(const QString &tip, const QString &where, QStringList &faults)
{
    if (holdsOutsideMarkup(tip) && shownAsRichText(tip, Qt::AutoText))
        faults << QStringLiteral("tool tip of %1 shows a name as markup: %2").arg(where, tip.left(80));
}

// Every fault in the widgets that exist now: labels that show (or could show) rich text
// without being ours, our rich labels holding outside markup, tool tips of widgets and rows.
QStringList faultsInAllWidgets()
{
    QStringList faults;
    for (QWidget *w : QApplication::allWidgets()) {
        // The tool tip's own label is checked as it is shown (faultsInShownToolTips).
        if (auto *label = qobject_cast<QLabel *>(w); label && label->objectName() != QLatin1String("qtooltip_label")) {
            const bool ours = label->property(FixedRichText::property).toBool();
            if (ours && holdsOutsideMarkup(label->text()))
                faults << QStringLiteral("fixed rich text holds a name: %1").arg(describe(label));
            else if (!ours && label->textFormat() != Qt::PlainText && !label->text().isEmpty()
                     && (holdsOutsideMarkup(label->text()) || shownAsRichText(label->text(), label->textFormat())))
                faults << QStringLiteral("label is not plain text: %1 \"%2\"").arg(describe(label), label->text().left(80));
        }
        checkToolTip(w->toolTip(), describe(w), faults);
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            QList<QModelIndex> pending{QModelIndex()};
            int visited = 0;
            while (!pending.isEmpty() && visited < 5000) {
                const QModelIndex parent = pending.takeLast();
                for (int row = 0; row < view->model()->rowCount(parent); ++row, ++visited) {
                    const QModelIndex index = view->model()->index(row, 0, parent);
                    checkToolTip(index.data(Qt::ToolTipRole).toString(), describe(view) + QStringLiteral(" row"),
                                 faults);
                    pending << index;
                }
            }
        }
    }
    faults.removeDuplicates();
    return faults;
}

// Every tool tip as the application shows it: the tool-tip event of each visible widget (for a
// list, the row under its middle), and what the tool tip then shows. `seen` collects them.
QStringList faultsInShownToolTips(QStringList &seen)
{
    QStringList faults;
    // Showing a tool tip may replace the label that showed the previous one: each widget is
    // held by a guard, and the tool tip's own label is not asked.
    QList<QPointer<QWidget>> widgets;
    for (QWidget *w : QApplication::allWidgets())
        widgets << w;
    for (const QPointer<QWidget> &w : widgets) {
        if (!w || !w->isVisible() || w->inherits("QTipLabel"))
            continue;
        const QPoint middle = w->rect().center();
        QHelpEvent help(QEvent::ToolTip, middle, w->mapToGlobal(middle));
        QApplication::sendEvent(w, &help);
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        if (shown.isEmpty())
            continue;
        seen << shown;
        if (holdsOutsideMarkup(shown) && Qt::mightBeRichText(shown))
            faults << QStringLiteral("shown tool tip of %1 reads a name as markup: %2").arg(describe(w), shown.left(80));
    }
    faults.removeDuplicates();
    return faults;
}

} // namespace

class tst_OutsideTextIsPlain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // As the application does when it starts.
        PlainToolTips::install(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void everyLabelAndToolTipShowsHostileNamesAsText()
    {
        GitRepoFixture repo;
        repo.write(tables + QStringLiteral("/notes.txt"), "one\n");
        repo.write(QStringLiteral("specs/") + tables + QStringLiteral(".md"), "# Spec\n- step\n");
        repo.write(hugeImage + QStringLiteral(".md"), "# Huge\n");
        repo.write(tables + QStringLiteral(".svg"),
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" "
                   "height=\"4\"/></svg>");
        repo.commitAll(tables);
        repo.write(tables + QStringLiteral("/notes.txt"), "two\n");
        repo.write(hugeImage + QStringLiteral(".md"), "# Huge, edited\n");
        repo.write(hugeImage + QStringLiteral(".txt"), "untracked\n");
        // A branch, its upstream's remote and a stash whose names are markup, one commit ahead.
        repo.git({QStringLiteral("switch"), QStringLiteral("-q"), QStringLiteral("-c"), pictureBranch});
        repo.git({QStringLiteral("remote"), QStringLiteral("add"), tables, repo.path() + QStringLiteral("/none.git")});
        repo.git({QStringLiteral("update-ref"), QStringLiteral("refs/remotes/") + tables + QLatin1Char('/') + pictureBranch,
                  QStringLiteral("HEAD")});
        repo.git({QStringLiteral("branch"), QStringLiteral("--set-upstream-to=") + tables + QLatin1Char('/') + pictureBranch});
        repo.write(QStringLiteral("stashed.txt"), "one\n");
        repo.git({QStringLiteral("add"), QStringLiteral("stashed.txt")});
        repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-m"), tables});
        repo.write(QStringLiteral("ahead.txt"), "one\n");
        repo.git({QStringLiteral("add"), QStringLiteral("ahead.txt")});
        repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), hugeImage});

        TestServices services;
        services.prefs().setValue(QStringLiteral("OperationMode"), QStringLiteral("Code Mode"));
        services.prefs().setValue(QStringLiteral("ShowBreadcrumbBar"), true);
        AppState app(services.prefs());
        ContentView view(app, services);
        view.resize(1200, 800);
        view.show();
        MainWindowViewModel &model = view.model();
        model.repositoryViewModel().loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.repositoryViewModel().fileTree().isEmpty(), 20000);

        QStringList faults;
        QStringList shown;
        const auto walk = [&faults, &shown](const QString &state) {
            QApplication::processEvents();
            for (const QString &fault : faultsInAllWidgets() + faultsInShownToolTips(shown))
                faults << state + QStringLiteral(": ") + fault;
        };
        // The status bar names the branch and its upstream once the ahead count is read.
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QLabel *>(QStringLiteral("statusUpstream"))->text().contains(QStringLiteral("1")),
                                 20000);
        walk(QStringLiteral("tree"));
        // The branch's tool tip was among those shown, as text.
        QVERIFY2(shown.filter(QStringLiteral("src=zw-none.png")).size() > 0, qPrintable(shown.join(QLatin1Char('\n'))));

        // The editor header and the Markdown editor, then the diff of the same file.
        model.setSelectedFile(repo.absolutePath(hugeImage + QStringLiteral(".md")));
        QTRY_VERIFY(view.findChild<MarkdownEditorView *>());
        walk(QStringLiteral("markdown editor"));
        model.setShowDiffView(true);
        walk(QStringLiteral("diff"));
        model.setShowDiffView(false);
        model.setSelectedFile(repo.absolutePath(tables + QStringLiteral("/notes.txt")));
        walk(QStringLiteral("code editor"));
        model.setSelectedFile(repo.absolutePath(tables + QStringLiteral(".svg")));
        walk(QStringLiteral("image viewer"));

        // The execution sheet of a spec with such a name.
        model.setSelectedFile(repo.absolutePath(QStringLiteral("specs/") + tables + QStringLiteral(".md")));
        MarkdownEditorView *spec = nullptr;
        QTRY_VERIFY((spec = view.findChild<MarkdownEditorView *>()) && spec->executionSheetButton()->isVisible());
        spec->executionSheetButton()->click();
        QTRY_VERIFY(view.findChild<ExecutionSheet *>());
        walk(QStringLiteral("execution sheet"));
        view.findChild<ExecutionSheet *>()->close();

        model.setShowingCommitDialog(true);
        QTRY_VERIFY(view.findChild<CommitDialog *>());
        walk(QStringLiteral("commit dialog"));
        model.setShowingCommitDialog(false);

        // The board: a topic per top-level folder.
        app.setOperationMode(OperationMode::zelto);
        QTRY_VERIFY(view.findChild<TopicBoardView *>() && view.findChild<TopicBoardView *>()->isVisible());
        walk(QStringLiteral("board"));

        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join(QLatin1Char('\n'))));
    }

    void alertsShowTheirMessageAsText()
    {
        // A failure message carries git's output and the names it mentions.
        QStringList faults;
        QTimer::singleShot(0, this, [&faults] {
            faults = faultsInAllWidgets();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    box->reject();
        });
        WidgetPrompter().alert(QStringLiteral("Commit Failed"), QStringLiteral("error: ") + tables, {},
                               Prompter::Style::Critical);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

ZW_QTEST_MAIN(tst_OutsideTextIsPlain)
#include "tst_OutsideTextIsPlain.moc"
