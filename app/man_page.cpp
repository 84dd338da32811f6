// Makes the manual page, kemro.1, of its source and the texts --help prints:
// kemro_man_page SOURCE FILE.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/version.h"

// Exits with 2 for a wrong argument count and 1 for a failed step.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kemro_man_page SOURCE FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    // A failed open marks in; an empty file marks only source, so it still reaches ManPage, as an
    // empty string.
    if (!in) {
        std::fprintf(stderr, "kemro_man_page: cannot read %s\n", argv[1]);
        return 1;
    }
    const kemro::ManPageResult made = kemro::ManPage(source.str(), kemro::kVersion);
    if (!made.error.empty()) {
        std::fprintf(stderr, "kemro_man_page: %s: %s\n", argv[1], made.error.c_str());
        return 1;
    }
    // Opening truncates the file, so it waits until the page is made.
    std::ofstream out(argv[2], std::ios::binary);
    out << made.page;
    // Closing flushes, so a late write error shows in the test below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "kemro_man_page: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
