/*
 * Picks a GDI font by asking for names in order of preference and checking which face GDI really
 * supplies. MakeFont walks the list of the wanted face, builds each font with Create and reads its
 * name back with FaceOf; a font that turns out to be something else is deleted before the next is
 * tried. When no candidate holds, an unnamed request and then a stock font take its place. The
 * caller gets the handle together with the name GDI reported.
 */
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
    lf.lfPitchAndFamily = static_cast<BYTE>(face == Face::kGothic ? (FIXED_PITCH | FF_MODERN)
                                                                  : (VARIABLE_PITCH | FF_SWISS));
    // At most LF_FACESIZE - 1 characters are copied into a zeroed structure, so the name stays
    // terminated even when it is cut.
    std::wcsncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

std::wstring FaceOf(HFONT font) {
    HDC dc = GetDC(nullptr);
    if (!dc) return {};
    // A face can only be read from a device context, so the screen's is borrowed. The font is
    // deselected before the return, because MakeFont may delete it next and a font must not be
    // deleted while selected.
    HGDIOBJ old = SelectObject(dc, font);
    std::array<wchar_t, LF_FACESIZE> name{};
    const int n = GetTextFaceW(dc, static_cast<int>(name.size()), name.data());
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return n > 0 ? std::wstring(name.data()) : std::wstring();
}

}  // namespace

Font MakeFont(Face face, int pixelHeight) {
    // The family's Japanese name first, then its English one (GDI answers either with the
    // name of the system locale's language), then the IPA fonts Debian ships, then Noto's.
    struct Candidate {
        const wchar_t* name;
        bool family;  // the family asked for: either of its two names will do
    };
    static constexpr std::array<Candidate, 5> kGothic = {{{L"ＭＳ ゴシック", true},
                                                          {L"MS Gothic", true},
                                                          {L"IPAGothic", false},
                                                          {L"Noto Sans Mono CJK JP", false},
                                                          {L"Noto Sans CJK JP", false}}};
    static constexpr std::array<Candidate, 5> kPGothic = {{{L"ＭＳ Ｐゴシック", true},
                                                           {L"MS PGothic", true},
                                                           {L"IPAPGothic", false},
                                                           {L"Noto Sans CJK JP", false},
                                                           {L"IPAGothic", false}}};
    const auto& candidates = face == Face::kGothic ? kGothic : kPGothic;
    const auto isFamily = [&candidates](const std::wstring& got) {
        return _wcsicmp(got.c_str(), candidates[0].name) == 0 ||
               _wcsicmp(got.c_str(), candidates[1].name) == 0;
    };
    for (const Candidate& candidate : candidates) {
        HFONT font = Create(candidate.name, face, pixelHeight);
        if (!font) continue;
        std::wstring got = FaceOf(font);
        if (candidate.family ? isFamily(got) : _wcsicmp(got.c_str(), candidate.name) == 0) {
            return {font, std::move(got)};
        }
        DeleteObject(font);
    }
    // With an empty name GDI chooses by character set, pitch and height, and the result is taken
    // unchecked. Deleting the stock font after it has no effect, so the caller can treat both
    // alike.
    HFONT font = Create(L"", face, pixelHeight);
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return {font, FaceOf(font)};
}

}  // namespace kemro::win32
