#include "ui/main_window.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>

#include "core/face_split.h"
#include "core/window/layout.h"
#include "platform/debug_line.h"
#include "ui/icon.h"
#include "ui/image_view.h"
#include "ui/panel.h"
#include "ui/readout.h"
#include "ui/spin_edit.h"
#include "ui/swatch_paint.h"
#include "ui/toolkit.h"

namespace kemro {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont FontOf(const FontSpec& font) {
    return DesignFont(FromUtf8(font.family), font.pixelHeight);
}

// Puts the widget where the layout has the control of that name, with its font.
template <typename W>
W* Place(W* widget, std::string_view name) {
    const ControlLayout* layout = ControlNamed(name);
    widget->setObjectName(FromUtf8(name));
    widget->setGeometry(layout->at.left, layout->at.top, layout->at.width, layout->at.height);
    if (!layout->font.family.empty()) widget->setFont(FontOf(layout->font));
    if (!layout->accessibleName.empty())
        widget->setAccessibleName(FromUtf8(layout->accessibleName));
    return widget;
}

QString CaptionOf(std::string_view name) {
    return FromUtf8(ControlNamed(name)->caption);
}

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

QtWindow::QtWindow(Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), m_window(desktop, m_controls), m_presenter(desktop.NativePresenter()) {
    setObjectName(QStringLiteral("Fkemro"));
    setWindowTitle(FromUtf8(m_window.Caption()));
    setWindowIcon(KemroIcon());
    setFont(FontOf(kWindowFont));

    CreateControls();
    CreateMenu();
    SetTabOrder();
    m_copyColour = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this);
    m_copyAllColours = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    m_menuKey = new QShortcut(QKeySequence(Qt::Key_Menu), this);
    m_shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    m_colourMenu = new QMenu(this);
    m_colourMenu->setObjectName(QStringLiteral("colourMenu"));

    // The outer size is the frame's; until a window manager adds one, the frame is the
    // window itself (see moveEvent for when it arrives).
    move(kInitialPosition.x, kInitialPosition.y);
    resize(ToQSize(kInitialOuterSize));
    HoldSizeUntilShown();

    m_window.FormCreate();
    ConnectHandlers();

    if (m_window.Ticking()) Timer1.start(m_window.Interval());
}

QtWindow::~QtWindow() {
    // The base class hides the window after these members are gone, and hiding takes the
    // focus from an editor, which may then clamp its text: the editors let go of the
    // toolkit-free window's models first, and no handler runs by then.
    Timer1.stop();
    for (SpinEdit* edit : {SEdx1, SEdx2, SEdy1, SEdy2, SEdpanel, SEinterval}) edit->Detach();
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    // Its windows go before the window they are children of.
    delete m_presenterEvents;
    m_presenter.reset();
}

void QtWindow::CreateControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    for (int i = 0; i < kPanelCount; ++i) {
        const std::string name = "Pcolor" + std::to_string(i + 1);
        Pcolor[i] = Place(new Panel(CaptionOf(name), client), name);
        m_swatchArea |= Pcolor[i]->geometry();
    }
    SEdpanel = Place(new SpinEdit(m_window.SEdpanel, client), "SEdpanel");
    constexpr std::array<std::string_view, 3> kReadouts = {"Lred", "Lgreen", "Lblue"};
    for (int channel = 0; channel < 3; ++channel) {
        Lreadout[channel] =
            Place(new Readout(FromUtf8(m_window.ReadoutText(channel)), client), kReadouts[channel]);
        // A label whose size may change asks its parent to lay out again on every new
        // text, through a posted event that wakes the event loop once more a tick; fixed,
        // it does not.
        Lreadout[channel]->setFixedSize(Lreadout[channel]->size());
    }

    Bup = Place(new QPushButton(CaptionOf("Bup"), client), "Bup");
    Bleft = Place(new QPushButton(CaptionOf("Bleft"), client), "Bleft");
    Bright = Place(new QPushButton(CaptionOf("Bright"), client), "Bright");
    Bdown = Place(new QPushButton(CaptionOf("Bdown"), client), "Bdown");
    Bgamen = Place(new QPushButton(CaptionOf("Bgamen"), client), "Bgamen");

    Linterval = Place(new QLabel(CaptionOf("Linterval"), client), "Linterval");
    Linterval->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SEinterval = Place(new SpinEdit(m_window.SEinterval, client), "SEinterval");

    Psize = Place(new Panel(QString(), client), "Psize");
    SEdx1 = Place(new SpinEdit(m_window.SEdx1, Psize), "SEdx1");
    SEdx2 = Place(new SpinEdit(m_window.SEdx2, Psize), "SEdx2");
    SEdy1 = Place(new SpinEdit(m_window.SEdy1, Psize), "SEdy1");
    SEdy2 = Place(new SpinEdit(m_window.SEdy2, Psize), "SEdy2");
    Isize = Place(
        new ImageView(m_window.Isize().data(), kPreviewSize, kPreviewSize, kPreviewSize, Psize),
        "Isize");
    Ireal = Place(new ImageView(m_window.Ireal().Words(), kCaptureWidth, kCaptureHeight,
                                Capture::kStride, client),
                  "Ireal");

    Timer1.setObjectName(QStringLiteral("Timer1"));
    client->installEventFilter(this);
    for (SpinEdit* editor : {SEdx1, SEdx2, SEdy1, SEdy2, SEdpanel, SEinterval}) {
        editor->installEventFilter(this);
    }
}

