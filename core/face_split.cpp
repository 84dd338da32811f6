#include "core/face_split.h"

#include <cstddef>
#include <vector>

namespace kemro {

std::optional<int> FaceSplit(const std::uint32_t* faces, int width, int height, int stride) {
    if (width < 0 || height <= 0) return std::nullopt;
    const auto at = [&](int value, int x, int y) {
        return faces[(static_cast<std::size_t>(value) * height + y) * stride + x];
    };
    // leftOk[x]: column x of every face is its high digit's doubled face's; rightOk[x]: its
    // low digit's.
    std::vector<char> leftOk(static_cast<std::size_t>(width), 1);
    std::vector<char> rightOk(static_cast<std::size_t>(width), 1);
    for (int value = 0; value < kFaceValues; ++value) {
        const int high = (value / kDigitValues) * (kDigitValues + 1);
        const int low = (value % kDigitValues) * (kDigitValues + 1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = at(value, x, y);
                if (p != at(high, x, y)) leftOk[static_cast<std::size_t>(x)] = 0;
                if (p != at(low, x, y)) rightOk[static_cast<std::size_t>(x)] = 0;
            }
        }
    }
    // The cut at column s needs every column before it left-ok and every one from it on
    // right-ok.
    int suffixFrom = width;  // the first column of the longest right-ok suffix
    while (suffixFrom > 0 && rightOk[static_cast<std::size_t>(suffixFrom - 1)]) --suffixFrom;
    for (int s = 0; s <= width; ++s) {
        if (s >= suffixFrom) return s;
        if (!leftOk[static_cast<std::size_t>(s)]) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kemro
