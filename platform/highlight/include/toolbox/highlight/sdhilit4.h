#pragma once
// The scope-dependent highlighting engine: keyword lists, start/stop key
// lists and the two passes that write attribute marks into a memo's text.
//
// Entry points, each with its state in plain sight:
//   ScanKeywords(list, start, end, delimiters)      the keyword pass
//   keys.ScanStartStopKeys(start, end, delimiters)  the start/stop pass
// Both read and write only the memo that `start` belongs to.
#include "toolbox/exception.h"
#include "toolbox/memo/memotext.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace toolbox {

// A 256-bit set of characters.
class TCharSet {
public:
    TCharSet() = default;
    TCharSet(std::initializer_list<uint8_t> chars)
    {
        for (uint8_t c : chars)
            include(c);
    }
    void include(uint8_t c) { m_bits[c >> 6] |= uint64_t(1) << (c & 63); }
    bool contains(uint8_t c) const { return (m_bits[c >> 6] >> (c & 63)) & 1; }
    // Word by word: the keyword pass compares its delimiters once per paragraph.
    friend bool operator==(const TCharSet &a, const TCharSet &b)
    {
        return a.m_bits[0] == b.m_bits[0] && a.m_bits[1] == b.m_bits[1] && a.m_bits[2] == b.m_bits[2] &&
               a.m_bits[3] == b.m_bits[3];
    }

private:
    std::array<uint64_t, 4> m_bits{};
};

// Raised by the key list: "Invalid start-stop key".
class EStartStopKeyError : public Exception {
public:
    using Exception::Exception;
};
// Raised for an index outside a list: "List index out of bounds".
class EListError : public Exception {
public:
    using Exception::Exception;
};

enum : uint8_t {
    koMatchCase = 0x01,
    koWholeWordsOnly = 0x02,
};

struct TKeywordFormat {
    uint8_t Options = 0;
    uint8_t Style = 0;
    int16_t Context = 0;
    int16_t Cursor = 0;
    uint32_t Background = 0;
    uint32_t Foreground = 0;
    friend bool operator==(const TKeywordFormat &, const TKeywordFormat &) = default;
};

// A plain string list; the keyword lists accept only their own kind in Assign.
class TStringList {
public:
    virtual ~TStringList() = default;
    std::vector<std::string> Strings;
};

// Keywords, each with its own format. Not sorted: the index is the priority.
class TKeywordList : public TStringList {
public:
    ~TKeywordList() override = default;

    int AddKeyword(std::string_view word, uint8_t options, uint8_t style, int16_t context, int16_t cursor,
                   uint32_t background, uint32_t foreground);
    void SetKeywordFormat(int i, const TKeywordFormat &format);
    TKeywordFormat GetKeywordFormat(int i) const;
    void Delete(int i);
    void Clear();
    // Copies words and formats of another keyword list; any other source is ignored.
    void Assign(const TStringList &source);
    int Count() const { return int(Strings.size()); }

    // Change notifications are held back inside an update bracket.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

    int MaxKeywordLength = 0;
    const std::string &UpperWord(int i) const { return m_upper[size_t(i)]; }
    const std::string &TypedWord(int i) const { return m_typed[size_t(i)]; }
    const TKeywordFormat *FormatPtr(int i) const { return m_formats[size_t(i)].get(); }

protected:
    void Changed();
    virtual void Rebuilt() {}

private:
    std::vector<std::unique_ptr<TKeywordFormat>> m_formats;
    std::vector<std::string> m_typed, m_upper;
    int m_updateCount = 0;
};

class TScopeDependantKeywordList : public TKeywordList {
public:
    TScopeDependantKeywordList();
    ~TScopeDependantKeywordList() override;
    // Scope of each keyword, parallel to the words; a missing entry counts as 0.
    std::vector<int> KeyScopes;
    int ScopeOf(int i) const { return size_t(i) < KeyScopes.size() ? KeyScopes[size_t(i)] : 0; }

    // Lookup help for the keyword pass (rebuilt with the caches).
    struct Lookup;
    // Asked once per paragraph: the check for a current table is inline.
    const Lookup &lookup(const TCharSet &delimiters) const
    {
        if (m_lookupValid && m_lookup && m_lookupDelimiters == delimiters)
            return *m_lookup;
        return buildLookup(delimiters);
    }

protected:
    void Rebuilt() override { m_lookupValid = false; }

private:
    const Lookup &buildLookup(const TCharSet &delimiters) const;
    mutable std::unique_ptr<Lookup> m_lookup;
    mutable TCharSet m_lookupDelimiters;  // those m_lookup was built for
    mutable bool m_lookupValid = false;
};