void QtWindow::CreateMenu() {
    const QFont menuFont = DesignFont(kPGothic, 12);
    menuBar()->setFont(menuFont);
    const auto named = [](auto* item, const MenuItemLayout& layout) {
        item->setObjectName(FromUtf8(layout.name));
        return item;
    };
    Nfile = named(menuBar()->addMenu(FromUtf8(kFileMenu.caption)), kFileMenu);
    Nend = named(Nfile->addAction(FromUtf8(kEndItem.caption)), kEndItem);
    Npanel = named(menuBar()->addMenu(FromUtf8(kPanelMenu.caption)), kPanelMenu);
    for (int i = 0; i < kPanelCount; ++i) {
        Np[i] = named(Npanel->addAction(FromUtf8(kPanelItems[i].caption)), kPanelItems[i]);
    }
    help = named(menuBar()->addMenu(FromUtf8(kHelpMenu.caption)), kHelpMenu);
    help1 = named(help->addAction(FromUtf8(kHelpItem.caption)), kHelpItem);  // does nothing
    for (QMenu* m : {Nfile, Npanel, help}) m->setFont(menuFont);
}

void QtWindow::SetTabOrder() {
    QWidget* previous = nullptr;
    for (const std::string_view name : kTabOrder) {
        QWidget* w = centralWidget()->findChild<QWidget*>(FromUtf8(name));
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
    SEdx1->setFocus();
}

void QtWindow::ConnectHandlers() {
    connect(&Timer1, &TickTimer::timeout, this, &QtWindow::Timer1Timer);
    // Any output that comes, goes or changes its scale or place (see RepaintAllOnNewScale).
    const auto screensChanged = [this] { m_screensChanged = true; };
    const auto watch = [this, screensChanged](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, screensChanged);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, screensChanged);
        connect(screen, &QScreen::physicalDotsPerInchChanged, this, screensChanged);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [screensChanged, watch](QScreen* s) {
        watch(s);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, screensChanged);
    TFkemro& w = m_window;
    connect(Ireal, &ImageView::MouseDown, this, [&w] { w.FormMouseDown(); });
    connect(Ireal, &ImageView::Pointer, this,
            [&w](const WindowPointerEvent& event) { w.IrealPointer(event); });
    for (int i = 0; i < kPanelCount; ++i) {
        connect(Pcolor[i], &Panel::MouseDown, this, [&w, i] { w.PcolorMouseDown(i); });
        connect(Pcolor[i], &Panel::MenuRequested, this,
                [this, i](QPoint global) { OpenColourMenu(i, global); });
        connect(Np[i], &QAction::triggered, this, [&w, i] { w.NpClick(i); });
    }
    connect(Bup, &QPushButton::clicked, this, [&w] { w.BupClick(); });
    connect(Bdown, &QPushButton::clicked, this, [&w] { w.BdownClick(); });
    connect(Bleft, &QPushButton::clicked, this, [&w] { w.BleftClick(); });
    connect(Bright, &QPushButton::clicked, this, [&w] { w.BrightClick(); });
    connect(Bgamen, &QPushButton::clicked, this, [&w] { w.BgamenClick(); });
    connect(Nend, &QAction::triggered, this, [&w] { w.NendClick(); });
    connect(m_copyColour, &QShortcut::activated, this, [&w] { w.CopyColour(); });
    connect(m_copyAllColours, &QShortcut::activated, this, [&w] { w.CopyAllColours(); });
    for (QShortcut* key : {m_menuKey, m_shiftF10}) {
        connect(key, &QShortcut::activated, this, &QtWindow::SelectedSwatchPopup);
    }
    connect(m_colourMenu, &QMenu::triggered, this,
            [&w](QAction* item) { w.ColourMenuClick(item->data().toInt()); });
}

