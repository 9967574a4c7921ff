#pragma once
// Texts are 8-bit Windows-1252 strings. These helpers give the "ANSI" rules
// (case folding of that code page) and the plain a-z rules some formats ask for.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace toolbox {

// Upper-case table of Windows-1252: a-z, the accented letters E0-FE (not F7),
// and the pairs 9A/8A, 9C/8C, 9E/8E, FF/9F.
const std::array<uint8_t, 256> &ansiUpperTable();
const std::array<uint8_t, 256> &ansiLowerTable();

inline uint8_t ansiUpper(uint8_t c) { return ansiUpperTable()[c]; }
inline uint8_t ansiLower(uint8_t c) { return ansiLowerTable()[c]; }
std::string ansiUpperCase(std::string_view s);
std::string ansiLowerCase(std::string_view s);
// Case-insensitive comparison by the ANSI rules: <0, 0, >0.
int ansiCompareText(std::string_view a, std::string_view b);
inline bool ansiSameText(std::string_view a, std::string_view b) { return ansiCompareText(a, b) == 0; }

// Plain ASCII rules: only a-z change.
std::string upperCaseAZ(std::string_view s);
std::string lowerCaseAZ(std::string_view s);

// Windows-1252 <-> Unicode code points. Bytes 81, 8D, 8F, 90 and 9D have no
// character in the code page; they map to the C1 controls of the same value so
// that any byte survives a round trip.
char32_t cp1252ToUnicode(uint8_t byte);
// Returns false when the code point has no Windows-1252 byte.
bool unicodeToCp1252(char32_t cp, uint8_t &byte);

} // namespace toolbox
