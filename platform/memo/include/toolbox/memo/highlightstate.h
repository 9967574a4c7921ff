#pragma once
// The highlight state carried by every attribute mark and every paragraph
// start state. Its layout is fixed (no implicit padding) so that states can be
// compared and hashed as bytes when the text model interns them.
#include <cstdint>
#include <cstring>

namespace toolbox {

// Style bits of a state.
enum : uint8_t {
    fsBold = 0x01,
    fsItalic = 0x02,
    fsUnderline = 0x04,
    fsStrikeOut = 0x08,
    hsAltFont = 0x20,  // draw with the memo's alternative font
    hsScoped = 0x40,
    hsDynamic = 0x80,
    hsFontStyles = 0x0F,
    hsDrawnStyles = 0x3F,  // bits the memo draws with
};

constexpr int kScopeDepth = 16;
// Scope stack entries of start/stop keys have bit 15 set; keyword entries are >= 0.
constexpr int16_t kKeyScopeBit = int16_t(0x8000);

struct THighlightState {
    uint8_t Style = 0;
    int8_t Level = 0;
    uint16_t reserved1 = 0;  // keeps the byte image free of padding
    uint32_t Background = 0;
    uint32_t Foreground = 0;
    int16_t Context = 0;
    int16_t Cursor = 0;
    int16_t Scopes[kScopeDepth] = {};
    uint8_t StartSpan = 0;
    uint8_t StopLength = 0;
    uint16_t reserved2 = 0;

    bool dynamic() const { return Style & hsDynamic; }
    bool scoped() const { return (Style & (hsScoped | hsDynamic)) == (hsScoped | hsDynamic); }
    // An unscoped state counts as level -1.
    int level() const { return scoped() ? Level : -1; }
    int context() const { return dynamic() ? Context : 0; }

    // Index of the start/stop key on top of the scope stack, or -1 when the
    // state is unscoped, empty or has a keyword on top.
    int topKey() const
    {
        int lv = level();
        if (lv < 0 || lv >= kScopeDepth)
            return -1;
        int16_t e = Scopes[lv];
        return e < 0 ? (e & 0x7FFF) : -1;
    }

    // Equality as the engine sees it: both unscoped, or both scoped with the
    // same level, the same scope entries up to it and the same context.
    bool sameAs(const THighlightState &o) const
    {
        bool a = scoped(), b = o.scoped();
        if (!a || !b)
            return a == b;
        if (Level != o.Level || context() != o.context())
            return false;
        for (int i = 0; i <= Level && i < kScopeDepth; ++i)
            if (Scopes[i] != o.Scopes[i])
                return false;
        return true;
    }

    // Byte-wise identity (used for interning).
    bool operator==(const THighlightState &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

static_assert(sizeof(THighlightState) == 52, "THighlightState must have no hidden padding");

} // namespace toolbox
