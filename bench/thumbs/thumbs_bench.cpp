// thumbs_bench [COUNT] [PICTURE_FOLDER...]: makes a catalogue topic of COUNT
// pictures (default 2000) cycling through the .bmp/.ico/.emf/.wmf files of the
// folders (default: the project's corpus), then times
//   decode   reading, decoding and making both thumbnails of every picture,
//            one after another, no window (the machine's decode-only time);
//   refresh  the main window's RefreshPictures: how long the window is busy;
//   visible  until every thumbnail on screen is there;
//   all      until every thumbnail is there;
// and the longest pause of the event loop while the thumbnails are made.
// Figures are printed as ratios to the decode-only time.
#include "glyra/datafile.h"
#include "main.h"
#include "glyra/graphic.h"
#include "toolbox/testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <filesystem>

using namespace glyra;
namespace fs = std::filesystem;

namespace {

class NoDialogs : public toolbox::ui::QtDialogs {
public:
    toolbox::ui::ModalResult messageBox(QWidget *, const toolbox::ui::MessageRequest &r) override
    {
        std::fprintf(stderr, "message: %s\n", r.text.toUtf8().constData());
        return toolbox::ui::mrOk;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::vector<std::string> folders;
    for (int i = 2; i < argc; ++i)
        folders.push_back(argv[i]);
    if (folders.empty())
        for (const char *sub : {"bmp", "ico", "emf", "wmf"})
            folders.push_back(std::string(TOOLBOX_SOURCE_DIR) + "/../shared/corpus/pictures/" + sub);
    std::vector<std::string> files;
    for (const std::string &folder : folders)
        for (const auto &e : fs::directory_iterator(folder))
            if (KindFromExtension(e.path().string()) != TPictureKind::None)
                files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no pictures found\n");
        return 2;
    }

    toolbox::testing::TempDir dir;
    {
        CatalogueFiles catalogue(dir.path());
        CreateDataFile(catalogue.DataFileName());
        TTopic *topic = catalogue.Topics.Topics(catalogue.Topics.Add(std::make_unique<TTopic>("all")));
        TGlyraPicture picture;
        int used = 0;
        for (size_t i = 0; int(topic->Items.Count()) < count; ++i) {
            try {
                picture.LoadFromFile(files[i % files.size()]);
            } catch (const std::exception &) {
                if (i > files.size() && used == 0)
                    return 2;
                continue;
            }
            ++used;
            topic->AddBmp(fs::path(files[i % files.size()]).filename().string(),
                          picture.AppendToDataFile(catalogue.DataFileName()));
        }
        catalogue.SaveList();
    }
    std::printf("%d pictures from %zu files, data file %.1f MB\n", count, files.size(),
                double(fs::file_size(dir.path() + "/glyra.dat")) / 1e6);

    // Decode only.
    QElapsedTimer timer;
    timer.start();
    {
        CatalogueFiles catalogue(dir.path());
        catalogue.LoadList();
        const QColor bg(0xef, 0xef, 0xef);
        TGlyraPicture picture;
        for (int i = 0; i < count; ++i) {
            picture.LoadFromDataFile(catalogue.DataFileName(), catalogue.Topics.Bmp(0, i)->Offset);
            const TGraphic graphic(picture);
            GraphicThumbnail(graphic, 32, bg);
            GraphicThumbnail(graphic, 16, bg);
        }
    }
    const double decode = double(timer.nsecsElapsed()) / 1e6;

    NoDialogs dialogs;
    TMainForm::Services services;
    services.dialogs = &dialogs;
    services.dataFolder = dir.path();
    TMainForm form(services);
    form.resize(800, 600);
    form.show();
    QApplication::processEvents();
    // Show the empty topic first, then time the refresh of the full one.
    form.BmpListView->ClearPictures();
    QApplication::processEvents();

    QElapsedTimer gapTimer;
    qint64 longestGap = 0, lastTick = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = gapTimer.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    timer.restart();
    form.RefreshPictures();
    const double refresh = double(timer.nsecsElapsed()) / 1e6;
    gapTimer.start();
    ticker.start();
    double visible = -1;
    while (form.BmpListView->ThumbnailsBusy()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (visible < 0) {
            bool all = true;
            for (int r = 0; r < form.BmpListView->ItemCount() && all; ++r)
                if (form.BmpListView->IsRowVisible(r) && form.BmpListView->LargeImage(form.BmpListView->ImageIndex(r)).isNull())
                    all = false;
            if (all)
                visible = double(timer.nsecsElapsed()) / 1e6;
        }
    }
    const double total = double(timer.nsecsElapsed()) / 1e6;
    ticker.stop();
    std::printf("decode only        %8.1f ms  1.00\n", decode);
    std::printf("refresh (blocked)  %8.1f ms  %.3f\n", refresh, refresh / decode);
    std::printf("visible thumbnails %8.1f ms  %.3f\n", visible, visible / decode);
    std::printf("all thumbnails     %8.1f ms  %.3f\n", total, total / decode);
    std::printf("longest event-loop pause while decoding %.1f ms (%.3f of decode only)\n", double(longestGap) / 1e6,
                double(longestGap) / 1e6 / decode);
    std::printf("thumbnails made %d of %d\n", form.BmpListView->ThumbnailsDone(), form.BmpListView->ThumbnailsWanted());
    return 0;
}
