#include "ApplicationMain.h"

#include "ZeltoWorksApp.h"

#include <QApplication>
#include <QIcon>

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
    return app.exec();
}
