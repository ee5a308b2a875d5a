// The start-up benchmark's yardstick: the least a Qt Widgets program does to show a window of the
// main window's size, titled with its first argument.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bare"));
    window.resize(606, 311);
    window.show();
    return app.exec();
}
