/*
 * Turns a comma-separated script into actions on the running application, so that a picture can be
 * taken of a prepared state. Install takes the script from the arguments or the environment and
 * starts a timer; when it fires, run carries out the application-wide actions at once and gathers
 * the window steps, which it hands over as one list at the end. The fake activity and the stub
 * chat bring their own data, so those pictures need neither a network nor the real tool. Both
 * leave something behind, a timer and a temporary folder, that is still in use after run has
 * returned.
 */
#include "ScreenshotActions.h"

#include "ContentView.h"
#include "ScreenshotSteps.h"
#include "ZeltoWorksApp.h"

#include "Services/Logger.h"
#include "Services/NetworkActivityTracker.h"
#include "Views/Activity/NetworkActivityView.h"
#include "Services/ZeltoCliBridge.h"
#include "Views/Chat/ChatWindow.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <utility>

namespace {

const QString kOption = QStringLiteral("--screenshot-action=");

// Long enough for the first window to be shown before anything is put in front of it.
constexpr int kFirstActionDelayMs = 300;

// The first two operations are not ended here, so they stay listed as running; only the commit
// operation is ended, straight after it starts.
void startFakeActivity(ZeltoWorksApp &app, bool showDetails)
{
    NetworkActivityTracker &tracker = app.services().activity;
    tracker.startOperation(QStringLiteral("Pushing to remote"), NetworkActivityTracker::OperationType::github);
    tracker.startOperation(QStringLiteral("Generating AI commit message"),
                           NetworkActivityTracker::OperationType::anthropic);
    // Keeps a fresh completion on show whenever the picture is taken.
    auto *timer = new QTimer(&app);
    // The connection below holds its own copy of this lambda, count included. The direct call and
    // the first tick therefore both say "Commit successful", the second tick says "Push
    // successful", and from there the two texts alternate.
    auto complete = [&tracker, n = 0]() mutable {
        const QUuid id = tracker.startOperation(QStringLiteral("Committing changes"),
                                                NetworkActivityTracker::OperationType::github);
        tracker.endOperation(id, true, (n++ % 2) ? QStringLiteral("Push successful")
                                                 : QStringLiteral("Commit successful"));
    };
    QObject::connect(timer, &QTimer::timeout, &app, complete);
    complete();
    timer->start(2000);
    if (showDetails) {
        // The views are looked up 200 ms later, so that ones which appear because of the new
        // operations are found too.
        QTimer::singleShot(200, &app, [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *view : top->findChildren<NetworkActivityView *>())
                    view->setDetailsShown(true);
        });
    }
}

// Speaks the tool's app protocol: the first line read gets a whole reply, the second one a reply
// that is still arriving when the picture is taken.
const char kStubTool[] = R"(#!/bin/bash
n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf 'ZELTO-CIL:USER:%s\n' "$line"
  printf 'ZELTO-CIL:ASSISTANT:START\n'
  if [ "$n" -eq 1 ]; then
    printf '%s\n' 'ZELTO-CIL:ASSISTANT:CHUNK:Ask git for the commit with its file list:' \
      'ZELTO-CIL:ASSISTANT:CHUNK:\n\n    git show --stat HEAD\n\n' \
      'ZELTO-CIL:ASSISTANT:CHUNK:Each changed file is listed with the number of lines added and removed.'
    printf 'ZELTO-CIL:ASSISTANT:END\n'
  else
    printf '%s\n' 'ZELTO-CIL:ASSISTANT:CHUNK:Add --name-only and git prints just the paths:' \
      'ZELTO-CIL:ASSISTANT:CHUNK:\n\n    git show --name-only'
  fi
done
)";

