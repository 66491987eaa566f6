#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZeltoWorks"));
    QApplication::setApplicationVersion(QStringLiteral(ZW_VERSION));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ZeltoWorks"));
    window.setMinimumSize(800, 600);
    const QStringList args = QApplication::arguments();
    window.setCentralWidget(new QLabel(args.size() > 1 ? args.at(1) : QStringLiteral("No repository")));
    window.show();
    return app.exec();
}
