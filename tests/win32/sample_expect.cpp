// What kemro.exe --sample must print over the tests' picture: the same command line read
// the same way, sampled by the same code over a synthetic desktop that holds the picture
// (tests/support/test_picture.h) as data instead of a screen.
//   sample_expect WxH KEMRO-ARGUMENTS...     the nine lines, or the error, on stdout
#include <cstdio>
#include <vector>

#include "app/command_line.h"
#include "app/sample.h"
#include "platform/synthetic/synthetic_desktop.h"
#include "tests/support/test_picture.h"

int main(int argc, char** argv) {
    int width = 0, height = 0;
    if (argc < 3 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 ||
        height <= 0) {
        std::fprintf(stderr, "usage: sample_expect WxH --sample X,Y [...]\n");
        return 2;
    }
    const kemro::CommandLine commandLine =
        kemro::ParseCommandLine(argc - 1, argv + 1, kemro::Build::kWindows);
    if (commandLine.action != kemro::Action::kRun || !commandLine.sample) {
        std::fprintf(stderr, "sample_expect: not a --sample command line: %s\n",
                     commandLine.error.c_str());
        return 2;
    }
    std::vector<kemro::Color> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = kemro::test::TestPicture(x, y);
            pixels.push_back(((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16));
        }
    }
    kemro::SyntheticDesktop desktop({width, height});
    desktop.SetScreen({width, height}, std::move(pixels));
    const kemro::SampleOutcome outcome = kemro::SampleOnce(
        desktop, {*commandLine.sample, commandLine.extents, commandLine.form}, [] {});
    if (!outcome.error.empty()) {
        std::printf("%s\n", outcome.error.c_str());
        return 1;
    }
    std::fputs(outcome.lines.c_str(), stdout);
    return 0;
}
