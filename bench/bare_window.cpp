// A bare Qt window started as the program starts: the Widgets application, one window of the main window's size
// shown maximized with one line of text in it (so that it sets up the fonts, as every window that shows text does),
// and, from the event loop's first turn, the marker file the program's first show makes ($HOME/0.rcv here).
// With --empty the window holds nothing and sets up no font. start_bench launches it beside the program to give
// the program's start its measure.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Janela"));
    if (!app.arguments().contains(QStringLiteral("--empty")))
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Uma linha de texto")));
    window.resize(1366, 768);
    window.showMaximized();
    QTimer::singleShot(0, [] {
        QFile marker(QDir::home().filePath(QStringLiteral("0.rcv")));
        if (marker.open(QIODevice::WriteOnly))
            marker.close();
    });
    return app.exec();
}
