// Writes the drawn icon as a Windows .ico (32 × 32 and 16 × 16): ico_export FILE.ico.
// Built for the machine that builds, also in a cross build, and run there.
#include <cstdio>
#include <optional>
#include <vector>

#include "core/icon_art.h"
#include "data/ico_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ico\n", argv[0]);
        return 2;
    }
    std::vector<kemro::IconArt> images;
    for (const int size : {32, 16}) images.push_back(*kemro::DrawIconArt(size));
    const std::vector<std::uint8_t> bytes = kemro::IcoFile(images);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