// The items are the window's texts, from the averages the swatch shows as the menu opens.
void QtWindow::SelectedSwatchPopup() {
    const int panel = m_window.SelectedPanel();
    const Panel* swatch = Pcolor[panel];
    OpenColourMenu(panel, swatch->mapToGlobal(swatch->rect().bottomLeft()));
}

// Qt 6.4 and 6.8 give the Menu key and Shift+F10 to the two shortcuts; Qt 6.11 makes the
// Menu key a keyboard context-menu event for the focused control before any shortcut sees
// it. Such an event opens the selected swatch's menu, whichever control has the focus: an
// editor's own menu would take it (see eventFilter), a button or swatch passes it up here.
void QtWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Keyboard) {
        QMainWindow::contextMenuEvent(event);
        return;
    }
    SelectedSwatchPopup();
    event->accept();
}

void QtWindow::OpenColourMenu(int panel, QPoint global) {
    const std::vector<std::string> items = m_window.ColourMenuItems(panel);
    if (items.empty()) return;
    m_colourMenu->clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        m_colourMenu->addAction(FromUtf8(items[i]))->setData(static_cast<int>(i));
    }
    m_colourMenu->popup(global);
}

void QtWindow::Timer1Timer() {
    ReleaseSizeOnceShown();
    RepaintAllOnNewScale();
    // A presenter whose connection broke (its window killed, say) shows nothing more: the
    // widgets, whose state stayed current, paint again from this tick on.
    if (m_presenterEvents && m_presenter->EventDescriptor() < 0) {
        DebugLine(
            "the presenter's connection broke; the toolkit paints the copy, swatches "
            "and readouts again");
        StopPresenting();
    }
    m_window.Timer1Timer();
}

// Repaints what the report names, from the toolkit-free window's state, and feeds the
// presenter the same.
void QtWindow::ShowChanges(const ChangeReport& report) {
    if (report.caption) setWindowTitle(FromUtf8(m_window.Caption()));
    if (report.preview) Isize->Show();
    bool presented = false;
    for (int channel = 0; channel < 3; ++channel) {
        if (!report.readouts[channel]) continue;
        Lreadout[channel]->setText(FromUtf8(m_window.ReadoutText(channel)));
        if (m_presenting) PresentReadout(channel);
        presented = m_presenting;
    }
    bool swatchesChanged = false;
    for (int i = 0; i < kPanelCount; ++i) {
        if (report.swatches[i]) swatchesChanged |= Pcolor[i]->SetColor(m_window.SwatchColour(i));
    }
    // The rows named are in the window's capture of the moment.
    Ireal->SetPixels(m_window.Ireal().Words());
    if (report.allRows) {
        Ireal->Show();
    } else if (report.RowsChanged()) {
        Ireal->ShowRows(report.firstRow, report.lastRow);
    }
    if (m_presenting && (presented || report.RowsChanged() || swatchesChanged)) {
        // The copy's put is short and waits in the connection's buffer; the swatches' put
        // carries its pixels and goes out at once, with it: one write a tick.
        if (report.RowsChanged()) PresentCopy(report.firstRow, report.lastRow);
        if (swatchesChanged) PresentSwatches();
        m_presenter->Flush();
    }
    const QString why = QString::fromStdString(report.why);
    switch (report.problem) {
        case ChangeReport::Problem::kNone:
            break;
        case ChangeReport::Problem::kCopyFailed:
            emit CopyFailed(why);
            break;
        case ChangeReport::Problem::kCaptureRefused:
            emit CaptureRefused(why);
            break;
        case ChangeReport::Problem::kDisplayLost:
            emit DisplayLost(why);
            break;
    }
}

void QtWindow::Controls::SetTimer(int intervalMs, bool running) {
    if (running) {
        m_w.Timer1.start(intervalMs);
    } else {
        m_w.Timer1.stop();
    }
}

WindowSize QtWindow::Controls::OuterSize() const {
    const QSize size = m_w.OuterSize();
    return {size.width(), size.height()};
}

void QtWindow::Controls::SetOuterSize(WindowSize size) {
    m_w.SetOuterSize(ToQSize(size));
}

void QtWindow::Controls::Close() {
    m_w.close();
}

void QtWindow::Controls::SetClipboardText(std::string_view text) {
    QGuiApplication::clipboard()->setText(FromUtf8(text));
}

