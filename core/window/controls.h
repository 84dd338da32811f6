// The controls seam: what the toolkit-free window (TFkemro, core/window/window.h) asks of
// the front end that shows it. A front end (Qt, Win32) implements it over its own widgets
// and does nothing else of its own accord: every decision is the window's.
//
//  - Show(report) repaints what the report names, reading it from the window: the
//    caption, the readouts' texts, the swatches' colours, the rows of Ireal's pixels, the
//    preview Isize's pixels. A control the report does not name is left as it is,
//    unrepainted. A report may come from any handler; the tick sends one whenever it
//    changed something, or ran into a problem (see ChangeReport).
//  - SetTimer(ms, running): Timer1's interval and whether it runs. The front end's timer
//    then calls TFkemro::Timer1Timer() every ms milliseconds while running, ticks that
//    fell due while busy merged into one. Called only when one of the two changes.
//  - OuterSize()/SetOuterSize(): the window's size with its frame, caption and menu bar.
//  - Close(): close the window, which ends the program.
//  - SetClipboardText(): put this text, UTF-8, on the clipboard.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/sampler.h"

namespace kemro {

struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// What a handler changed on the window, for the front end to repaint only that. Rows
// firstRow..lastRow of Ireal changed (firstRow > lastRow: none); allRows says the whole
// picture is new (its first showing, or outlines that moved), and then firstRow..lastRow
// are 0..239.
struct ChangeReport {
    int firstRow = kCaptureHeight;
    int lastRow = -1;
    bool allRows = false;
    std::array<bool, 3> readouts{};            // Lred, Lgreen, Lblue: the text changed
    std::array<bool, kPanelCount> swatches{};  // Pcolor1 … Pcolor9: the colour changed
    bool preview = false;                      // Isize's pixels changed
    bool caption = false;                      // the window's caption changed

    // A copy of the screen that did not work. kCopyFailed: this tick's, said once until
    // a copy works again; what is shown stays. kCaptureRefused and kDisplayLost: the ticks
    // have stopped for good (the timer is already stopped); the front end says why, in one
    // line, and may end the program.
    enum class Problem { kNone, kCopyFailed, kCaptureRefused, kDisplayLost };
    Problem problem = Problem::kNone;
    std::string why;  // one line, with every problem

    bool RowsChanged() const { return firstRow <= lastRow; }
    bool Anything() const {
        return RowsChanged() || allRows || preview || caption || problem != Problem::kNone ||
               readouts != std::array<bool, 3>{} || swatches != std::array<bool, kPanelCount>{};
    }
};

class WindowControls {
public:
    virtual ~WindowControls() = default;

    virtual void Show(const ChangeReport& report) = 0;
    virtual void SetTimer(int intervalMs, bool running) = 0;
    virtual WindowSize OuterSize() const = 0;
    virtual void SetOuterSize(WindowSize size) = 0;
    virtual void Close() = 0;
    virtual void SetClipboardText(std::string_view text) = 0;
};

}  // namespace kemro
