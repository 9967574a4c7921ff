// glyra: a picture catalogue of bitmaps, icons and metafiles in named topics.
#include "main.h"

#include <QApplication>
#include <QProxyStyle>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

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

int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// A session that ends (SIGTERM, SIGHUP) closes the window like the user does,
// so the catalogue and the settings are saved.
void closeOnTerminate(QWidget *window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
        window->close();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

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
    if (MainForm.InUse)
        return 1;
    closeOnTerminate(&MainForm);
    MainForm.show();
    return app.exec();
}
