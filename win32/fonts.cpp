#include "win32/fonts.h"

#include <array>
#include <cwchar>

namespace kemro::win32 {

namespace {

HFONT Create(const wchar_t* name, Face face, int pixelHeight) {
    LOGFONTW lf{};
    lf.lfHeight = -pixelHeight;  // negative: the character height, without the leading
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = static_cast<BYTE>(
        face == Face::kGothic ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS));
    std::wcsncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

std::wstring FaceOf(HFONT font) {
    HDC dc = GetDC(nullptr);
    if (!dc) return {};
    HGDIOBJ old = SelectObject(dc, font);
    std::array<wchar_t, LF_FACESIZE> name{};
    const int n = GetTextFaceW(dc, static_cast<int>(name.size()), name.data());
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return n > 0 ? std::wstring(name.data()) : std::wstring();
}

}  // namespace

Font MakeFont(Face face, int pixelHeight) {
    // The Japanese name first, then the English one, then the IPA fonts Debian ships
    // (which a Wine prefix may also map the first two to), then Noto's.
    static constexpr std::array<const wchar_t*, 5> kGothicNames = {
        L"ＭＳ ゴシック", L"MS Gothic", L"IPAGothic", L"Noto Sans Mono CJK JP", L"Noto Sans CJK JP"};
    static constexpr std::array<const wchar_t*, 5> kPGothicNames = {
        L"ＭＳ Ｐゴシック", L"MS PGothic", L"IPAPGothic", L"Noto Sans CJK JP", L"IPAGothic"};
    const auto& names = face == Face::kGothic ? kGothicNames : kPGothicNames;
    for (const wchar_t* name : names) {
        HFONT font = Create(name, face, pixelHeight);
        if (!font) continue;
        std::wstring got = FaceOf(font);
        if (_wcsicmp(got.c_str(), name) == 0) return {font, std::move(got)};
        DeleteObject(font);
    }
    HFONT font = Create(L"", face, pixelHeight);
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return {font, FaceOf(font)};
}

}  // namespace kemro::win32