void QtWindow::PresentReadout(int channel) {
    const int value = std::max(m_window.ReadoutValue(channel), 0);  // none yet: the "00" shown
    m_presenter->ShowReadout(channel, value / 16, value % 16);
}

void QtWindow::PresentCopy(int first, int last) {
    m_presenter->ShowCopy(
        {m_window.Ireal().Words(), kCaptureWidth, kCaptureHeight, Capture::kStride}, first, last);
}

// The swatches' colours come from the window, not from the panels.
void QtWindow::PresentSwatches() {
    std::array<Color, kSwatchCount> colours;
    bool allSet = m_swatchTemplate.has_value();
    for (int i = 0; i < kPanelCount && allSet; ++i) {
        colours[i] = m_window.SwatchColour(i);
        allSet = colours[i] != kInvalidColor;
    }
    if (allSet) {
        // Once painted from the template, the block's fixed words stay: only the panels'
        // pixels are painted again.
        auto* out = reinterpret_cast<std::uint32_t*>(m_swatchBlock.bits());
        const int stride = static_cast<int>(m_swatchBlock.bytesPerLine() / 4);
        if (m_swatchBlockFromTemplate) {
            m_swatchTemplate->PaintOwned(colours, out, stride);
        } else {
            m_swatchTemplate->Paint(colours, out, stride);
        }
        m_swatchBlockFromTemplate = true;
    } else {
        PaintSwatches(Pcolor, m_swatchArea.topLeft(), m_swatchBlock, nullptr);
        m_swatchBlockFromTemplate = false;
    }
    m_presenter->ShowSwatches({reinterpret_cast<const std::uint32_t*>(m_swatchBlock.constBits()),
                               m_swatchBlock.width(), m_swatchBlock.height(),
                               static_cast<int>(m_swatchBlock.bytesPerLine() / 4)});
}

void QtWindow::StartPresenting() {
    // The presenter shows one pixel of the copy to one device pixel; a scale factor on
    // the window's widgets is left to the toolkit.
    if (!m_presenter || m_presenting || devicePixelRatioF() != 1.0) return;
    if (!PlacePresenter()) {
        m_presenter.reset();
        return;
    }
    m_presenter->SetCopyBackground(Ireal->palette().color(QPalette::Window).rgb());
    // Each readout's faces go to the presenter as soon as they are rendered, and are let go.
    for (int channel = 0; channel < 3; ++channel) {
        const std::optional<Readout::Faces> faces =
            Lreadout[channel]->RenderFaces([channel](int value) {
                return FromUtf8(ReadoutText(kReadoutPrefixes[channel], value));
            });
        if (!faces) {
            m_presenter.reset();  // its windows go with it
            return;
        }
        const QImage& stack = faces->stack;
        m_presenter->SetReadoutFaces(
            channel, {{reinterpret_cast<const std::uint32_t*>(stack.constBits()), stack.width(),
                       stack.height(), static_cast<int>(stack.bytesPerLine() / 4)},
                      Lreadout[channel]->height(),
                      kDigitValues,
                      faces->split});
    }
    m_presenting = true;
    for (int channel = 0; channel < 3; ++channel) PresentReadout(channel);
    m_swatchBlock = QImage(m_swatchArea.size(), QImage::Format_RGB32);
    m_swatchBlockFromTemplate = false;
    m_swatchTemplate = SwatchTemplate(Pcolor, m_swatchArea);
    PresentSwatches();
    if (m_window.IrealShown()) PresentCopy(0, kCaptureHeight - 1);
    // From now on the widgets underneath are not repainted for what the presenter shows.
    Ireal->setUpdatesEnabled(false);
    for (Readout* r : Lreadout) r->setUpdatesEnabled(false);
    for (Panel* swatch : Pcolor) swatch->setUpdatesEnabled(false);
    m_presenter->Flush();
    if (const int fd = m_presenter->EventDescriptor(); fd >= 0) {
        m_presenterEvents = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_presenterEvents, &QSocketNotifier::activated, this, [this] {
            m_presenter->HandleEvents();
            // A connection that broke stays readable: it is watched no more.
            if (m_presenter->EventDescriptor() < 0) m_presenterEvents->setEnabled(false);
        });
    }
    m_presenter->HandleEvents();
}

bool QtWindow::PlacePresenter() {
    const auto place = [this](const QWidget* w, QRect r) {
        const QPoint at = w->mapTo(this, r.topLeft());
        return Rect{at.x(), at.y(), at.x() + r.width(), at.y() + r.height()};
    };
    PresenterLayout layout;
    layout.window = static_cast<std::uint64_t>(winId());
    layout.copy = place(Ireal, Ireal->rect());
    layout.swatches = place(centralWidget(), m_swatchArea);
    layout.readouts = {place(Lreadout[0], Lreadout[0]->rect()),
                       place(Lreadout[1], Lreadout[1]->rect()),
                       place(Lreadout[2], Lreadout[2]->rect())};
    return m_presenter->Place(layout);
}

