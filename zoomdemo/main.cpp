#include "skalor.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Qt would append a display name to every window caption on X11, so the
    // title is the application's name.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QtFormShower shower;
    TForm1 Form1(shower);
    if (QScreen *screen = Form1.screen()) {
        QRect frame = Form1.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        Form1.move(frame.topLeft());
    }
    Form1.show();
    return app.exec();
}
