// trovix-grep: the expert's search engine from a shell. Prints the result tree
// (file lines, then their line entries indented) and the final status line.
// Each file's group is printed as soon as it and the files before it are
// done, so memory does not grow with the results.
#include "trovix/bufsrch.h"
#include "toolbox/version.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <getopt.h>
#include <string>
#include <unistd.h>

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
    "  -j, --threads=N           threads reading and scanning files (default: one per core)\n"
    "  -h, --help                show this text\n"
    "      --version             show the version\n"
    "\n"
    "Exit status: 0 when something was found, 1 when nothing, 2 on an error.\n";

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A name holding control characters (a line feed above all) would break the
// one-entry-per-line output: it is written quoted for the shell, as ls does,
// with the controls as $'...' escapes. Other names are written as they are.
std::string QuotedName(const std::string &name)
{
    if (std::none_of(name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return name;
    std::string out = "'";
    bool inEscape = false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsControl(c)) {
            if (!inEscape)
                out += "'$'";
            inEscape = true;
            static const char kLetters[] = "abtnvfr"; // 7 to 13
            if (c >= 7 && c <= 13) {
                out += '\\';
                out += kLetters[c - 7];
            } else {
                char octal[5];
                std::snprintf(octal, sizeof octal, "\\%03o", c);
                out += octal;
            }
            continue;
        }
        if (inEscape)
            out += "''";
        inEscape = false;
        if (c == '\'')
            out += "'\\''";
        else
            out += ch;
    }
    out += '\'';
    return out;
}

// Standard output written with write(2), so that a failing write is seen:
// a closed pipe ends the search quietly, any other failure is reported.
class Output {
public:
    void Append(const std::string &text)
    {
        if (Failed())
            return;
        if (Buffer.size() + text.size() + 1 > kLimit)
            Flush();
        Buffer += text;
        Buffer += '\n';
    }
    bool Flush()
    {
        size_t done = 0;
        while (done < Buffer.size() && !Failed()) {
            const ssize_t n = ::write(STDOUT_FILENO, Buffer.data() + done, Buffer.size() - done);
            if (n >= 0)
                done += static_cast<size_t>(n);
            else if (errno != EINTR)
                Error = errno;
        }
        Buffer.clear();
        if (Failed() && OnFailure)
            OnFailure();
        return !Failed();
    }
    bool Failed() const { return Error != 0; }
    int Error = 0;
    std::function<void()> OnFailure;

private:
    static constexpr size_t kLimit = 1 << 16;
    std::string Buffer;
};

// Prints each file's group as it is handed over; nothing is kept after.
class ConsoleView : public TSearchResultView {
public:
    explicit ConsoleView(bool flushEachFile) : FlushEachFile(flushEachFile) {}
    int AddFileNode(const TSearchResult &entry) override
    {
        Out.Append(QuotedName(entry.Text));
        return Files++;
    }
    void AddLineNode(int, const TSearchResult &entry) override { Out.Append("  " + entry.Text); }
    void EndUpdate() override
    {
        if (FlushEachFile)
            Out.Flush();
    }
    void SelectNode(int) override {}
    void ExpandNode(int) override {}
    void ExpandAll() override {}
    std::string StatusText() const override { return Status; }
    void SetStatusText(const std::string &text) override { Status = text; }
    void ShowError(const std::string &text) override
    {
        Error = text;
        Failed = true;
    }

    Output Out;
    int Files = 0;
    bool Failed = false;
    std::string Error;

private:
    bool FlushEachFile;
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
        {"default-exts", required_argument, nullptr, 'd'}, {"threads", required_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    TSearchInfo info;
    info.DefaultExts = "pas;dpr;inc";
    unsigned threads = 0;
    int c;
    while ((c = getopt_long(argc, argv, "cwxrnlaed:j:h", longOptions, nullptr)) != -1) {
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
        case 'j': {
            char *end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            if (*optarg == 0 || *end != 0 || n < 1 || n > 256) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            threads = static_cast<unsigned>(n);
            break;
        }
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

    // A closed pipe shows up as EPIPE from write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    ConsoleView view((info.Options & soAutoUpdate) || isatty(STDOUT_FILENO));
    TSearchEngine engine(info, view, nullptr);
    engine.Streaming = true;
    engine.Workers = threads;
    view.Out.OnFailure = [&engine] { engine.Terminate(); };
    engine.Execute();
    if (view.Failed) {
        view.Out.Flush();
        std::string text = view.Error;
        const std::string &file = engine.ErrorFile();
        if (!file.empty())
            text = text.substr(0, text.size() - file.size() - 3) + " (" + QuotedName(file) + ")";
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    if (!view.Out.Failed() && !view.Failed) {
        view.Out.Append(view.StatusText());
        view.Out.Flush();
    }
    if (view.Out.Failed()) {
        if (view.Out.Error == EPIPE)
            return view.Files > 0 ? 0 : 1; // the reader has all it wanted
        std::fprintf(stderr, "trovix-grep: write error: %s\n", std::strerror(view.Out.Error));
        return 2;
    }
    if (view.Failed)
        return 2;
    return view.Files > 0 ? 0 : 1;
}
