// tessaro-export: writes a Pascal source file highlighted as HTML, or with
// ANSI colours for a terminal, using the editor's highlighter and classes.
#include "exporter.h"
#include "toolbox/highlight/oophilit.h"
#include "toolbox/atomicfile.h"
#include "toolbox/version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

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

bool readAll(std::FILE *f, std::string &out)
{
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return !std::ferror(f);
}

} // namespace

int main(int argc, char **argv)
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

    std::string data;
    if (input == "-") {
        if (!readAll(stdin, data)) {
            std::fprintf(stderr, "tessaro-export: cannot read the standard input: %s\n", std::strerror(errno));
            return 1;
        }
    } else {
        try {
            data = readFileBytes(input);
        } catch (const std::system_error &e) {
            std::fprintf(stderr, "tessaro-export: cannot read %s: %s\n", input.c_str(), e.code().message().c_str());
            return 1;
        }
    }

    TOOPHighlighter h;
    if (!builtIn)
        h.LoadEditorDesign();
    MemoText memo;
    memo.setHighlighter(&h);
    // The file's encoding, found as the editor finds it.
    const DetectedEncoding encoding = detectEncoding(data);
    memo.setEncoding(encoding.encoding);
    memo.loadFromBytes(encoding.byteOrderMark ? std::string_view(data).substr(kUtf8Bom.size()) : std::string_view(data));
    data.clear();
    data.shrink_to_fit();
    memo.prepareAll();

    std::string result;
    if (ansi) {
        result = exportAnsi(memo, trueColour ? AnsiColours::TrueColour : AnsiColours::Terminal);
    } else {
        HtmlOptions options;
        options.title = input == "-" ? "stdin" : input.substr(input.find_last_of('/') + 1);
        options.fragment = fragment;
        options.className = &TOOPHighlighter::ClassName;
        result = exportHtml(memo, options);
    }
    if (output.empty() || output == "-") {
        if (std::fwrite(result.data(), 1, result.size(), stdout) != result.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "tessaro-export: cannot write the output\n");
            return 1;
        }
        return 0;
    }
    try {
        writeFileAtomically(output, result);
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "tessaro-export: cannot write %s: %s\n", output.c_str(), e.code().message().c_str());
        return 1;
    }
    return 0;
}
