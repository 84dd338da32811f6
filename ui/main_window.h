// The Qt front end of the program's one window (TFkemro, core/window/window.h): it builds
// the widgets of the layout (core/window/layout.h), binds their events to TFkemro's
// handlers, and repaints what each of its change reports names. Every decision of the
// window is TFkemro's; what is Qt's alone stays here: the window manager's frame and
// Wayland's sizes, repaints after a change of scale or outputs, the accessible names, the
// keyboard shortcuts and menus, and the presenter's life.
//
// Layout positions are client coordinates below the menu bar, in Qt's logical pixels (one
// to one with device pixels at a scale of 1, which PrepareToolkit() keeps where it can).
//
// What changes every tick (Ireal, the swatches and the readouts) is shown by the desktop's
// presenter where it offers one (see platform/presenter.h), fed from the tick's change
// report: the same pixels the widgets would paint, while the widgets stay underneath,
// unrepainted, as the accessible objects they are. Without a presenter, or where it cannot
// show them, the widgets paint as ever.
#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QMainWindow>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "core/swatch_block.h"
#include "core/window/controls.h"
#include "core/window/window.h"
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

constexpr QSize ToQSize(WindowSize size) {
    return {size.width, size.height};
}

class QtWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit QtWindow(Desktop& desktop, QWidget* parent = nullptr);
    ~QtWindow() override;

    // The toolkit-free window this one shows.
    TFkemro& Window() { return m_window; }
    const SamplerState& State() const { return m_window.State(); }
    int Interval() const { return m_window.Interval(); }  // milliseconds; 0 or less: no ticks
    bool Ticking() const { return Timer1.isActive(); }
    // Whether the desktop's presenter shows the copy, the swatches and the readouts.
    bool Presenting() const { return m_presenting; }

    // The outer size and its change by the window manager's frame.
    QSize OuterSize() const;
    void SetOuterSize(QSize size);

    // One tick, as the timer runs it.
    void Timer1Timer();

    // The form Ctrl+C and Ctrl+Shift+C copy in (see TFkemro::SetColourForm).
    void SetColourForm(ColourForm form) { m_window.SetColourForm(form); }
    ColourForm CurrentColourForm() const { return m_window.CurrentColourForm(); }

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
    // The controls TFkemro reaches, over this window's widgets.
    class Controls final : public WindowControls {
    public:
        explicit Controls(QtWindow& window) : m_w(window) {}
        void Show(const ChangeReport& report) override { m_w.ShowChanges(report); }
        void SetTimer(int intervalMs, bool running) override;
        WindowSize OuterSize() const override;
        void SetOuterSize(WindowSize size) override;
        void Close() override;
        void SetClipboardText(std::string_view text) override;

    private:
        QtWindow& m_w;
    };

    void CreateControls();
    void CreateMenu();
    void ConnectHandlers();
    void SetTabOrder();
    void ShowChanges(const ChangeReport& report);
    void OpenColourMenu(int panel, QPoint global);
    // The selected panel's swatch menu, under its swatch (the Menu key, Shift+F10).
    void SelectedSwatchPopup();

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
    void PresentReadout(int channel);
    void PresentCopy(int first, int last);

    Controls m_controls{*this};
    TFkemro m_window;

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
    bool m_swatchBlockFromTemplate = false;  // m_swatchBlock last painted from the template

    // Controls, by their fixed names; each also carries its name as its object name
    // (Pcolor[0] is "Pcolor1", Np[0] is "Np0").
    std::array<Panel*, kPanelCount> Pcolor{};
    SpinEdit* SEdpanel = nullptr;
    std::array<Readout*, 3> Lreadout{};  // Lred, Lgreen, Lblue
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
