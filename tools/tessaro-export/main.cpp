// tessaro-export: writes a Pascal source file highlighted as HTML, or with
// ANSI colours for a terminal, using the editor's highlighter and classes.
#include "exporter.h"
#include "oophilit.h"
#include "toolbox/atomicfile.h"
#include "toolbox/version.h"

#include <cstdio>
#include <string>
#include <system_error>

using namespace toolbox;

namespace {

const char kUsage[] =
    "Usage: tessaro-export [--html | --ansi] [--built-in-classes] [-o OUTPUT] FILE\n"
    "Writes FILE (Object Pascal) highlighted as HTML (the default) or with ANSI\n"
    "colours for a terminal, with the editor's default highlight classes.\n"
    "  --html               HTML page (one <pre> block)\n"
    "  --ansi               text with 24-bit ANSI colour sequences\n"
    "  --built-in-classes   the highlighter's built-in classes instead of the editor's\n"
    "  -o OUTPUT            write to OUTPUT (replaced atomically) instead of stdout\n";

} // namespace

int main(int argc, char **argv)
{
    bool ansi = false, builtIn = false;
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--html")
            ansi = false;
        else if (a == "--ansi")
            ansi = true;
        else if (a == "--built-in-classes")
            builtIn = true;
        else if (a == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (a == "--version") {
            std::puts("tessaro-export " TOOLBOX_VERSION);
            return 0;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "tessaro-export: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else if (input.empty())
            input = a;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (input.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string data;
    try {
        data = readFileBytes(input);
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "tessaro-export: cannot read %s: %s\n", input.c_str(), e.code().message().c_str());
        return 1;
    }

    TOOPHighlighter h;
    if (!builtIn)
        h.LoadEditorDesign();
    MemoText memo;
    memo.setHighlighter(&h);
    memo.loadFromBytes(data);
    data.clear();
    data.shrink_to_fit();
    memo.prepareAll();

    std::string title = input;
    if (size_t slash = title.find_last_of('/'); slash != std::string::npos)
        title = title.substr(slash + 1);
    std::string result = ansi ? exportAnsi(memo) : exportHtml(memo, title);
    if (output.empty()) {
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
