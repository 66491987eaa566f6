#include "ZeltoWorksApp.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    // The resources live in a static library; nothing else pulls them in.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZeltoWorks"));
    QApplication::setApplicationVersion(QStringLiteral(ZW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zeltoworks"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zeltoworks.svg")));
    ZeltoWorksApp zeltoWorks;
    zeltoWorks.start(QApplication::arguments());
    return app.exec();
}
