#include "core/window/window.h"

#include <algorithm>
#include <cstring>

#include "core/canvas.h"
#include "core/window/layout.h"

namespace kemro {

namespace {

// The nearest row past `row`, going by `step`, where pictures a and b differ;
// kCaptureHeight where none does.
int ChangedRowAfter(const Capture& a, const Capture& b, int row, int step) {
    for (int y = row + step; y >= 0 && y < kCaptureHeight; y += step) {
        if (std::memcmp(a.Row(y), b.Row(y), kCaptureWidth * 4) != 0) return y;
    }
    return kCaptureHeight;
}

}  // namespace

TFkemro::TFkemro(Desktop& desktop, WindowControls& controls)
    : SEdx1(kExtentEditor),
      SEdx2(kExtentEditor),
      SEdy1(kExtentEditor),
      SEdy2(kExtentEditor),
      SEdpanel(kPanelSelector),
      SEinterval(kIntervalEditor),
      m_desktop(desktop),
      m_controls(controls),
      m_captures{desktop.NewCapture(), desktop.NewCapture()},
      m_caption(CaptionFor(kInitialPanel)) {
    m_preview.fill(ToWord(kWhite));
    m_swatches.fill(kInvalidColor);
    for (int channel = 0; channel < 3; ++channel) {
        m_readoutTexts[channel] = kemro::ReadoutText(kReadoutPrefixes[channel], 0);
    }
    // Bound after the editors' initial texts: loading the layout runs no handler.
    SEdx1.SetOnChange([this] { SEdx1Change(); });
    SEdx2.SetOnChange([this] { SEdx2Change(); });
    SEdy1.SetOnChange([this] { SEdy1Change(); });
    SEdy2.SetOnChange([this] { SEdy2Change(); });
    SEdpanel.SetOnChange([this] { SEdpanelChange(); });
    SEinterval.SetOnChange([this] { SEintervalChange(); });
}

void TFkemro::Flush() {
    if (!m_pending.Anything()) return;
    const ChangeReport report = std::move(m_pending);
    m_pending = {};
    m_controls.Show(report);
}

void TFkemro::FormCreate() {
    Initialise(m_state, SEdx1.ClampedValue(), SEdx2.ClampedValue(), SEdy1.ClampedValue(),
               SEdy2.ClampedValue());
    // The first preview is panel 4's, the selector's initial value, without reading it.
    PixelView preview(m_preview.data(), kPreviewSize, kPreviewSize, kPreviewSize);
    preview.Rectangle(PreviewRect(m_state, kInitialPanel), kBlack, kWhite);
    preview.SetPixel(kPreviewCentre, kPreviewCentre, kRed);
    m_pending.preview = true;
    Flush();
    m_desktop.ExpectNextCapture(Landing());
}

void TFkemro::FormMouseDown() {
    m_state.Dragging = true;
    m_centreAtPress = {m_state.CenterX, m_state.CenterY};
}

void TFkemro::IrealPointer(const WindowPointerEvent& event) {
    m_desktop.WindowPointer(event);
    ExpectDragCopy(event);
}

void TFkemro::Timer1Timer() {
    if (m_stopped) return;
    // A poll that could not be answered moves nothing and keeps tracking as it is.
    if (const std::optional<PointerState> pointer = m_desktop.PollPointer()) {
        TrackPointer(*pointer);
    }

    // Only kOk writes the capture (see Desktop::CopyRect); every other answer leaves
    // Ireal's pixels as they were.
    Capture& landing = Landing();
    const CopyResult copy =
        m_desktop.CopyRect(m_state.CenterX - kHalfWidth, m_state.CenterY - kHalfHeight, landing);
    // Unless the pointer moves the centre, the next tick copies the same rectangle.
    m_desktop.ExpectNextCopy({m_state.CenterX - kHalfWidth, m_state.CenterY - kHalfHeight});
    int first = kCaptureHeight, last = -1;  // the rows that changed
    switch (copy.status) {
        case CopyStatus::kOk:
            m_copyFailureReported = false;
            TakeOutlinesOff();
            // The first row that changed from the top, then the last from the bottom: a
            // screen that changes all over costs two rows, not a pass over both pictures.
            first = ChangedRowAfter(landing, Shown(), -1, +1);
            if (first < kCaptureHeight)
                last = ChangedRowAfter(landing, Shown(), kCaptureHeight, -1);
            // A new picture is Ireal's from now on, without outlines; the same picture
            // leaves Ireal's as it is, so that a front end's pixels stay where they were.
            if (last >= first) {
                m_shown = 1 - m_shown;
                m_outlined = false;
                m_desktop.ExpectNextCapture(Landing());
            }
            break;
        case CopyStatus::kUnchanged:
            m_copyFailureReported = false;
            break;
        case CopyStatus::kPending:
            // Nothing new yet: the picture shown stays, and is averaged again only where
            // the boxes or the panel changed, as for kUnchanged.
            if (m_sampledPanel < 0) return;
            break;
        case CopyStatus::kNotReady:
            return;  // no picture yet: what is shown stays
        case CopyStatus::kFailed:
            // The picture and readouts of the last good copy stay; the next tick tries again.
            if (!m_copyFailureReported) {
                m_pending.problem = ChangeReport::Problem::kCopyFailed;
                m_pending.why = copy.why;
                Flush();
            }
            m_copyFailureReported = true;
            return;
        case CopyStatus::kRefused:
        case CopyStatus::kDisplayLost:
            m_stopped = true;
            m_controls.SetTimer(m_interval, false);
            m_pending.problem = copy.status == CopyStatus::kRefused
                                    ? ChangeReport::Problem::kCaptureRefused
                                    : ChangeReport::Problem::kDisplayLost;
            m_pending.why = copy.why;
            Flush();
            return;
    }
    SampleAndShow(first, last);
    Flush();
}

void TFkemro::TrackPointer(const PointerState& pointer) {
    if (!pointer.leftDown) {
        m_state.Dragging = false;
        return;
    }
    if (!m_state.Dragging) return;
    if (pointer.position) {
        m_dragScreen = m_desktop.ReadScreenSize();
        // The toolkit has read the pointer's events up to the tick: where the last one
        // was, the pointer is now, and its global positions lie this far off the screen's.
        if (m_lastGlobal) {
            m_globalToScreen =
                Point{pointer.position->x - m_lastGlobal->x, pointer.position->y - m_lastGlobal->y};
            m_lastGlobal.reset();
        }
        Track(m_state, pointer.position->x, pointer.position->y, m_dragScreen);
    } else if (pointer.motionSincePress) {
        Track(m_state, m_centreAtPress.x + pointer.motionSincePress->x,
              m_centreAtPress.y + pointer.motionSincePress->y, m_desktop.ReadScreenSize());
    }
}

// During the drag, each of the window's own pointer events tells where the next tick will
// find the pointer, and so which rectangle it will copy.
void TFkemro::ExpectDragCopy(const WindowPointerEvent& event) {
    if (!event.global) return;
    m_lastGlobal = event.global;
    if (!m_state.Dragging || (event.buttons & kLeftButton) == 0 || !m_globalToScreen) return;
    SamplerState next = m_state;
    Track(next, event.global->x + m_globalToScreen->x, event.global->y + m_globalToScreen->y,
          m_dragScreen);
    m_desktop.ExpectNextCopy({next.CenterX - kHalfWidth, next.CenterY - kHalfHeight});
}

bool TFkemro::BoxesAsSampled() const {
    return m_sampledPanel == SelectedPanel() && m_sampledState.BoxX1 == m_state.BoxX1 &&
           m_sampledState.BoxX2 == m_state.BoxX2 && m_sampledState.BoxY1 == m_state.BoxY1 &&
           m_sampledState.BoxY2 == m_state.BoxY2;
}

void TFkemro::TakeOutlinesOff() {
    if (m_outlined) m_under.Restore(Shown());
    m_outlined = false;
}

void TFkemro::DrawOutlinesOn() {
    m_under.Save(Shown(), m_state);
    DrawOutlines(Shown(), m_state);
    m_outlined = true;
}

// The boxes are averaged on Ireal's pixels with the outlines off, so the same copy can be
// averaged again without reading the outlines of the last pass. Where neither the copy
// nor the boxes changed, the result would be the same: nothing is averaged, set or
// repainted, and outlines taken off for the comparison go back as they were. Otherwise
// only the rows that changed are repainted, or all of them when the outlines moved.
void TFkemro::SampleAndShow(int first, int last) {
    const bool boxesSame = BoxesAsSampled();
    if (boxesSame && last < first) {
        if (!m_outlined && m_sampledPanel >= 0) {
            m_under.Save(Shown(), m_sampledState);
            DrawOutlines(Shown(), m_sampledState);
            m_outlined = true;
        }
        return;
    }
    const bool firstPicture = m_sampledPanel < 0;
    // Boxes of extents 0..20 (every editor is used clamped) never reach another's
    // outline, so averaging them all before any outline is what averaging and outlining
    // panel by panel gives.
    const int s = SelectedPanel();
    TakeOutlinesOff();
    m_results = AverageBoxes(Shown(), m_state);
    DrawOutlinesOn();
    m_sampledState = m_state;
    m_sampledPanel = s;
    SetReadout(0, m_results[s].R);
    SetReadout(1, m_results[s].G);
    SetReadout(2, m_results[s].B);
    for (int i = 0; i < kPanelCount; ++i) {
        const Color c = SwatchColor(m_results[i].R, m_results[i].G, m_results[i].B);
        if (m_swatches[i] == c) continue;
        m_swatches[i] = c;
        m_pending.swatches[i] = true;
    }
    if (boxesSame && !firstPicture) {
        m_pending.firstRow = first;
        m_pending.lastRow = last;
    } else {
        m_pending.allRows = true;
        m_pending.firstRow = 0;
        m_pending.lastRow = kCaptureHeight - 1;
    }
}

// A readout's text is made only when its value changes.
void TFkemro::SetReadout(int channel, int value) {
    if (m_readoutValues[channel] == value) return;
    m_readoutValues[channel] = value;
    std::string text = kemro::ReadoutText(kReadoutPrefixes[channel], value);
    if (text == m_readoutTexts[channel]) return;
    m_readoutTexts[channel] = std::move(text);
    m_pending.readouts[channel] = true;
}

void TFkemro::SEintervalChange() {
    if (!SEinterval.Text().empty()) SetInterval(SEinterval.Value());
}

void TFkemro::SetInterval(int ms) {
    if (ms == m_interval) return;
    const bool wasTicking = Ticking();
    m_interval = ms;
    // An interval of 0 means no ticks until another is set; a negative one (typed, until
    // the editor clamps it) ticks no more than 0 does.
    if (Ticking() || wasTicking) m_controls.SetTimer(m_interval, Ticking());
}

void TFkemro::SEdx1Change() {
    UpdateBox();
}
void TFkemro::SEdx2Change() {
    UpdateBox();
}
void TFkemro::SEdy1Change() {
    UpdateBox();
}
void TFkemro::SEdy2Change() {
    UpdateBox();
}

void TFkemro::UpdateBox() {
    const int s = SelectedPanel();
    PixelView preview(m_preview.data(), kPreviewSize, kPreviewSize, kPreviewSize);
    preview.Rectangle(PreviewRect(m_state, s), kWhite, kWhite);
    StoreBox(m_state, s, SEdx1.ClampedValue(), SEdx2.ClampedValue(), SEdy1.ClampedValue(),
             SEdy2.ClampedValue());
    preview.Rectangle(PreviewRect(m_state, s), kBlack, kWhite);
    preview.SetPixel(kPreviewCentre, kPreviewCentre, kRed);
    m_pending.preview = true;
    Flush();
}

void TFkemro::SEdpanelChange() {
    UpdateBox();
    std::string caption = CaptionFor(SelectedPanel());
    if (caption != m_caption) {
        m_caption = std::move(caption);
        m_pending.caption = true;
    }
    Flush();
}

void TFkemro::PcolorMouseDown(int panel) {
    SEdpanel.SetValue(panel);
}

void TFkemro::NpClick(int panel) {
    SEdpanel.SetValue(panel);
}

void TFkemro::ClampCenter() {
    kemro::ClampCenter(m_state, m_desktop.ReadScreenSize());
}

void TFkemro::BupClick() {
    Nudge(m_state, 0, -1, m_desktop.ReadScreenSize());
}
void TFkemro::BdownClick() {
    Nudge(m_state, 0, +1, m_desktop.ReadScreenSize());
}
void TFkemro::BleftClick() {
    Nudge(m_state, -1, 0, m_desktop.ReadScreenSize());
}
void TFkemro::BrightClick() {
    Nudge(m_state, +1, 0, m_desktop.ReadScreenSize());
}

void TFkemro::BgamenClick() {
    const WindowSize outer = m_controls.OuterSize();
    m_controls.SetOuterSize(
        {kSizeSwitchSum.width - outer.width, kSizeSwitchSum.height - outer.height});
}

void TFkemro::NendClick() {
    m_controls.Close();
}

void TFkemro::CopyColour() {
    if (!IrealShown()) return;
    m_controls.SetClipboardText(ColourText(m_results[SelectedPanel()], m_form));
}

void TFkemro::CopyAllColours() {
    if (!IrealShown()) return;
    m_controls.SetClipboardText(AllColoursText(m_results, m_form));
}

std::vector<std::string> TFkemro::ColourMenuItems(int panel) {
    m_menuItems.clear();
    if (!IrealShown() || !IsPanel(panel)) return m_menuItems;
    for (const ColourForm form : kColourForms)
        m_menuItems.push_back(ColourText(m_results[panel], form));
    return m_menuItems;
}

void TFkemro::ColourMenuClick(int item) {
    if (item < 0 || item >= static_cast<int>(m_menuItems.size())) return;
    m_form = kColourForms[static_cast<std::size_t>(item)];
    m_controls.SetClipboardText(m_menuItems[static_cast<std::size_t>(item)]);
}

}  // namespace kemro
