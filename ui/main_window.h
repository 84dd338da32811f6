// The program's one window: the live copy of the screen with its nine boxes, the
// swatches and readouts, the box editor, the nudge buttons and the menu.
//
// Layout positions are client coordinates below the menu bar, in device pixels. The
// window's outer size (frame and menu bar included) starts at 487 × 293 at 195, 109.
//
// Every handler keeps the program's fixed name (control + event) and does a few lines of work
// on the sampler state through the core; the desktop is reached only through Desktop.
//
// What changes every tick (Ireal, the swatches and the readouts) is shown by the desktop's
// presenter where it offers one (see platform/presenter.h): the window hands it the same
// pixels its widgets would paint, and the widgets stay underneath, unrepainted, as the
// accessible objects they are. Without a presenter, or where it cannot show them, the
// widgets paint as ever.
//
// Where an editor holds a typed number outside its bounds (an extent of 35 or -5, a panel
// of 9), the window uses the number clamped to the editor's bounds at once; losing the
// focus then puts the clamped number into the text. So every panel index stays in 0..8
// and every box at least 1 × 1. The interval editor is the exception: its typed number
// is applied as it stands, so 0 or a negative number stops the ticks until the editor
// clamps it on losing the focus.
#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QMainWindow>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/averaging.h"
#include "core/capture.h"
#include "core/colour_text.h"
#include "core/sampler.h"
#include "core/swatch_block.h"
#include "platform/desktop.h"
#include "platform/presenter.h"
#include "ui/tick_timer.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QSocketNotifier;
class SpinEdit;

namespace kemro {

class ImageView;
class Panel;
class Readout;

inline constexpr QPoint kInitialPosition{195, 109};
inline constexpr QSize kInitialOuterSize{487, 293};
// 大変 switches between the full and the narrow outer size: the new size is this sum less
// the current one, so each size leads to the other.
inline constexpr QSize kNarrowOuterSize{162, 332};
inline constexpr QSize kSizeSwitchSum = kInitialOuterSize + kNarrowOuterSize;  // 649 × 625
inline constexpr int kInitialInterval = 100;                                   // milliseconds

class TFkemro : public QMainWindow {
    Q_OBJECT
public:
    explicit TFkemro(Desktop& desktop, QWidget* parent = nullptr);
    ~TFkemro() override;

    const SamplerState& State() const { return m_state; }
    int Interval() const { return m_interval; }  // milliseconds; 0 or less: no ticks
    bool Ticking() const { return Timer1.isActive(); }
    // Whether the desktop's presenter shows the copy, the swatches and the readouts.
    bool Presenting() const { return m_presenting; }

    // The outer size and its change by the window manager's frame.
    QSize OuterSize() const;
    void SetOuterSize(QSize size);

    // One tick, as the timer runs it.
    void Timer1Timer();

    // The form Ctrl+C and Ctrl+Shift+C copy in, for the rest of the run (--format's at
    // start, then the swatch menu's last choice). Never stored.
    void SetColourForm(ColourForm form) { m_form = form; }
    ColourForm CurrentColourForm() const { return m_form; }

signals:
    // A screen copy failed and the picture is kept; said once until a copy works again.
    void CopyFailed(const QString& why);
    // The display went away; the window stops sampling.
    void DisplayLost(const QString& why);
    // The user or the compositor refused the screen copy; the window stops sampling.
    void CaptureRefused(const QString& why);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateMenu();
    void ConnectHandlers();
    void SetTabOrder();

    // Handlers.
    void FormCreate();
    void FormMouseDown();
    void SEintervalChange();
    void UpdateBox();
    void SEdpanelChange();
    // Pcolor1MouseDown … Pcolor9MouseDown and Np0Click … Np8Click: select a panel.
    void SelectPanel(int panel);
    void BupClick();
    void BdownClick();
    void BleftClick();
    void BrightClick();
    void BgamenClick();
    void NendClick();
    // Ctrl+C and Ctrl+Shift+C: the selected panel's average, and all nine, from the last
    // tick that sampled, to the clipboard in the current form (see core/colour_text.h).
    // Before the first picture there is no average: they copy nothing then. An editor
    // with selected text keeps Ctrl+C for itself (see SpinEdit).
    void CopyColour();
    void CopyAllColours();
    // The swatch menu: a right press on a swatch, or Shift+F10 and the Menu key for the
    // selected panel, list that panel's average in every form, each item its text. The
    // one chosen goes to the clipboard and becomes the form of both keys for the rest of
    // the run. Before the first picture there is nothing to list, and no menu.
    void PcolorContextPopup(int panel, QPoint global);
    void SelectedSwatchPopup();
    void ColourMenuClick(QAction* item);

