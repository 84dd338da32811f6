// The GDI desktop's copy beside the bare floor, one run, ratios (no pass or fail):
//   floor     GetDC(NULL), one BitBlt of 320 × 240 into the same 32-bit DIB section,
//             ReleaseDC and GdiFlush: what any sampler on GDI pays per copy
//   held      the same BitBlt with the screen's device context held across copies
//   CopyRect  GdiDesktop::CopyRect: the floor plus the clip to the screen and the fill of
//             the capture
// CPU (user + kernel, GetProcessTimes) and wall time per copy, over N copies (default 2000):
//   gdi_bench [N]     under Wine: wine gdi_bench.exe, with a display
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/capture.h"
#include "platform/gdi/gdi_desktop.h"

namespace {

double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](FILETIME t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) *
               1e-7;
    };
    return seconds(kernel) + seconds(user);
}

double WallSeconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Cost {
    double cpu = 0;   // seconds a copy
    double wall = 0;  // seconds a copy
};

Cost Measure(int copies, const std::function<void()>& copy) {
    for (int i = 0; i < copies / 10 + 1; ++i) copy();  // warm up
    const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    for (int i = 0; i < copies; ++i) copy();
    return {(CpuSeconds() - cpu0) / copies, (WallSeconds() - wall0) / copies};
}

}  // namespace

int main(int argc, char** argv) {
    const int copies = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (copies <= 0) {
        std::fprintf(stderr, "usage: gdi_bench [COPIES]\n");
        return 2;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kemro::kCaptureWidth;
    info.bmiHeader.biHeight = -kemro::kCaptureHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    if (!dib || !memory) {
        std::fprintf(stderr, "gdi_bench: cannot make the DIB section\n");
        return 1;
    }
    HGDIOBJ previous = SelectObject(memory, dib);
    const int left = 100, top = 80;
    bool failed = false;

    const Cost floor = Measure(copies, [&] {
        HDC screen = GetDC(nullptr);
        if (!BitBlt(memory, 0, 0, kemro::kCaptureWidth, kemro::kCaptureHeight, screen, left, top,
                    SRCCOPY | CAPTUREBLT)) {
            failed = true;
        }
        ReleaseDC(nullptr, screen);
        GdiFlush();
    });
    HDC held = GetDC(nullptr);
    const Cost heldCost = Measure(copies, [&] {
        if (!BitBlt(memory, 0, 0, kemro::kCaptureWidth, kemro::kCaptureHeight, held, left, top,
                    SRCCOPY | CAPTUREBLT)) {
            failed = true;
        }
        GdiFlush();
    });
    ReleaseDC(nullptr, held);

    auto opened = kemro::GdiDesktop::Open();
    if (!opened.desktop) {
        std::fprintf(stderr, "gdi_bench: %s\n", opened.error.c_str());
        return 1;
    }
    kemro::Capture capture;
    const Cost desktop = Measure(copies, [&] {
        if (opened.desktop->CopyRect(left, top, capture).status != kemro::CopyStatus::kOk) {
            failed = true;
        }
    });
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(dib);
    if (failed) {
        std::fprintf(stderr, "gdi_bench: a copy failed (is there a display?)\n");
        return 1;
    }

    std::printf("%d copies of 320x240 at %d,%d; per copy, CPU and wall time:\n", copies, left, top);
    const auto row = [&](const char* name, Cost c) {
        std::printf("  %-9s %8.1f us CPU %8.1f us wall   x%.2f CPU  x%.2f wall of the floor\n",
                    name, c.cpu * 1e6, c.wall * 1e6, c.cpu / floor.cpu, c.wall / floor.wall);
    };
    row("floor", floor);
    row("held", heldCost);
    row("CopyRect", desktop);
    return 0;
}
