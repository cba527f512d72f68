// The window peer: a minimal Qt Widgets program that shows one QWidget and runs its loop.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget widget;
    widget.setWindowTitle(QStringLiteral("QtOneWidget"));
    widget.resize(220, 270);
    widget.show();
    return app.exec();
}
