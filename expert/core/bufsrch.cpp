// The matcher: compiling expressions, the state machine over one line or one
// buffer, and recording matches. The skipping layer that decides which lines
// the machine sees is in bufscan.cpp.
#include "trovix/bufsrch.h"
#include "textaccess.h"

#include "toolbox/ansi.h"

#include <cstring>

namespace trovix {

namespace {

// Negative, so the MS < 0 test in WholeWord also catches it; Record swaps it for a start derived
// from P.
constexpr ptrdiff_t kUnset = PTRDIFF_MIN; // no match start
constexpr uint8_t LF = 10;
constexpr uint8_t CR = 13;

// Only ASCII letters, digits and underscore count, so every byte above 127 is a non-word byte, for
// whole-word tests and for range ends in ParseClass alike.
bool IsWordChar(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

EInOutError::EInOutError(int errorCode) : toolbox::Exception(std::strerror(errorCode)), ErrorCode(errorCode) {}

TSearchMatcher::TSearchMatcher(TSearchInfo &info, TSearchResults &results) : Info(info), Results(results) {}

// Order matters: the pattern is folded before CompileExpression so class members are parsed in
// folded form, and Pat is built only after compiling has rewritten PatternText.
void TSearchMatcher::Prepare()
{
    PatternText = Info.SearchText;
    if (PatternText.empty())
        throw ENullSearchString();
    // The identity table stays in force with soCaseSensitive, so each byte is compared as it is.
    for (int b = 0; b < 256; ++b)
        Translate[b] = static_cast<uint8_t>(b);
    if (!(Info.Options & soCaseSensitive)) {
        // Text and pattern are folded by the same upper-casing, so Translate[b] == pat[I] compares
        // like with like; a class "[a-c]" is stored as "[A-C]".
        Translate = toolbox::ansiUpperTable();
        PatternText = toolbox::ansiUpperCase(PatternText);
    }
    Expression = (Info.Options & soExpressions) != 0;
    for (auto &c : ClassTable)
        c.fill(false);
    if (Expression)
        CompileExpression();
    // Built from the compiled text, in which each class already stands as its single code byte 1
    // to 15.
    BuildPatternCodes();
    BuildPrefilter();
}

void TSearchMatcher::BuildPatternCodes()
{
    // 1-based like the machine's index; two positions of -1 beyond the end
    // stand for operands the pattern lacks (a trailing "\", "*" or "+"): no
    // byte matches them, so such an expression never completes.
    const size_t len = PatternText.size();
    // For the plain pattern "ab", Pat is {-1, 'a', 'b', -1, -1}: index 0 unused, codes at 1..len,
    // then the two guard positions.
    Pat.assign(len + 3, -1);
    for (size_t i = 0; i < len; ++i)
        Pat[i + 1] = static_cast<uint8_t>(PatternText[i]);
}

// Checks where "$", "*", "+" and "^" may stand, and replaces each "[...]" with one code byte k,
// counting up from 1.
void TSearchMatcher::CompileExpression()
{
    for (auto &c : ClassTable)
        c.fill(false);
    std::string &p = PatternText;
    int k = 1;
    size_t pos = 1;
    // pos is 1-based, and p shrinks whenever a class is replaced, so its size is read again on
    // every pass.
    while (pos <= p.size()) {
        switch (p[pos - 1]) {
        case '$':
            if (pos != p.size())
                throw EInvalidExpression(p);
            ++pos;
            break;
        case '*':
        case '+':
            if (pos == 1)
                throw EInvalidExpression(p);
            ++pos;
            break;
        case '^':
            if (pos == p.size())
                throw EInvalidExpression(p);
            ++pos;
            break;
        case '\\':
            // The escaped byte is passed over unchecked, so an escaped "*" or "[" is never taken
            // for an operator or a class here.
            pos += 2;
            break;
        case '[':
            // Returns with pos just past the class's code byte, and k already moved on to the next
            // code.
            ParseClass(pos, k);
            break;
        default:
            ++pos;
        }
    }
}

// Entered with pos on the "[" byte. A leading "~" inverts the class, and "a-z" adds a range. On
// success the class text is replaced in PatternText by the single byte k.
void TSearchMatcher::ParseClass(size_t &pos, int &k)
{
    std::string &p = PatternText;
    // Class codes are the bytes 1 to 15; a sixteenth class has no code, so the
    // expression is refused rather than matched wrongly.
    if (k > 15)
        throw EInvalidExpression(p);
    const size_t start = pos;
    std::array<bool, 256> members{};
    bool negated = false;
    auto at = [&](size_t i) { return static_cast<uint8_t>(p[i - 1]); };
    ++pos;
    if (pos <= p.size() && at(pos) == '~') {
        negated = true;
        ++pos;
    }
    if (pos > p.size())
        throw EInvalidExpression(p);
    members[at(pos)] = true; // the first member may be "]" or "-"
    ++pos;
    while (pos <= p.size()) {
        const uint8_t c = at(pos);
        if (c == '-') {
            ++pos;
            // A "-" as the last byte has no upper end: the class is unclosed.
            if (pos > p.size())
                break;
            const uint8_t hi = at(pos);
            // The byte just before the "-", which was already added as a member.
            const uint8_t lo = at(pos - 2);
            // For "[a-c]", lo is 'a' and hi is 'c'; 'b' and 'c' are set here, and 'c' is set once
            // more on the next pass. A "-" after "[" is the first member, as the existing note
            // says.
            if (!IsWordChar(hi) || hi < lo)
                throw EInvalidExpression(std::string("Invalid range: [") + char(lo) + '-' + char(hi) + ']');
            for (int b = lo + 1; b <= hi; ++b)
                members[b] = true;
            // hi is looked at again as an ordinary member
        } else if (c == ']') {
            // Inverts all 256 entries, so a negated class also holds the bytes nothing in the text
            // gave.
            if (negated)
                for (bool &m : members)
                    m = !m;
            ClassTable[k] = members;
            // For "x[ab]y", start is 2 and pos is 5: four bytes from index 1 become one code byte,
            // giving "x", 1, "y", and scanning goes on at position 3.
            p.replace(start - 1, pos - start + 1, 1, static_cast<char>(k));
            pos = start + 1;
            ++k;
            return;
        } else {
            members[c] = true;
            ++pos;
        }
    }
    // The text ran out before a "]".
    throw EInvalidExpression(p);
}

void TSearchMatcher::SetBuffer(const char *text, size_t length)
{
    Buf = reinterpret_cast<const uint8_t *>(text);
    // End is the index of the NUL, so the machines' loops, which run while P <= End, read that NUL
    // as a byte too.
    End = static_cast<ptrdiff_t>(length);
}

bool TSearchMatcher::IsWholeWord(ptrdiff_t MS, ptrdiff_t P) const
{
    // Both public wrappers read straight from the buffer set by SetBuffer.
    DirectText text{Buf};
    return WholeWord(text, MS, P);
}

bool TSearchMatcher::RecordMatch(ptrdiff_t &LS, ptrdiff_t MS, ptrdiff_t &P)
{
    DirectText text{Buf};
    return Record(text, LS, MS, P);
}

template <class Text> bool TSearchMatcher::WholeWord(Text &T, ptrdiff_t MS, ptrdiff_t P) const
{
    // After a reset in expression mode a match can complete without a known
    // start; whether it is a whole word cannot be told, so it is not one.
    if (MS == kUnset || MS < 0)
        return false;
    // The byte right after the match must not continue the word.
    if (P <= End && IsWordChar(T[P]))
        return false;
    // Neither may the byte before the match.
    if (MS > 0 && IsWordChar(T[MS - 1]))
        return false;
    // A match holding any non-word byte, such as a space, is never a whole word.
    for (ptrdiff_t q = MS; q < P; ++q)
        if (q > End || !IsWordChar(T[q]))
            return false;
    return true;
}

template <class Text> bool TSearchMatcher::Record(Text &T, ptrdiff_t &LS, ptrdiff_t MS, ptrdiff_t &P)
{
    // Nothing recorded once a stop is seen, so a cancelled search delivers
    // only what was found before.
    if (StopSeen())
        return false;
    if ((Info.Options & soWholeWords) && !WholeWord(T, MS, P))
        return false;
    // With a 5-byte pattern the limit is 250. A match at MS = 100 ending at P = 105 keeps its MS,
    // and P can then run on to 355 at most.
    const ptrdiff_t limit = 255 - static_cast<ptrdiff_t>(PatternText.size());
    if (MS == kUnset || P - MS > limit)
        MS = P - limit;
    // Extends the recorded text to the end of the line, but to no more than 255 bytes from MS.
    while (P <= End && T[P] != LF && P - MS < 255)
        ++P;
    // The first recorded match in a file adds that file's entry ahead of its lines, and it is
    // counted once.
    if (!FoundInFile) {
        Results.push_back({toolbox::upperCaseAZ(CurrentFile), 0, CurrentFile});
        ++Info.FileCount;
        FoundInFile = true;
    }
    // Only the file entry is kept, yet true is returned so the callers treat the file as found.
    if (Info.Options & soFilenamesOnly)
        return true;

    std::string text;
    if (Info.Options & soLineNumbers)
        text = std::to_string(LineCounter) + ' ';
    T.Append(text, LS, P <= End ? P : End + 1); // NULs are dropped
    // Drops trailing bytes up to 32, such as CR, tabs and spaces, including the space after the
    // line number on an empty line.
    while (!text.empty() && static_cast<uint8_t>(text.back()) <= 32)
        text.pop_back();
    Results.push_back({std::move(text), LineCounter, {}});
    ++Info.MatchCount;

    // Moves P to the start of the next line, counting its line feed. With none left, P becomes End
    // + 1 and the scan ends.
    if (P <= End && T[P] == LF) {
        ++P;
        ++LineCounter;
    } else if (P <= End) {
        const ptrdiff_t lf = T.FindLF(P, End + 1);
        if (lf <= End) {
            P = lf + 1;
            ++LineCounter;
        } else {
            P = End + 1;
        }
    }
    // The machine resumes on the next line, so a line yields at most one entry however often it
    // matches.
    LS = P;
    return true;
}

template <class Text> TSearchMatcher::LineRun TSearchMatcher::RunPlain(Text &T, ptrdiff_t P, bool oneLine)
{
    const int16_t *pat = Pat.data();
    const int len = static_cast<int>(PatternText.size());
    const bool filenamesOnly = Info.Options & soFilenamesOnly;
    ptrdiff_t LS = P;
    ptrdiff_t MS = kUnset;
    int I = 1;
    while (P <= End) {
        const uint8_t b = T[P];
        // Every line feed clears the partial match, so no match spans two lines.
        if (b == LF) {
            ++LineCounter;
            LS = P + 1;
            I = 1;
            MS = kUnset;
            ++P;
            if (oneLine)
                return {P, LineRun::Continue};
            if (StopSeen())
                return {P, LineRun::Done};
            continue;
        }
        if (Translate[b] == pat[I]) {
            // MS is taken when the first pattern byte matches.
            if (++I == 2)
                MS = P;
            ++P;
        } else if (I != 1) {
            // restart the pattern at this very byte, never at an earlier one
            I = 1;
            MS = kUnset;
            continue;
        } else {
            ++P;
            continue;
        }
        if (I == len + 1) {
            const bool recorded = Record(T, LS, MS, P);
            I = 1;
            MS = kUnset;
            // In filenames-only mode one recorded match settles the whole file.
            if (recorded && filenamesOnly)
                return {P, LineRun::Done};
            // Record has already moved P past this line.
            if (recorded && oneLine)
                return {P, LineRun::Continue};
            if (StopSeen())
                return {P, LineRun::Done};
        }
    }
    return {P, LineRun::Done};
}

template <class Text>
TSearchMatcher::LineRun TSearchMatcher::RunExpression(Text &T, ptrdiff_t P, bool oneLine)
{
    const int16_t *pat = Pat.data();
    const int len = static_cast<int>(PatternText.size());
    const bool filenamesOnly = Info.Options & soFilenamesOnly;
    ptrdiff_t LS = P;
    ptrdiff_t MS = kUnset;
    int I = 1;
    // R is the pattern index just after a lazy "*?" or "+?". On a mismatch the machine goes back
    // there rather than to 1.
    int R = 1;
    bool lazy = false;
    // A lazy jump back to R at the same byte with the same R repeats a state
    // already seen, and would loop for ever (a "*c" or "+c" right after a lazy
    // wildcard can send the machine round without consuming anything). The
    // repeat consumes the byte instead.
    ptrdiff_t jumpP = -1;
    int jumpR = -1;
    auto advance = [&] {
        if (++I == 2)
            MS = P;
    };
    auto reset = [&] {
        I = 1;
        MS = kUnset;
    };
    while (P <= End) {
        const uint8_t b = T[P];
        if (b == LF) {
            ++LineCounter;
            reset();
            R = 1;
            lazy = false;
            ++P;
            LS = P;
            if (oneLine)
                return {P, LineRun::Continue};
            if (StopSeen())
                return {P, LineRun::Done};
            continue;
        }
        const int e = pat[I];
        if (e >= 1 && e <= 15) {
            // The folded byte is looked up, matching the folded members that ParseClass stored.
            if (ClassTable[e][Translate[b]])
                advance();
            else
                reset();
            ++P;
        } else {
            switch (e) {
            case '$':
                // "$" matches only a CR byte, so it never matches a line ended by a bare line feed
                // or by the end of the text.
                if (b == CR)
                    advance();
                else
                    reset();
                ++P;
                break;
            // "?" takes any one byte. A line feed never gets here, because it was handled above.
            case '?':
                advance();
                ++P;
                break;
            case '\\':
                advance();
                if (Translate[b] == pat[I])
                    ++I;
                else
                    reset();
                ++P;
                break;
            case '^':
                if (P == LS && Translate[b] == pat[I + 1]) {
                    advance();
                    ++I;
                }
                ++P;
                break;
            case '*':
                // The operand of "*" and "+" is the element after it. A run of it, possibly empty,
                // is skipped without moving past a CR or line feed.
                advance();
                if (pat[I] == '?') {
                    advance();
                    lazy = true;
                    R = I;
                } else {
                    if (pat[I] == '\\')
                        advance();
                    const int op = pat[I];
                    while (P < End && T[P] != LF && T[P] != CR && Translate[T[P]] == op)
                        ++P;
                    advance();
                }
                break;
            case '+':
                ++I;
                if (pat[I] == '?') {
                    ++P;
                    advance();
                    lazy = true;
                    R = I;
                } else {
                    if (pat[I] == '\\')
                        ++I;
                    const int op = pat[I];
                    // "+" needs at least one operand byte here.
                    if (Translate[b] != op) {
                        reset();
                        continue; // same byte again, no completion test
                    }
                    while (P < End && T[P] != LF && T[P] != CR && Translate[T[P]] == op)
                        ++P;
                    advance();
                }
                break;
            default:
                if (Translate[b] == e) {
                    advance();
                    ++P;
                } else if (lazy) {
                    // Goes back to R at this same byte once. If it fails again from the same
                    // state, the branch below makes the wildcard swallow the byte.
                    if (I != R && !(P == jumpP && R == jumpR)) {
                        jumpP = P;
                        jumpR = R;
                        I = R;
                        continue;
                    }
                    I = R;
                    ++P;
                } else if (I != 1) {
                    reset();
                    continue;
                } else {
                    ++P;
                }
            }
        }
        // The state is cleared before Record, which moves P on to the next line.
        if (I == len + 1) {
            I = 1;
            lazy = false;
            R = 1;
            const bool recorded = Record(T, LS, MS, P);
            MS = kUnset;
            if (recorded && filenamesOnly && oneLine)
                return {P, LineRun::CountRest}; // only line feeds are left to count
            if (recorded && oneLine && !filenamesOnly)
                return {P, LineRun::Continue};
            if (StopSeen())
                return {P, LineRun::Done};
        }
    }
    return {P, LineRun::Done};
}

void TSearchMatcher::ScanPlainReference()
{
    Begin();
    DirectText text{Buf};
    RunPlain(text, 0, false);
}

void TSearchMatcher::ScanExpressionReference()
{
    Begin();
    DirectText text{Buf};
    RunExpression(text, 0, false);
}

// Expression was set by Prepare, which must have run first.
void TSearchMatcher::Scan()
{
    if (Expression)
        ScanExpression();
    else
        ScanPlain();
}

// Explicit instantiations let other source files call these templates with either text kind
// without seeing their bodies.
template TSearchMatcher::LineRun TSearchMatcher::RunPlain(DirectText &, ptrdiff_t, bool);
template TSearchMatcher::LineRun TSearchMatcher::RunExpression(DirectText &, ptrdiff_t, bool);
template TSearchMatcher::LineRun TSearchMatcher::RunPlain(PagedText &, ptrdiff_t, bool);
template TSearchMatcher::LineRun TSearchMatcher::RunExpression(PagedText &, ptrdiff_t, bool);

} // namespace trovix
