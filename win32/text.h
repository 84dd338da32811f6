// Texts between the core, which holds them in UTF-8, and Win32, which takes UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kemro::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// Line ends as Windows' clipboard and edit controls have them: every "\n" a "\r\n".
std::wstring WithCrLf(std::wstring_view text);

}  // namespace kemro::win32
