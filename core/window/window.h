// TFkemro: the program's one window, free of any toolkit. It holds the window's state
// (the sampler state, the six editors, Ireal's and Isize's pixels, the last averages, the
// timer's interval) and its handlers, by their fixed names (control + event), and reaches
// the screen and the pointer only through the desktop seam (platform/desktop.h) and its
// controls only through WindowControls (core/window/controls.h). A front end builds the
// controls of the layout (core/window/layout.h), shows the editors as views of the
// SpinModels here, calls the handler of each event, and repaints what each ChangeReport
// names, reading it from the accessors below.
//
// Order: construct (no handler runs, nothing is shown), build the controls over it, call
// FormCreate(), then start Timer1 at Interval() if Ticking(); later SetTimer() says every
// change.
//
// The tick (Timer1Timer): poll the pointer and track it while armed; copy the screen around
// the centre into the capture that is not Ireal's; find the rows that changed against
// Ireal's with its outlines taken off; where any did, the new copy becomes Ireal's;
// average the boxes on it, then outline them (separate steps: boxes of extents 0..20
// never reach one another's outlines); report the rows, readouts and swatches that
// changed. Where neither the picture nor the boxes changed nothing is
// averaged and nothing reported.
//
// An editor holding a typed number outside its bounds (an extent of 35 or -5, a panel of
// 9) is used clamped to its bounds at once; losing the focus then puts the clamped number
// into the text. So every panel index stays in 0..8 and every box at least 1 × 1. The
// interval editor is the exception: its typed number applies as it stands, and 0 or a
// negative number stops the ticks until another is set.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/averaging.h"
#include "core/capture.h"
#include "core/colour_text.h"
#include "core/sampler.h"
#include "core/window/controls.h"
#include "core/window/spin_model.h"
#include "platform/desktop.h"

namespace kemro {

inline constexpr Point kInitialPosition{195, 109};
inline constexpr WindowSize kInitialOuterSize{487, 293};
// 大変 switches between the full and the narrow outer size: the new size is this sum less
// the current one, so each size leads to the other.
inline constexpr WindowSize kNarrowOuterSize{162, 332};
inline constexpr WindowSize kSizeSwitchSum{649, 625};
inline constexpr int kInitialInterval = 100;  // milliseconds

class TFkemro {
public:
    TFkemro(Desktop& desktop, WindowControls& controls);
    TFkemro(const TFkemro&) = delete;
    TFkemro& operator=(const TFkemro&) = delete;

    // The editors, by their names; each change of their text runs its handler.
    SpinModel SEdx1;
    SpinModel SEdx2;
    SpinModel SEdy1;
    SpinModel SEdy2;
    SpinModel SEdpanel;
    SpinModel SEinterval;

    // Handlers.
    void FormCreate();
    void FormMouseDown();  // any press on Ireal: arms tracking
    void Timer1Timer();
    void SEdx1Change();
    void SEdx2Change();
    void SEdy1Change();
    void SEdy2Change();
    void SEdpanelChange();
    void SEintervalChange();
    // Pcolor1MouseDown … Pcolor9MouseDown (any button) and Np0Click … Np8Click select
    // panel 0 … 8; PcolorMouseDown(i) and NpClick(i) are the same for panel i.
    void PcolorMouseDown(int panel);
    void Pcolor1MouseDown() { PcolorMouseDown(0); }
    void Pcolor2MouseDown() { PcolorMouseDown(1); }
    void Pcolor3MouseDown() { PcolorMouseDown(2); }
    void Pcolor4MouseDown() { PcolorMouseDown(3); }
    void Pcolor5MouseDown() { PcolorMouseDown(4); }
    void Pcolor6MouseDown() { PcolorMouseDown(5); }
    void Pcolor7MouseDown() { PcolorMouseDown(6); }
    void Pcolor8MouseDown() { PcolorMouseDown(7); }
    void Pcolor9MouseDown() { PcolorMouseDown(8); }
    void NpClick(int panel);
    void Np0Click() { NpClick(0); }
    void Np1Click() { NpClick(1); }
    void Np2Click() { NpClick(2); }
    void Np3Click() { NpClick(3); }
    void Np4Click() { NpClick(4); }
    void Np5Click() { NpClick(5); }
    void Np6Click() { NpClick(6); }
    void Np7Click() { NpClick(7); }
    void Np8Click() { NpClick(8); }
    void BupClick();
    void BdownClick();
    void BleftClick();
    void BrightClick();
    void BgamenClick();
    void NendClick();
    // The two routines the handlers share: the centre kept on the desktop's screen as it
    // is now, and the selected panel's box stored from the editors and drawn on Isize.
    void ClampCenter();
    void UpdateBox();

    // Ireal's own pointer events (press, moves, release of a drag from it), in device
    // pixels from the window's top-left, for the desktop (see Desktop::WindowPointer). The
    // press also reaches FormMouseDown(), which the front end calls itself.
    void IrealPointer(const WindowPointerEvent& event);

