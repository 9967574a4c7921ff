#include "skalor.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("skalor"));
    QtFormShower shower;
    TForm1 Form1(shower);
    Form1.setProperty("applicationTitle", QString::fromLatin1(kApplicationTitle));
    if (QScreen *screen = Form1.screen()) {
        QRect frame = Form1.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        Form1.move(frame.topLeft());
    }
    Form1.show();
    return app.exec();
}
