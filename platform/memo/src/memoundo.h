#pragma once
// The memo's undo history. A step is a list of primitive replacements (at a
// place: bytes removed, then bytes inserted), with the selection before and
// after it. Typing and deleting merge into the open step so that a word typed
// is undone at once; any other command closes the step.
#include "toolbox/memo/memotext.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace toolbox {

struct MemoEditOp {
    TextPos at;
    std::string removed;  // breaks as CR LF
    std::string inserted; // breaks as CR LF
};

struct MemoSelection {
    TextPos anchor;
    TextPos caret;
    int virtualCols = 0; // free space past the caret's line end
};

enum class UndoKind { Other, Typing, Overtyping, Deleting, BackDeleting };

struct UndoStep {
    UndoKind kind = UndoKind::Other;
    std::vector<MemoEditOp> ops;
    MemoSelection before, after;
    bool open = false;      // later typing may merge into it
    bool lastWasWord = false;
    size_t bytes = 0;
};

class MemoUndo {
public:
    void setSpace(size_t bytes) { m_space = bytes; trim(); }
    size_t space() const { return m_space; }
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    void clear()
    {
        m_undo.clear();
        m_redo.clear();
        m_bytes = 0;
    }
    // The open step, if a command of `kind` may extend it.
    UndoStep *openStep(UndoKind kind)
    {
        if (m_undo.empty() || !m_undo.back().open || m_undo.back().kind != kind)
            return nullptr;
        return &m_undo.back();
    }
    void closeOpen()
    {
        if (!m_undo.empty())
            m_undo.back().open = false;
    }
    // Starts a new step; the redo history is gone from here on.
    UndoStep &push(UndoKind kind, const MemoSelection &before)
    {
        closeOpen();
        m_redo.clear();
        m_undo.push_back(UndoStep{});
        UndoStep &s = m_undo.back();
        s.kind = kind;
        s.before = before;
        s.after = before;
        s.open = kind != UndoKind::Other;
        return s;
    }
    // Adds an op to the newest step, merging with its last op where they touch.
    void record(MemoEditOp op)
    {
        UndoStep &s = m_undo.back();
        size_t add = op.removed.size() + op.inserted.size();
        s.bytes += add;
        m_bytes += add;
        if (!s.ops.empty() && merge(s.ops.back(), op))
            return;
        s.ops.push_back(std::move(op));
    }
    void finish(const MemoSelection &after)
    {
        if (m_undo.empty())
            return;
        m_undo.back().after = after;
        trim();
    }
    // Takes the newest step for undoing; the caller applies it and calls pushRedo.
    UndoStep takeUndo()
    {
        UndoStep s = std::move(m_undo.back());
        m_undo.pop_back();
        m_bytes -= s.bytes;
        s.open = false;
        return s;
    }
    void pushRedo(UndoStep s) { m_redo.push_back(std::move(s)); }
    UndoStep takeRedo()
    {
        UndoStep s = std::move(m_redo.back());
        m_redo.pop_back();
        return s;
    }
    void pushUndoKeepRedo(UndoStep s)
    {
        closeOpen();
        m_bytes += s.bytes;
        m_undo.push_back(std::move(s));
        trim();
    }

private:
    static bool hasBreak(const std::string &s) { return s.find_first_of("\r\n") != std::string::npos; }
    static bool merge(MemoEditOp &last, const MemoEditOp &op)
    {
        if (last.at.par != op.at.par || hasBreak(op.removed) || hasBreak(op.inserted) ||
            hasBreak(last.inserted) || hasBreak(last.removed))
            return false;
        const int lastEnd = last.at.off + int(last.inserted.size());
        if (op.at.off == lastEnd && (op.removed.empty() || last.removed.size() == last.inserted.size())) {
            // Typing (or overtyping) on from where the last op ended.
            last.removed += op.removed;
            last.inserted += op.inserted;
            return true;
        }
        if (op.inserted.empty() && last.inserted.empty()) {
            if (op.at.off == last.at.off) { // Delete pressed again
                last.removed += op.removed;
                return true;
            }
            if (op.at.off + int(op.removed.size()) == last.at.off) { // Backspace again
                last.removed.insert(0, op.removed);
                last.at = op.at;
                return true;
            }
        }
        return false;
    }
    void trim()
    {
        // The newest step always stays, however big.
        while (m_bytes > m_space && m_undo.size() > 1) {
            m_bytes -= m_undo.front().bytes;
            m_undo.pop_front();
        }
    }

    std::deque<UndoStep> m_undo;
    std::vector<UndoStep> m_redo;
    size_t m_space = 65536;
    size_t m_bytes = 0;
};

} // namespace toolbox