struct TStartStopKey {
    uint8_t Options = 0;
    uint8_t Style = 0;
    int16_t Context = 0;
    int16_t Cursor = 0;
    uint32_t Background = 0;
    uint32_t Foreground = 0;
    std::string StartKey;
    std::string StopKey;
    uint16_t StartLength = 0;
    uint16_t StopKeyLength = 0;
    bool EndsAtLineEnd = false;
    bool DelimAfterStart = false;
    bool DelimBeforeStart = false;
    bool DelimAfterStop = false;
    bool DelimBeforeStop = false;
    uint8_t InnerStyle = 0;
    uint32_t InnerBackground = 0;
    uint32_t InnerForeground = 0;
    int32_t KeyType = 0;  // 0 range, 1 range with body and stop marks, 4 character span, 5 character set
    int32_t Scope = 0;
};

class TStartStopKeyList {
public:
    virtual ~TStartStopKeyList() = default;
    int AddStartStopKey(std::string_view startKey, std::string_view stopKey, uint8_t options, uint8_t style,
                        int16_t context, int16_t cursor, uint32_t background, uint32_t foreground, bool endsAtLineEnd,
                        uint8_t innerStyle, uint32_t innerBackground, uint32_t innerForeground, int32_t keyType,
                        int32_t scope);
    int Count() const { return int(m_keys.size()); }
    const TStartStopKey &Key(int i) const;
    TStartStopKey &Key(int i);
    void Clear();

    uint16_t MaxStartLength = 0;
    uint16_t MaxStopLength = 0;
    bool Prepared = false;

protected:
    std::vector<TStartStopKey> m_keys;
};

class TScopeDependantStartStopKeyList : public TStartStopKeyList {
public:
    TScopeDependantStartStopKeyList();
    ~TScopeDependantStartStopKeyList() override;
    TScopeDependantStartStopKeyList(const TScopeDependantStartStopKeyList &) = delete;
    TScopeDependantStartStopKeyList &operator=(const TScopeDependantStartStopKeyList &) = delete;

    // The start/stop pass over [start, end] of start's memo. `start` and `end`
    // may be moved by the pass.
    void ScanStartStopKeys(TPlusNavigator &start, TPlusNavigator &end, const TCharSet &delimiters);
    // The same rounds over [start, endOff) of start's paragraph only, for a
    // re-parse of part of a long line: the marks before start are kept, there
    // must be none after it, and nothing is carried on to the paragraph's end
    // or to later paragraphs (no flags, start states or parsed-up-to index).
    // Returns the offset where the scan stopped (endOff or a little past it).
    int ScanStartStopSpan(TPlusNavigator &start, int endOff, const TCharSet &delimiters);
    // An offset at or before `off` where the pass can start again with the
    // marks before it kept: the start of a range or keyword, or 0.
    int RestartOffset(const MemoText &memo, int par, int off) const;
    // The marks of paragraph `par` from `off` on were replaced from outside.
    static void MarksReplaced(const MemoText &memo, int par, int off);
    // Paragraphs were inserted or removed (delta) by an edit at (par, off);
    // nothing before that place changed.
    static void ParagraphsChanged(const MemoText &memo, int par, int off, int delta);

    // Computes the derived delimiter flags when a key was added since.
    void PrepareKeys(const TCharSet &delimiters);

private:
    struct Pass;
    int scan(TPlusNavigator &start, TPlusNavigator &end, const TCharSet &delimiters, bool span);
    bool FindStopKey(Pass &ps, TPlusNavigator &A, TPlusNavigator &C);
    bool FindStartKey(Pass &ps, TPlusNavigator &A, TPlusNavigator &C);
    // Up to maxRounds rounds of a run like $$$$ at once; returns how many.
    int RepeatStarts(Pass &ps, TPlusNavigator &A, const TPlusNavigator &B, int maxRounds);
    // Whether mark `index` of paragraph par is the body mark of a range with a body.
    bool isBodyMark(const MemoText &m, int par, int index) const;

    // Characters that may begin a key, per scope (built when preparing).
    struct ScopeTable {
        int32_t scope;
        std::array<bool, 256> first;
        // The keys worth trying at byte c, in list order: keys[from[c], from[c + 1]).
        std::array<uint32_t, 257> from;
        std::vector<int> keys;
    };
    std::vector<ScopeTable> m_scopeTables;
    std::vector<TCharSet> m_stopSets;  // per key: the bytes of its stop key but 0 (character sets)
    std::vector<uint8_t> m_symmetric;  // per key: its start and stop texts are the same
    TCharSet m_repeatStarts;           // bytes RepeatStarts may take a run of
    const ScopeTable *tableFor(int32_t scope) const;
    int firstKeyAt(const ScopeTable &table, const char *w, int p, int lb, int W, const TCharSet &D) const;
    mutable const ScopeTable *m_lastTable = nullptr;  // tableFor's last answer, for m_lastScope
    mutable int32_t m_lastScope = 0;
    mutable bool m_lastKnown = false;
};

// The keyword pass.
void ScanKeywords(const TScopeDependantKeywordList &list, TPlusNavigator &start, TPlusNavigator &end,
                  const TCharSet &delimiters);

} // namespace toolbox
