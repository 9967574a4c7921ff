// idehost [--ide 2|3] [project.dpr | project.lpr | file...]
// The IDE version comes from the argument, else from "Version" in section
// "IDE" of idehost.ini (beside the program, or in the user's settings folder
// for an installed copy), else 3.
#include "mainwindow.h"

#include "toolbox/inifile.h"
#include "toolbox/paths.h"
#include "toolbox/registry.h"
#include "toolbox/ui/dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>

#include <iostream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("idehost"));
    QApplication::setApplicationVersion(QStringLiteral(TOOLBOX_VERSION));

    const toolbox::IniFile settings(toolbox::joinPath(toolbox::userFilesFolder(toolbox::UserFiles::Settings), "idehost.ini"));
    int version = settings.readInteger("IDE", "Version", 3);
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        QString value;
        if (a == QLatin1String("--ide") && i + 1 < args.size())
            value = args[++i];
        else if (a.startsWith(QLatin1String("--ide=")))
            value = a.mid(6);
        else if (a.startsWith(QLatin1String("--"))) {
            std::cerr << "usage: idehost [--ide 2|3] [project.dpr | project.lpr | file...]\n";
            return 2;
        } else {
            files << a;
            continue;
        }
        version = value.toInt();
    }
    if (version != 2 && version != 3) {
        std::cerr << "idehost: the IDE version is 2 or 3\n";
        return 2;
    }

    idehost::TIdeMainWindow window(toolbox::ui::defaultDialogs(), version);
    window.show();
    try {
        idehost::EnsureIdeInstalled(version, idehost::DefaultRootDir(version));
    } catch (const toolbox::Exception &e) {
        // Without its registry the IDE still edits; it just finds no experts.
        toolbox::ui::defaultDialogs().message(&window, QString::fromStdString(e.message()),
                                              toolbox::ui::MsgDlgType::Error, toolbox::ui::mbOK);
    }
    window.LoadExperts();
    for (const QString &f : files) {
        const QString suffix = QFileInfo(f).suffix().toLower();
        if (suffix == QLatin1String("dpr") || suffix == QLatin1String("lpr"))
            window.OpenProject(f);
        else
            window.OpenSource(f);
    }
    const int rc = app.exec();
    window.ReleaseExperts();
    return rc;
}
