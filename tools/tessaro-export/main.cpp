// tessaro-export: writes a Pascal source file highlighted as HTML, or with
// ANSI colours for a terminal, using the editor's highlighter and classes.
#include "exporter.h"
#include "toolbox/highlight/oophilit.h"
#include "toolbox/version.h"

#include "memorybudget.h"
#include "outputfile.h"
#include "sourcereader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace toolbox;

namespace {

const char kUsage[] =
    "Usage: tessaro-export [--html [--fragment] | --ansi [--true-colour]] [--built-in-classes]\n"
    "                      [-o OUTPUT] FILE\n"
    "Writes FILE (Object Pascal) highlighted as HTML (the default) or with ANSI\n"
    "colours for a terminal, with the editor's default highlight classes.\n"
    "FILE and OUTPUT may be - for the standard input and output.\n"
    "  --html               HTML page (one <pre class=\"tessaro\"> block)\n"
    "  --fragment           just the <pre> block, with inline styles\n"
    "  --ansi               text with the terminal's own colours\n"
    "  --true-colour        the editor's exact colours (24-bit, for light backgrounds)\n"
    "  --built-in-classes   the highlighter's built-in classes instead of the editor's\n"
    "  -o OUTPUT            write to OUTPUT (a file is replaced atomically) instead of stdout\n";

int usageError(const std::string &message)
{
    std::fprintf(stderr, "tessaro-export: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// A line that would need more memory than the process may take: refused
// with the size of the input, before memory runs out.
struct TooLarge {
    uint64_t bytes;
};

// Highlighting and writing a line takes at most about this many times its
// length (its text, its marks with room for the keyword pass's, the output
// in pieces); the rest of the text takes a fixed amount.
constexpr uint64_t kBytesPerLineByte = 24;

} // namespace

static int run(int argc, char **argv)
{
    bool ansi = false, builtIn = false, fragment = false, trueColour = false;
    std::string input, output;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--html")
            ansi = false;
        else if (a == "--ansi")
            ansi = true;
        else if (a == "--fragment")
            fragment = true;
        else if (a == "--true-colour" || a == "--true-color")
            trueColour = true;
        else if (a == "--built-in-classes")
            builtIn = true;
        else if (a == "-o") {
            if (i + 1 >= argc)
                return usageError("option -o needs a value");
            output = argv[++i];
        } else if (a == "--version") {
            std::puts("tessaro-export " TOOLBOX_VERSION);
            return 0;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a.size() > 1 && a[0] == '-')
            return usageError("unknown option " + a);
        else if (!haveInput) {
            input = a;
            haveInput = true;
        } else
            return usageError("only one FILE");
    }
    if (!haveInput)
        return usageError("no FILE");
    if (input.empty())
        return usageError("FILE is empty");
    if (fragment && ansi)
        return usageError("--fragment is for HTML");
    if (trueColour && !ansi)
        return usageError("--true-colour is for --ansi");

    int fd = STDIN_FILENO;
    if (input != "-") {
        fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            std::fprintf(stderr, "tessaro-export: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
            return 1;
        }
    }
    const std::string inputName = input == "-" ? "the standard input" : input;
    // The output is opened first: a file that may not be replaced is refused
    // before any work, and a killed run leaves a temporary the next removes.
    const std::string outputName = output.empty() || output == "-" ? "the standard output" : output;
    std::unique_ptr<OutputFile> out;
    try {
        out = std::make_unique<OutputFile>(output);
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "tessaro-export: cannot write %s: %s\n", outputName.c_str(), e.code().message().c_str());
        return 1;
    }

    TOOPHighlighter h;
    if (!builtIn)
        h.LoadEditorDesign();
    MemoText memo;
    memo.setHighlighter(&h);
    SourceReader reader(fd, inputName);
    // Until a byte of 0x80 or above comes, the text reads alike in either
    // encoding; the first one settles it for the whole input.
    auto utf8 = [&] { return reader.highBytesSeen() && reader.encoding() == TextEncoding::Utf8; };
    auto sink = [&](std::string_view piece) { out->write(piece); };
    auto lineGrows = [&](size_t bytes) {
        if (uint64_t(bytes) > memoryLeft() / kBytesPerLineByte)
            throw TooLarge{reader.fileSize() ? reader.fileSize() : reader.position()};
    };
    try {
        if (ansi) {
            AnsiWriter w(trueColour ? AnsiColours::TrueColour : AnsiColours::Terminal, sink);
            highlightStream(memo, [&] { return reader.next(); }, [&](const MemoText &m, int p) { w.paragraph(m, p, utf8()); },
                            lineGrows);
            w.end();
        } else {
            HtmlWriter w(pascalHtmlOptions(h, input == "-" ? "stdin" : input.substr(input.find_last_of('/') + 1), fragment),
                         sink);
            w.begin();
            highlightStream(memo, [&] { return reader.next(); }, [&](const MemoText &m, int p) { w.paragraph(m, p, utf8()); },
                            lineGrows);
            w.end();
        }
        out->commit();
    } catch (const TooLarge &t) {
        std::fprintf(stderr, "tessaro-export: %s is too large (%llu MB)\n", inputName.c_str(),
                     (unsigned long long)((t.bytes + 500000) / 1000000));
        return 1;
    } catch (const EReadError &e) {
        std::fprintf(stderr, "tessaro-export: cannot read %s: %s\n", inputName.c_str(), e.code().message().c_str());
        return 1;
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "tessaro-export: cannot write %s: %s\n", outputName.c_str(), e.code().message().c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    // Whatever goes wrong ends in a message: never an abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "tessaro-export: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tessaro-export: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tessaro-export: unexpected error\n");
    }
    return 1;
}
