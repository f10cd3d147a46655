#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Tabrix EML Viewer - Version 10.09.01"));
    label.show();
    return app.exec();
}
