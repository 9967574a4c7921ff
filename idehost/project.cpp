/*
 * Finds a project's units by reading the first uses clause of its source. A small tokenizer skips
 * whitespace and comments, keeping the text of the last brace comment so that the form name
 * written after an entry can be recovered. ParseUsesClause reads tokens up to the uses keyword,
 * then collects each entry's name, in-path and form name. ReadProjectUnits turns each entry into
 * an absolute file: in-paths are resolved against the project's folder, and plain names are
 * matched case-insensitively to .pas or .pp files beside the project, with names that have no such
 * file dropped.
 */
#include "project.h"
#include "localnames.h"

#include "toolbox/ansi.h"
#include "toolbox/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <map>

namespace idehost {

namespace {

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A small Object Pascal tokenizer: identifiers, strings and single
// characters; comments are skipped, except that the text of the last brace
// comment is kept for the form name after a uses entry.
class Lexer {
public:
    // End comes back with empty text once the input is used up; Char covers any other single
    // character, such as ',' or ';'.
    enum Kind { End, Ident, String, Char };
    struct Token {
        Kind kind = End;
        std::string text;
    };

    explicit Lexer(std::string_view s) : S(s) {}

    Token next()
    {
        skip();
        Token t;
        if (P >= S.size())
            return t;
        const char c = S[P];
        if (identStart(c)) {
            const size_t b = P;
            // A dot joins identifier parts only when a letter or underscore follows it, so
            // "System.SysUtils" is one token, while the dot in "end." becomes its own Char.
            while (P < S.size() && (identChar(S[P]) || (S[P] == '.' && P + 1 < S.size() && identStart(S[P + 1]))))
                ++P;
            t.kind = Ident;
            t.text = std::string(S.substr(b, P - b));
        } else if (c == '\'') {
            t.kind = String;
            ++P;
            // A doubled quote inside a string stands for one quote, so 'it''s' yields it's. An
            // unterminated string runs to the end of the input.
            while (P < S.size()) {
                if (S[P] == '\'') {
                    if (P + 1 < S.size() && S[P + 1] == '\'') {
                        t.text += '\'';
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                t.text += S[P++];
            }
        } else {
            t.kind = Char;
            t.text = std::string(1, c);
            ++P;
        }
        return t;
    }

    // The brace comment met by the last skip, when it was not a directive.
    std::string LastComment;

private:
    void skip()
    {
        // Cleared on each call, so after next() it holds only a comment skipped just before the
        // token returned.
        LastComment.clear();
        while (P < S.size()) {
            const char c = S[P];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++P;
            } else if (c == '{') {
                const size_t e = S.find('}', P + 1);
                const size_t stop = e == std::string_view::npos ? S.size() : e;
                // Comments that start with '$' are skipped without being kept. If several brace
                // comments follow one another, the last one wins. An unclosed brace runs to the
                // end of the input.
                if (P + 1 < S.size() && S[P + 1] != '$')
                    LastComment = std::string(S.substr(P + 1, stop - P - 1));
                P = stop == S.size() ? stop : stop + 1;
            } else if (c == '(' && P + 1 < S.size() && S[P + 1] == '*') {
                // (* *) and // comments are skipped but never kept as a form name.
                const size_t e = S.find("*)", P + 2);
                P = e == std::string_view::npos ? S.size() : e + 2;
            } else if (c == '/' && P + 1 < S.size() && S[P + 1] == '/') {
                const size_t e = S.find_first_of("\r\n", P);
                P = e == std::string_view::npos ? S.size() : e;
            } else {
                break;
            }
        }
    }

    std::string_view S;
    size_t P = 0;
};

std::string trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

} // namespace

std::vector<TUsesEntry> ParseUsesClause(std::string_view source)
{
    Lexer lex(source);
    Lexer::Token t;
    do {
        t = lex.next();
        // Meeting "implementation" before any "uses" gives no entries. Keywords compare
        // case-insensitively.
        if (t.kind == Lexer::Ident && toolbox::ansiSameText(t.text, "implementation"))
            return {}; // a unit's own clauses are not the project's
    } while (t.kind != Lexer::End && !(t.kind == Lexer::Ident && toolbox::ansiSameText(t.text, "uses")));

    std::vector<TUsesEntry> out;
    while (true) {
        t = lex.next();
        // The clause ends at the first token that is not an identifier where a name is expected,
        // such as end of input.
        if (t.kind != Lexer::Ident)
            break;
        TUsesEntry entry{t.text, {}, {}};
        t = lex.next();
        if (t.kind == Lexer::Ident && toolbox::ansiSameText(t.text, "in")) {
            t = lex.next();
            // Anything but a string after "in" stops parsing and drops the entry being built.
            if (t.kind != Lexer::String)
                break;
            entry.InPath = t.text;
            t = lex.next();
        }
        // "{Form1}" or "{DataModule1: TDataModule}" stands before the separator.
        if (!lex.LastComment.empty())
            entry.FormName = trim(lex.LastComment.substr(0, lex.LastComment.find(':')));
        out.push_back(std::move(entry));
        // Anything but a comma, usually ';', keeps this entry and ends the clause.
        if (t.kind != Lexer::Char || t.text != ",")
            break;
    }
    return out;
}

std::vector<TProjectUnit> ReadProjectUnits(const std::string &projectFile)
{
    std::string source;
    try {
        source = toolbox::readFileBytes(projectFile);
    } catch (const std::system_error &) {
        // A read failure becomes EProjectError with the message "Cannot open file <path>", which
        // the window shows to the user.
        throw EProjectError("Cannot open file " + projectFile);
    }
    const QDir dir = QFileInfo(fromLocal(projectFile)).absoluteDir();

    // Names beside the project, upper-cased, for the plain entries.
    std::map<std::string, QString> beside;
    // Maps upper-cased file names to full paths, so the plain entry Util finds util.pas whatever
    // its case on disk. When two names differ only in case, emplace keeps the first one listed.
    for (const QString &name : dir.entryList(QDir::Files)) {
        const std::string upper = toolbox::ansiUpperCase(toLocal(name));
        beside.emplace(upper, dir.filePath(name));
    }

    std::vector<TProjectUnit> units;
    for (const TUsesEntry &e : ParseUsesClause(source)) {
        QString path;
        if (!e.InPath.empty()) {
            QString written = fromLocal(e.InPath);
            // Backslashes become slashes before the path is resolved against the project's folder,
            // so a relative path such as 'sub\Main.pas' resolves; cleanPath then removes '.' and
            // '..' parts.
            written.replace(QLatin1Char('\\'), QLatin1Char('/'));
            path = QDir::cleanPath(dir.absoluteFilePath(written));
        } else {
            // .PAS is tried before .PP, so when both exist the .pas file is used.
            for (const char *ext : {".PAS", ".PP"}) {
                auto it = beside.find(toolbox::ansiUpperCase(e.Name) + ext);
                if (it != beside.end()) {
                    path = QDir::cleanPath(it->second);
                    break;
                }
            }
            if (path.isEmpty())
                continue; // a unit of a library, not of the project
        }
        // Units keep the order of the uses clause.
        units.push_back({e.Name, toLocal(path), e.FormName});
    }
    return units;
}

} // namespace idehost
