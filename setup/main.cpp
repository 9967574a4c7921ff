// trovixsetup2/3 and trovixremove2/3: one source, the build names the program.
#include "trovixinst.h"

#include "toolbox/paths.h"
#include "toolbox/ui/dialogs.h"

#include <QApplication>
#include <QCoreApplication>

#include <iostream>

int main(int argc, char *argv[])
{
    if (trovixinst::Unattended()) {
        // No box is shown, so no display is needed.
        QCoreApplication app(argc, argv);
        const auto dialogs = trovixinst::UnattendedDialogs(std::cout, std::cerr);
        return trovixinst::RunProgram(TROVIX_INSTALL_MODE, TROVIX_IDE_VERSION, *dialogs, toolbox::programFolder());
    }
    QApplication app(argc, argv);
    return trovixinst::RunProgram(TROVIX_INSTALL_MODE, TROVIX_IDE_VERSION, toolbox::ui::defaultDialogs(),
                                  toolbox::programFolder());
}
