// trovixsetup2/3 and trovixremove2/3: one source, the build names the program.
#include "trovixinst.h"

#include "toolbox/paths.h"
#include "toolbox/ui/dialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return trovixinst::RunProgram(TROVIX_INSTALL_MODE, TROVIX_IDE_VERSION, toolbox::ui::defaultDialogs(),
                                  toolbox::programFolder());
}