    // The clipboard. Ctrl+C: the selected panel's average, Ctrl+Shift+C: all nine, from
    // the last tick that sampled, in the current form (core/colour_text.h). Before the
    // first picture there is no average: they copy nothing.
    void CopyColour();
    void CopyAllColours();
    // The swatch menu: panel's average in every form, in kColourForms' order, each item
    // its text, as the menu opens (empty before the first picture: no menu then). The
    // item chosen is copied as it read at the opening and becomes the form of both keys
    // for the rest of the run.
    std::vector<std::string> ColourMenuItems(int panel);
    void ColourMenuClick(int item);
    // The form at start (--format's); never stored.
    void SetColourForm(ColourForm form) { m_form = form; }
    ColourForm CurrentColourForm() const { return m_form; }

    // What the front end shows.
    const SamplerState& State() const { return m_state; }
    int SelectedPanel() const { return SEdpanel.ClampedValue(); }
    const std::string& Caption() const { return m_caption; }
    const std::string& ReadoutText(int channel) const { return m_readoutTexts.at(channel); }
    // The value behind readout channel's text (0 red, 1 green, 2 blue); -1 before the
    // first tick that sampled (the text then is the layout's "00").
    int ReadoutValue(int channel) const { return m_readoutValues.at(channel); }
    // Swatch panel's colour; kInvalidColor before the first tick that sampled (the
    // front end's face colour then).
    Color SwatchColour(int panel) const { return m_swatches.at(panel); }
    // Ireal's pixels: the last copy with its outlines. IrealShown() is false before the first
    // picture, when Ireal shows nothing. They are in one of two captures, which take turns:
    // a report that names rows may name them in the other one, so a front end reads the
    // pixels from here again at every report.
    const Capture& Ireal() const { return *m_captures[static_cast<std::size_t>(m_shown)]; }
    bool IrealShown() const { return m_sampledPanel >= 0; }
    // Isize's 42 × 42 pixels, words as in the capture, rows kPreviewSize words apart.
    const std::array<std::uint32_t, kPreviewSize * kPreviewSize>& Isize() const {
        return m_preview;
    }
    int Interval() const { return m_interval; }  // milliseconds; 0 or less: no ticks
    bool Ticking() const { return m_interval > 0 && !m_stopped; }
    // The last averages; nullptr before the first tick that sampled.
    const PanelResults* Averages() const { return IrealShown() ? &m_results : nullptr; }

private:
    void SetInterval(int ms);
    void TrackPointer(const PointerState& pointer);
    void ExpectDragCopy(const WindowPointerEvent& event);
    void SampleAndShow(int first, int last);
    void TakeOutlinesOff();
    void DrawOutlinesOn();
    bool BoxesAsSampled() const;
    void SetReadout(int channel, int value);
    void Flush();

    Desktop& m_desktop;
    WindowControls& m_controls;
    SamplerState m_state;  // the one sampler state of the run
    // Two captures take turns: one is Ireal's pixels (m_shown), the last copy with its
    // outlines; the next copy lands in the other. Comparing the two tells which rows
    // changed; where any did, the new copy becomes Ireal's, and the old one is where the
    // copy after lands. What the outlines cover is kept (m_under), so that taking them off
    // gives the last copy back, clean, without a clean copy of the whole capture. Both are
    // where the desktop wants them (Desktop::NewCapture()), so that the desktop fills one
    // and its presenter shows the other with the least work, and nothing copies pixels
    // from one to the other.
    std::array<std::shared_ptr<Capture>, 2> m_captures;
    int m_shown = 0;
    Capture& Shown() { return *m_captures[static_cast<std::size_t>(m_shown)]; }
    Capture& Landing() { return *m_captures[static_cast<std::size_t>(1 - m_shown)]; }
    UnderOutlines m_under;
    bool m_outlined = false;      // whether Shown() holds the last pass's outlines
    PanelResults m_results{};     // the nine averages of the last tick that sampled
    SamplerState m_sampledState;  // the state those averages were taken with
    int m_sampledPanel = -1;      // and the selected panel; -1 before the first
    Point m_centreAtPress;        // where tracking by relative motion starts from
    // For the hint of the next copy during a drag: the toolkit's global position of the
    // last pointer event since the tick, how far screen positions lie from the toolkit's
    // global ones (as the last tick of a drag found), the screen's size then.
    std::optional<Point> m_lastGlobal;
    std::optional<Point> m_globalToScreen;
    ScreenSize m_dragScreen;
    std::array<std::uint32_t, kPreviewSize * kPreviewSize> m_preview{};
    std::string m_caption;
    std::array<std::string, 3> m_readoutTexts;
    std::array<int, 3> m_readoutValues{-1, -1, -1};
    std::array<Color, kPanelCount> m_swatches{};
    int m_interval = kInitialInterval;
    bool m_stopped = false;  // refused or display lost: no ticks for good
    bool m_copyFailureReported = false;
    std::vector<std::string> m_menuItems;  // the swatch menu's texts as it opened
    ColourForm m_form = ColourForm::kHex;
    ChangeReport m_pending;  // what the running handler changed, for Flush()
};

}  // namespace kemro
