// trovix-grep: the expert's search engine from a shell. Prints the result tree
// (file lines, then their line entries indented) and the final status line.
#include "searchthread.h"
#include "toolbox/version.h"

#include <QCoreApplication>

#include <cstdio>
#include <getopt.h>
#include <string>

using namespace trovix;

namespace {

const char kUsage[] =
    "Usage: trovix-grep [options] TEXT FILESPEC\n"
    "Searches the files named by FILESPEC for TEXT, as the Trovix search window does.\n"
    "FILESPEC holds items separated by \";\": a directory and mask (src/*.pas), or a\n"
    "directory, searched for each default extension.\n"
    "\n"
    "  -c, --case-sensitive      match case (default: Windows-1252 upper-casing)\n"
    "  -w, --whole-words         whole words only\n"
    "  -x, --expressions         TEXT is an expression: ^c $ ? \\c *c +c *? +? [set] [~set]\n"
    "  -r, --subdirs             descend into subdirectories\n"
    "  -n, --line-numbers        line entries begin with the line number\n"
    "  -l, --filenames-only      list the files only\n"
    "  -a, --auto-update         print each file's results as soon as it is searched\n"
    "  -e, --expand-list         expand the file nodes (the printed tree always is)\n"
    "  -d, --default-exts=EXTS   extensions for directory items (default \"pas;dpr;inc\")\n"
    "  -h, --help                show this text\n"
    "      --version             show the version\n"
    "\n"
    "Exit status: 0 when something was found, 1 when nothing, 2 on an error.\n";

class ConsoleView : public TSearchResultView {
public:
    int AddFileNode(const TSearchResult &entry) override
    {
        Write(entry.Text);
        return Files++;
    }
    void AddLineNode(int, const TSearchResult &entry) override { Write("  " + entry.Text); }
    void SelectNode(int) override {}
    void ExpandNode(int) override {}
    void ExpandAll() override {}
    std::string StatusText() const override { return Status; }
    void SetStatusText(const std::string &text) override { Status = text; }
    void ShowError(const std::string &text) override
    {
        std::fflush(stdout);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        Failed = true;
    }

    int Files = 0;
    bool Failed = false;

private:
    static void Write(const std::string &line)
    {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::string Status;
};

} // namespace

int main(int argc, char **argv)
{
    static const option longOptions[] = {
        {"case-sensitive", no_argument, nullptr, 'c'}, {"whole-words", no_argument, nullptr, 'w'},
        {"expressions", no_argument, nullptr, 'x'},    {"subdirs", no_argument, nullptr, 'r'},
        {"line-numbers", no_argument, nullptr, 'n'},   {"filenames-only", no_argument, nullptr, 'l'},
        {"auto-update", no_argument, nullptr, 'a'},    {"expand-list", no_argument, nullptr, 'e'},
        {"default-exts", required_argument, nullptr, 'd'}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    TSearchInfo info;
    info.DefaultExts = "pas;dpr;inc";
    int c;
    while ((c = getopt_long(argc, argv, "cwxrnlaed:h", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'c': info.Options |= soCaseSensitive; break;
        case 'w': info.Options |= soWholeWords; break;
        case 'x': info.Options |= soExpressions; break;
        case 'r': info.Options |= soSubDirs; break;
        case 'n': info.Options |= soLineNumbers; break;
        case 'l': info.Options |= soFilenamesOnly; break;
        case 'a': info.Options |= soAutoUpdate; break;
        case 'e': info.Options |= soExpandList; break;
        case 'd': info.DefaultExts = optarg; break;
        case 'h': std::fputs(kUsage, stdout); return 0;
        case 'V': std::puts("trovix-grep " TOOLBOX_VERSION); return 0;
        default: std::fputs(kUsage, stderr); return 2;
        }
    }
    if (argc - optind != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Arguments stay bytes, as the window's texts are.
    info.SearchText = argv[optind];
    info.FileSpec = argv[optind + 1];

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

    QCoreApplication app(argc, argv);
    ConsoleView view;
    auto *thread = new TSearchThread(info, view, nullptr);
    QObject::connect(thread, &QThread::finished, &app, &QCoreApplication::quit);
    app.exec();
    if (view.Failed)
        return 2;
    std::fwrite(view.StatusText().data(), 1, view.StatusText().size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return view.Files > 0 ? 0 : 1;
}