    void TrackPointer(const PointerState& pointer);
    // Averages and shows the clean copy if it or the boxes changed since the last time;
    // rows first..last of the copy are the ones that changed (first > last: none).
    void SampleAndShow(int first, int last);
    bool BoxesAsSampled() const;
    void SetInterval(int ms);
    void SetReadout(int channel, int value);
    int SelectedPanel() const;
    QSize FrameAround() const;
    void ApplyInitialOuterSize();
    void HoldSizeUntilShown();
    void ReleaseSizeOnceShown();
    void RepaintAllOnNewScale();

    // The presenter: started once the native window exists, placed again whenever the
    // client area moves in it, and given up (the widgets painting again) where it cannot
    // show.
    void StartPresenting();
    bool PlacePresenter();
    void StopPresenting();
    void PresentSwatches();
    std::optional<SwatchBlock> SwatchTemplate();
    void PaintSwatches(QImage& into, const std::array<QColor, kPanelCount>* fills);
    void PresentReadout(int channel);

    Desktop& m_desktop;
    SamplerState m_state;  // the one sampler state of the run
    // Ireal's pixels, the clean copy with its outlines: the desktop writes every new copy
    // straight into it (a copy covers the whole capture and takes the outlines off), and
    // m_clean keeps the copy before it, without outlines. Comparing the two tells which
    // rows changed; only those are copied into m_clean. Two screen-sized buffers, not
    // three.
    Capture m_capture;
    Capture m_clean;
    bool m_outlined = false;      // whether m_capture holds the last pass's outlines
    PanelResults m_results{};     // the nine averages of the last tick that sampled
    SamplerState m_sampledState;  // the state those averages were taken with
    int m_sampledPanel = -1;      // and the selected panel; -1 before the first
    Point m_centreAtPress;        // where tracking by relative motion starts from
    std::array<std::uint32_t, kPreviewSize * kPreviewSize> m_previewWords{};  // Isize's
    int m_interval = kInitialInterval;
    bool m_copyFailureReported = false;
    std::array<int, 3> m_readoutValues{-1, -1, -1};  // red, green, blue as shown; -1 none yet
    bool m_initialSizePending = true;
    bool m_sizeHeld = false;   // minimum = maximum until shown (on Wayland)
    qreal m_paintedRatio = 0;  // the device pixel ratio the window was last painted at
    // Ticks left, and time left, that repaint the whole window after a change of scale or
    // outputs (see RepaintAllOnNewScale).
    static constexpr int kWholeRepaintsAfterChange = 10;
    static constexpr std::chrono::milliseconds kWholeRepaintTime{3000};
    int m_wholeRepaints = 0;
    QDeadlineTimer m_wholeRepaintsUntil;  // expired until a change
    bool m_screensChanged = false;        // an output was added or removed since

    std::unique_ptr<Presenter> m_presenter;  // null: the widgets paint
    bool m_presenting = false;
    QSocketNotifier* m_presenterEvents = nullptr;
    QImage m_swatchBlock;  // the swatches as they paint, for the presenter
    QRect m_swatchArea;    // the block's place in the client area
    // The block painted without the toolkit, where its pixels were found to be the
    // toolkit's; else each tick paints it through the panels' own code.
    std::optional<SwatchBlock> m_swatchTemplate;

    ColourForm m_form = ColourForm::kHex;  // what Ctrl+C and Ctrl+Shift+C copy in

    // Controls, by their fixed names; each also carries its name as its object name
    // (Pcolor[0] is "Pcolor1", Np[0] is "Np0").
    std::array<Panel*, kPanelCount> Pcolor{};
    SpinEdit* SEdpanel = nullptr;
    Readout* Lred = nullptr;
    Readout* Lgreen = nullptr;
    Readout* Lblue = nullptr;
    QPushButton* Bup = nullptr;
    QPushButton* Bleft = nullptr;
    QPushButton* Bright = nullptr;
    QPushButton* Bdown = nullptr;
    QPushButton* Bgamen = nullptr;
    QLabel* Linterval = nullptr;
    SpinEdit* SEinterval = nullptr;
    Panel* Psize = nullptr;
    SpinEdit* SEdx1 = nullptr;
    SpinEdit* SEdx2 = nullptr;
    SpinEdit* SEdy1 = nullptr;
    SpinEdit* SEdy2 = nullptr;
    ImageView* Isize = nullptr;
    ImageView* Ireal = nullptr;
    TickTimer Timer1;

    QMenu* Nfile = nullptr;
    QAction* Nend = nullptr;
    QMenu* Npanel = nullptr;
    std::array<QAction*, kPanelCount> Np{};
    QMenu* help = nullptr;
    QAction* help1 = nullptr;

    // Keyboard only: no menu item, nothing on the window.
    QShortcut* m_copyColour = nullptr;
    QShortcut* m_copyAllColours = nullptr;
    QShortcut* m_menuKey = nullptr;   // the Menu key
    QShortcut* m_shiftF10 = nullptr;  // its stand-in on keyboards without one
    QMenu* m_colourMenu = nullptr;    // the swatch menu, filled as it opens
};

}  // namespace kemro