// The chat window on a stub tool, two questions sent, the second reply still streaming.
void openChatWithStubTool(ZeltoWorksApp &app)
{
    // Static, because the tool runs from this folder long after the function has returned; the
    // folder is removed when the program ends.
    static QTemporaryDir folder;
    QFile tool(folder.filePath(QStringLiteral("zelto")));
    if (!tool.open(QIODevice::WriteOnly) || tool.write(kStubTool) < 0) {
        app.services().logger.log(QStringLiteral("Could not write the stub tool for the chat screenshot"),
                                  LogLevel::error, LogCategory::ui);
        return;
    }
    // Closing flushes the script and gives up write access, both needed before the system can
    // execute the file. The execute permission has to be added because a newly created file has
    // none.
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto *chat = app.openChatWindow()->findChild<ChatWindow *>();
    ChatWindowModel &model = chat->model();
    // Changes one field of the current options and keeps the rest. This has to come before
    // startOrStop, so that the bridge starts with the stub's folder.
    ZeltoCliBridge::Options options = model.bridge().options();
    options.applicationDir = folder.path();
    model.bridge().setOptions(options);
    // The signal reports stopping as well as starting. While the tool is not running, the test
    // ends before the exchange and leaves the flag alone; the first start sets it and asks both
    // questions, and a later restart asks nothing.
    QObject::connect(&model.bridge(), &ZeltoCliBridge::runningChanged, chat, [&model, asked = false]() mutable {
        if (!model.bridge().isRunning() || std::exchange(asked, true))
            return;
        model.send(QStringLiteral("How do I see which files the last commit changed?"));
        model.send(QStringLiteral("And only their names?"));
    });
    // Started only after the connection is made, so a signal sent during the start is not missed.
    model.startOrStop();
}

} // namespace

namespace ScreenshotActions {

void install(ZeltoWorksApp &app, QStringList &arguments)
{
    // The environment is only the fallback: an option replaces it, and the last of several options
    // wins. An option with nothing after the equals sign also replaces it, and then no actions
    // run.
    QString actions = qEnvironmentVariable("ZW_SCREENSHOT_ACTION");
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (it->startsWith(kOption)) {
            actions = it->mid(kOption.size());
            // Erasing returns the position of the next argument, so the loop advances by hand only
            // in the other branch; two options in a row are both removed.
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    if (actions.isEmpty())
        return;
    QTimer::singleShot(kFirstActionDelayMs, &app, [&app, actions] { run(app, actions); });
}

void run(ZeltoWorksApp &app, const QString &actions)
{
    // Window steps are held back until the loop is done. With "select=a.md,theme-dark" the theme
    // changes first and the file is selected afterwards.
    QStringList windowSteps;
    // The comma separates actions before their arguments are looked at, so an argument cannot
    // contain one: "type=a,b" becomes the step "type=a" and the unknown action "b".
    for (const QString &raw : actions.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString action = raw.trimmed();
        if (action == QStringLiteral("log-viewer")) {
            app.services().logger.log(QStringLiteral("Opened the log viewer for a screenshot"), LogLevel::debug,
                                      LogCategory::ui);
            app.openLogViewer();
        } else if (action == QStringLiteral("zelto-mode")) {
            app.appState().assignOperationMode(OperationMode::zelto);
        } else if (action == QStringLiteral("chat")) {
            app.openChatWindow();
        } else if (action == QStringLiteral("chat-reply")) {
            openChatWithStubTool(app);
        } else if (action == QStringLiteral("theme-light")) {
            app.applyColorScheme(ColorScheme::light);
        } else if (action == QStringLiteral("theme-dark")) {
            app.applyColorScheme(ColorScheme::dark);
        } else if (action == QStringLiteral("activity") || action == QStringLiteral("activity-details")) {
            startFakeActivity(app, action == QStringLiteral("activity-details"));
        } else if (action == QStringLiteral("quit")) {
            // As the menu's Quit does: every window closes, then the program ends.
            QTimer::singleShot(0, qApp, &QApplication::closeAllWindows);
        } else if (ScreenshotSteps::isWindowStep(action)) {
            windowSteps.append(action);
        } else {
            app.services().logger.log(QStringLiteral("Unknown screenshot action: ") + action, LogLevel::warning,
                                      LogCategory::ui);
        }
    }
    if (windowSteps.isEmpty())
        return;
    // Each main window open at this moment gets the same steps and works through them on its own
    // timers.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *view = qobject_cast<ContentView *>(top))
            ScreenshotSteps::run(*view, app.services(), windowSteps);
}

} // namespace ScreenshotActions
