// UTF-8 decoding and encoding, for code that places or maps text character by character
// (the renderers, the PDF writer's fonts).
// Invalid bytes decode as U+FFFD, never fail.
#pragma once

#include <string>
#include <string_view>

namespace nrw::unicode {

// Decodes the code point at `pos` and advances `pos` past it.
char32_t NextCodePoint(std::string_view text, size_t& pos);
std::u32string DecodeUtf8(std::string_view text);
// The same into `out`, replacing what it held (its room is kept).
void DecodeUtf8(std::string_view text, std::u32string& out);
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace nrw::unicode
