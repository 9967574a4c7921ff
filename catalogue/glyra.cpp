// glyra: a picture catalogue of bitmaps, icons and metafiles in named topics.
#include "main.h"

#include <QApplication>
#include <QProxyStyle>

namespace {

// Hints appear once the pointer has rested for a second.
class HintPauseStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 1000;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Glyra"));
    QApplication::setStyle(new HintPauseStyle);
    glyra::TGlyraDialogs dialogs;
    glyra::TMainForm::Services services;
    services.dialogs = &dialogs;
    glyra::TMainForm MainForm(services);
    MainForm.show();
    return app.exec();
}
