// Writes the manual page, kemro.1, from the text --help prints: kemro_man_page FILE.
#include <cstdio>
#include <fstream>

#include "app/command_line.h"
#include "app/version.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kemro_man_page FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << kemro::ManPage(kemro::kVersion);
    out.close();
    if (!out) {
        std::fprintf(stderr, "kemro_man_page: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
