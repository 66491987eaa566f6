#include "ApplicationMain.h"

#include "ZeltoWorksApp.h"
#include "Services/Logger.h"
#include "Services/Preferences.h"

#include <QApplication>
#include <QIcon>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace {

// Long enough for a save or a git run that is about to end, short enough that nobody waits.
constexpr int kWorkerGraceMs = 500;

/// Once the last window is gone: Qt's own teardown would wait for every worker of the global
/// pool without limit, and a worker can be stuck for good (a git that never ends, a keyring
/// holding its prompt open). Give them a moment, then leave without waiting.
int leaveWithoutWaitingForWorkers(int exitCode)
{
    Preferences::shared().sync();
    if (QThreadPool::globalInstance()->waitForDone(kWorkerGraceMs))
        return exitCode;
    Logger::shared().log(QStringLiteral("Quitting while background work is still running"), LogLevel::warning,
                         LogCategory::general);
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace

int runZeltoWorks(int argc, char **argv, const StartHook &beforeStart)
{
    // The resources live in a static library; nothing else pulls them in.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZeltoWorks"));
    QApplication::setApplicationVersion(QStringLiteral(ZW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zeltoworks"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zeltoworks.svg")));
    ZeltoWorksApp zeltoWorks;
    QStringList arguments = QApplication::arguments();
    if (beforeStart)
        beforeStart(zeltoWorks, arguments);
    zeltoWorks.start(arguments);
    return leaveWithoutWaitingForWorkers(app.exec());
}