// The widgets paint everything again, from their own state, which has stayed current.
void QtWindow::StopPresenting() {
    delete m_presenterEvents;
    m_presenterEvents = nullptr;
    m_presenter.reset();
    m_presenting = false;
    const auto paint_again = [](QWidget* w) {
        w->setUpdatesEnabled(true);
        w->update();
    };
    paint_again(Ireal);
    for (QWidget* w : Lreadout) paint_again(w);
    for (QWidget* w : Pcolor) paint_again(w);
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
        qobject_cast<SpinEdit*>(watched)) {
        SelectedSwatchPopup();
        return true;
    }
    if (m_presenting && watched == centralWidget() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize) && !PlacePresenter()) {
        StopPresenting();
    }
    return QMainWindow::eventFilter(watched, event);
}

// The outer size is the window manager's frame with the window in it. On Wayland it is the
// window's own surface: a decoration Qt draws there (GNOME) goes around it, as a
// compositor's does. Qt counts its decoration's shadows in the frame without telling them
// apart (Qt 6.8's adwaita: ten pixels a side), and under a title as tall as Qt's own
// (30 pixels) a frame of the outer size would leave too little for the copy's last rows.
QSize QtWindow::FrameAround() const {
    return OnWayland() ? QSize(0, 0) : frameGeometry().size() - geometry().size();
}

QSize QtWindow::OuterSize() const {
    return size() + FrameAround();
}

void QtWindow::SetOuterSize(QSize size) {
    const QSize frame = FrameAround();
    // From 649 × 625 up the switch asks for no size at all; the window keeps one pixel.
    resize(std::max(size.width() - frame.width(), 1), std::max(size.height() - frame.height(), 1));
}

// A tiling Wayland compositor (sway's default configuration, i3-like ones) lays a new window
// over the whole workspace, the copy's controls in a corner of a large grey area and the
// copy showing the window itself. xdg-shell has no request to float; sway floats a window
// whose minimum and maximum sizes are equal as it first appears, and leaves a floating
// window floating. So the window holds its size until it is shown, and lets go of it at the
// first tick after that: it comes up floating at its own size, and the user can still
// resize it, or tile it.
void QtWindow::HoldSizeUntilShown() {
    if (!OnWayland()) return;
    m_sizeHeld = true;
    setFixedSize(size());
}

void QtWindow::ReleaseSizeOnceShown() {
    if (!m_sizeHeld || !windowHandle() || !windowHandle()->isExposed()) return;
    m_sizeHeld = false;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Qt 6.8 on sway 1.10, once an output is added beside the window's, draws the window into
// a fresh buffer but repaints only what the program marks: the rest stays black, the copy
// a strip of rows. So a new scale, or an output added or removed, repaints the whole
// window at the next ticks. The fresh buffer may come some frames after the change is
// told, and on a busy machine more than a second after it (seen at 100 ms, ten ticks):
// after a change the repaints go on for a few seconds too. Qt repaints at most once a
// frame, so that costs no more at a short interval.
void QtWindow::RepaintAllOnNewScale() {
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_paintedRatio || m_screensChanged) {
        // The first paint is the window's first buffer, which Qt paints whole itself.
        if (m_paintedRatio != 0) m_wholeRepaintsUntil.setRemainingTime(kWholeRepaintTime);
        m_paintedRatio = ratio;
        m_screensChanged = false;
        m_wholeRepaints = kWholeRepaintsAfterChange;
    }
    if (m_wholeRepaints == 0 && m_wholeRepaintsUntil.hasExpired()) return;
    if (m_wholeRepaints > 0) --m_wholeRepaints;
    update();
}

void QtWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ApplyInitialOuterSize();
    StartPresenting();
}

// A window manager adds its frame after the window is shown, and the window moves into
// it; the initial outer size then has to be asked for again, once.
void QtWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    ApplyInitialOuterSize();
}

void QtWindow::ApplyInitialOuterSize() {
    if (!m_initialSizePending || FrameAround() == QSize(0, 0)) return;
    m_initialSizePending = false;
    SetOuterSize(ToQSize(kInitialOuterSize));
    move(kInitialPosition.x, kInitialPosition.y);
}

}  // namespace kemro
