// Quandorexis: the program's entry point.

#include "common/widgets/QtPlatform.h"
#include "common/QtText.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MQtPlatform platform;
    SetPlatform(&platform);

    QMainWindow window;
    window.setWindowTitle(ToQString(ProductName));
    window.resize(1024, 768);
    window.show();
    int result = app.exec();
    SetPlatform(nullptr);
    return result;
}
