#include "win32/run_window.h"

#include <cstdio>

#include "win32/main_window.h"

namespace kemro::win32 {

int RunWindow(Desktop& desktop, ColourForm form, int showCommand) {
    MainWindow window(desktop, form);
    if (!window.Create(showCommand)) {
        std::fprintf(stderr, "kemro: %s\n", window.Error().c_str());
        return 1;
    }
    return window.RunLoop();
}

}  // namespace kemro::win32
