// tessaro: a source editor for Object Pascal files.
#include "sdimain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    tessaro::TfrmEditor::Services services;
    services.dialogs = &toolbox::ui::defaultDialogs();
    QStringList args = QApplication::arguments();
    // The first entry is the program itself; the editor window receives only the arguments that
    // follow it on the command line.
    args.removeFirst();
    tessaro::TfrmEditor frmEditor(services, args);
    frmEditor.show();
    return app.exec();
}
