// The program's window on Windows: the native controls of the layout (core/window/layout.h)
// over the toolkit-free window TFkemro (core/window/window.h), which decides everything.
// This class only builds the controls, hands each event to TFkemro's handler of that name,
// and repaints what each ChangeReport names (the WindowControls seam).
//
// Controls: STATIC labels, BUTTONs, an EDIT with an up-down control for each spin editor
// (win32/spin_edit.h), and panels and images of our own (win32/controls.h). The editors'
// texts are views of TFkemro's SpinModels. The layout is in pixels at 96 dots per inch
// and is not scaled: the process is per-monitor DPI aware (its manifest), so every
// position is in device pixels, and on a move to a monitor of another DPI
// (WM_DPICHANGED) the window keeps its size in device pixels instead of taking the size
// Windows suggests. The outer size (487 × 293 at 195, 109; 大変 switches it) is the whole
// window, frame, caption and menu bar included, as GetWindowRect has it.
//
// Keys: Tab and Shift+Tab move through the editors and buttons in the layout's order
// (IsDialogMessage in the loop, the controls created in that order). Ctrl+C and
// Ctrl+Shift+C copy the selected panel's average and all nine (an editor with selected
// text keeps Ctrl+C for itself); Shift+F10 and the Menu key open the swatch menu of the
// selected panel, as a right press on a swatch opens that swatch's.
//
// Ticks run on this thread: RunLoop() waits for the tick source and for messages together
// and runs Timer1Timer when the interval has passed, ticks that fell due while a handler
// ran merged into one. While Windows runs a loop of its own (a menu open, the window being
// moved or sized), a message timer of the same interval (at least 10 ms, SetTimer's
// floor) keeps the ticks going.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/colour_text.h"
#include "core/window/controls.h"
#include "core/window/layout.h"
#include "core/window/window.h"
#include "platform/desktop.h"
#include "win32/controls.h"
#include "win32/fonts.h"
#include "win32/spin_edit.h"
#include "win32/tick_source.h"

namespace kemro::win32 {

class MainWindow final : public WindowControls {
public:
    MainWindow(Desktop& desktop, ColourForm form);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window and its controls, runs FormCreate and shows the window; false
    // (with the reason in Error()) where Windows refused a part of it.
    bool Create(int showCommand);
    const std::string& Error() const { return m_error; }
    // The message loop until the window is closed; the program's exit status: 0, or 1
    // when the screen copy ended for good (refused, display lost).
    int RunLoop();

    // WindowControls.
    void Show(const ChangeReport& report) override;
    void SetTimer(int intervalMs, bool running) override;
    WindowSize OuterSize() const override;
    void SetOuterSize(WindowSize size) override;
    void Close() override;
    void SetClipboardText(std::string_view text) override;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    bool CreateControls();
    void CreateMenuBar();
    void BindEditor(SpinEdit& view, SpinModel& model);
    HFONT FontFor(const FontSpec& wanted, HFONT inherited);
    void OnCommand(int id, int code, HWND from);
    LRESULT OnNotify(const NMHDR& header);
    bool PreTranslate(MSG& msg);  // the window's own keys, before the dialog navigation
    void OpenColourMenu(int panel, POINT screen);
    void Tick();
    void ModalTicks(bool on);
    SpinEdit* EditorWithFocus();

    std::unique_ptr<TFkemro> m_window;  // built over this, once the controls exist
    Desktop& m_desktop;
    ColourForm m_form;
    std::string m_error;
    int m_status = 0;
    HWND m_hwnd = nullptr;
    HMENU m_menu = nullptr;
    TickSource m_ticks;
    int m_interval = 0;
    bool m_running = false;
    bool m_inModalLoop = false;

    struct CachedFont {
        Face face;
        int pixelHeight;
        Font font;
    };
    std::vector<CachedFont> m_fonts;  // each face and height made once, kept as long as the window
    std::array<Panel, kPanelCount> Pcolor;
    Panel Psize;
    SpinEdit SEdpanel, SEinterval, SEdx1, SEdx2, SEdy1, SEdy2;
    HWND Lred = nullptr, Lgreen = nullptr, Lblue = nullptr, Linterval = nullptr;
    HWND Bup = nullptr, Bleft = nullptr, Bright = nullptr, Bdown = nullptr, Bgamen = nullptr;
    Image Isize, Ireal;
};

}  // namespace kemro::win32
