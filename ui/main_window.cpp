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
#include <cstring>

#include "core/colour_text.h"
#include "core/face_split.h"
#include "ui/icon.h"
#include "ui/image_view.h"
#include "ui/panel.h"
#include "ui/readout.h"
#include "ui/spin_edit.h"
#include "ui/toolkit.h"

namespace kemro {

namespace {

// The swatches' places: a 3 × 3 block whose neighbours overlap by one pixel.
constexpr std::array<QPoint, kPanelCount> kSwatchAt = {
    {{16, 0}, {40, 0}, {64, 0}, {16, 24}, {40, 24}, {64, 24}, {16, 48}, {40, 48}, {64, 48}}};
constexpr QSize kSwatchSize{25, 25};

const std::array<QString, kPanelCount> kPanelItems = {
    QStringLiteral("左上０番 (&0)"), QStringLiteral("中上１番 (&1)"),
    QStringLiteral("右上２番 (&2)"), QStringLiteral("左中３番 (&3)"),
    QStringLiteral("中央４番 (&4)"), QStringLiteral("右中５番 (&5)"),
    QStringLiteral("左下６番 (&6)"), QStringLiteral("中下７番 (&7)"),
    QStringLiteral("右下８番 (&8)")};

constexpr SpinEdit::Setup kExtentEditor{kExtentMin, kExtentMax, 2, kInitialExtent};
constexpr SpinEdit::Setup kPanelSelector{0, kPanelCount - 1, 1, kInitialPanel};
constexpr SpinEdit::Setup kIntervalEditor{1, 1000, 0, kInitialInterval};

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename W>
W* Place(W* widget, const char* name, QRect geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* MakeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

TFkemro::TFkemro(Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), m_desktop(desktop), m_presenter(desktop.NativePresenter()) {
    setObjectName(QStringLiteral("Fkemro"));
    setWindowTitle(FromUtf8(CaptionFor(kInitialPanel)));
    setWindowIcon(KemroIcon());
    setFont(DesignFont(kGothic, 19));
    m_previewWords.fill(ToWord(kWhite));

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
    move(kInitialPosition);
    resize(kInitialOuterSize);
    HoldSizeUntilShown();

    FormCreate();
    ConnectHandlers();

    Timer1.start(m_interval);
}

TFkemro::~TFkemro() {
    // The base class hides the window after these members are gone, and hiding takes the
    // focus from an editor, which may then clamp its text and fire a change: no handler
    // may run by then.
    Timer1.stop();
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
    // Its windows go before the window they are children of.
    delete m_presenterEvents;
    m_presenter.reset();
}

void TFkemro::CreateControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    for (int i = 0; i < kPanelCount; ++i) {
        const QString name = QStringLiteral("Pcolor%1").arg(i + 1);
        Pcolor[i] = new Panel(QString::number(i), client);
        Pcolor[i]->setObjectName(name);
        Pcolor[i]->setGeometry(QRect(kSwatchAt[i], kSwatchSize));
        m_swatchArea |= Pcolor[i]->geometry();
    }
    SEdpanel = Place(new SpinEdit(kPanelSelector, client), "SEdpanel", {104, 0, 41, 29});
    Lred = Place(new Readout(QStringLiteral("赤 00"), client), "Lred", {96, 32, 49, 19});
    Lgreen = Place(new Readout(QStringLiteral("緑 00"), client), "Lgreen", {96, 52, 49, 19});
    Lblue = Place(new Readout(QStringLiteral("青 00"), client), "Lblue", {96, 72, 49, 19});
    // A label whose size may change asks its parent to lay out again on every new text,
    // through a posted event that wakes the event loop once more a tick; fixed, it does not.
    for (Readout* r : {Lred, Lgreen, Lblue}) r->setFixedSize(r->size());

    const QFont arrows = DesignFont(kGothic, 11);
    Bup = Place(new QPushButton(QStringLiteral("↑"), client), "Bup", {40, 80, 17, 17});
    Bleft = Place(new QPushButton(QStringLiteral("←"), client), "Bleft", {24, 88, 17, 17});
    Bright = Place(new QPushButton(QStringLiteral("→"), client), "Bright", {56, 88, 17, 17});
    Bdown = Place(new QPushButton(QStringLiteral("↓"), client), "Bdown", {40, 96, 17, 17});
    for (QPushButton* b : {Bup, Bleft, Bright, Bdown}) b->setFont(arrows);
    Bgamen = Place(new QPushButton(QStringLiteral("大変"), client), "Bgamen", {104, 96, 41, 17});
    Bgamen->setFont(DesignFont(kGothic, 13));

    Linterval = Place(MakeLabel(QStringLiteral("サンプリング#時間間隔"), client), "Linterval",
                      {24, 116, 109, 11});
    Linterval->setFont(DesignFont(kPGothic, 11));
    SEinterval = Place(new SpinEdit(kIntervalEditor, client), "SEinterval", {48, 126, 49, 19});
    SEinterval->setFont(DesignFont(kGothic, 11));

    Psize = Place(new Panel(QString(), client), "Psize", {8, 144, 137, 97});
    Psize->setFont(DesignFont(kGothic, 13));
    SEdx1 = Place(new SpinEdit(kExtentEditor, Psize), "SEdx1", {8, 8, 41, 22});
    SEdx2 = Place(new SpinEdit(kExtentEditor, Psize), "SEdx2", {56, 8, 41, 22});
    SEdy1 = Place(new SpinEdit(kExtentEditor, Psize), "SEdy1", {88, 32, 41, 22});
    SEdy2 = Place(new SpinEdit(kExtentEditor, Psize), "SEdy2", {88, 64, 41, 22});
    Isize =
        Place(new ImageView(m_previewWords.data(), kPreviewSize, kPreviewSize, kPreviewSize, Psize),
              "Isize", {24, 40, kPreviewSize, kPreviewSize});

    Ireal = Place(
        new ImageView(m_capture.Words(), kCaptureWidth, kCaptureHeight, Capture::kStride, client),
        "Ireal", {152, 0, kCaptureWidth, kCaptureHeight});

    Timer1.setObjectName(QStringLiteral("Timer1"));
    client->installEventFilter(this);
    for (SpinEdit* editor : {SEdx1, SEdx2, SEdy1, SEdy2, SEdpanel, SEinterval}) {
        editor->installEventFilter(this);
    }

    // The editors have no captions of their own; a screen reader says these.
    SEdx1->setAccessibleName(QStringLiteral("左の幅"));
    SEdx2->setAccessibleName(QStringLiteral("右の幅"));
    SEdy1->setAccessibleName(QStringLiteral("上の高さ"));
    SEdy2->setAccessibleName(QStringLiteral("下の高さ"));
    SEdpanel->setAccessibleName(QStringLiteral("パネル番号"));
    SEinterval->setAccessibleName(QStringLiteral("サンプリング間隔（ミリ秒）"));
}

void TFkemro::CreateMenu() {
    const QFont menuFont = DesignFont(kPGothic, 12);
    menuBar()->setFont(menuFont);

    Nfile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    Nend = Nfile->addAction(QStringLiteral("おしまい(&X)"));
    Npanel = menuBar()->addMenu(QStringLiteral("パネル(&P)"));
    for (int i = 0; i < kPanelCount; ++i) {
        Np[i] = Npanel->addAction(kPanelItems[i]);
        Np[i]->setObjectName(QStringLiteral("Np%1").arg(i));
    }
    help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help1 = help->addAction(QStringLiteral("ないっす(^^;"));  // does nothing

    Nfile->setObjectName(QStringLiteral("Nfile"));
    Nend->setObjectName(QStringLiteral("Nend"));
    Npanel->setObjectName(QStringLiteral("Npanel"));
    help->setObjectName(QStringLiteral("help"));
    help1->setObjectName(QStringLiteral("help1"));
    for (QMenu* m : {Nfile, Npanel, help}) m->setFont(menuFont);
}

void TFkemro::SetTabOrder() {
    QWidget* const order[] = {SEdx1, SEdx2,  SEdy1, SEdy2,  SEdpanel,  Bup,
                              Bdown, Bright, Bleft, Bgamen, SEinterval};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    SEdx1->setFocus();
}

void TFkemro::ConnectHandlers() {
    connect(&Timer1, &TickTimer::timeout, this, &TFkemro::Timer1Timer);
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
    connect(Ireal, &ImageView::MouseDown, this, &TFkemro::FormMouseDown);
    connect(Ireal, &ImageView::Pointer, this,
            [this](const WindowPointerEvent& event) { m_desktop.WindowPointer(event); });
    connect(SEinterval, &SpinEdit::Change, this, &TFkemro::SEintervalChange);
    for (SpinEdit* extent : {SEdx1, SEdx2, SEdy1, SEdy2}) {
        connect(extent, &SpinEdit::Change, this, &TFkemro::UpdateBox);
    }
    connect(SEdpanel, &SpinEdit::Change, this, &TFkemro::SEdpanelChange);
    for (int i = 0; i < kPanelCount; ++i) {
        connect(Pcolor[i], &Panel::MouseDown, this, [this, i] { SelectPanel(i); });
        connect(Pcolor[i], &Panel::MenuRequested, this,
                [this, i](QPoint global) { PcolorContextPopup(i, global); });
        connect(Np[i], &QAction::triggered, this, [this, i] { SelectPanel(i); });
    }
    connect(Bup, &QPushButton::clicked, this, &TFkemro::BupClick);
    connect(Bdown, &QPushButton::clicked, this, &TFkemro::BdownClick);
    connect(Bleft, &QPushButton::clicked, this, &TFkemro::BleftClick);
    connect(Bright, &QPushButton::clicked, this, &TFkemro::BrightClick);
    connect(Bgamen, &QPushButton::clicked, this, &TFkemro::BgamenClick);
    connect(Nend, &QAction::triggered, this, &TFkemro::NendClick);
    connect(m_copyColour, &QShortcut::activated, this, &TFkemro::CopyColour);
    connect(m_copyAllColours, &QShortcut::activated, this, &TFkemro::CopyAllColours);
    for (QShortcut* key : {m_menuKey, m_shiftF10}) {
        connect(key, &QShortcut::activated, this, &TFkemro::SelectedSwatchPopup);
    }
    connect(m_colourMenu, &QMenu::triggered, this, &TFkemro::ColourMenuClick);
}

void TFkemro::FormCreate() {
    Initialise(m_state, SEdx1->ClampedValue(), SEdx2->ClampedValue(), SEdy1->ClampedValue(),
               SEdy2->ClampedValue());
    // The first preview is panel 4's, the selector's initial value, without reading it.
    PixelView preview(m_previewWords.data(), kPreviewSize, kPreviewSize, kPreviewSize);
    preview.Rectangle(PreviewRect(m_state, kInitialPanel), kBlack, kWhite);
    preview.SetPixel(kPreviewCentre, kPreviewCentre, kRed);
    Isize->Show();
}

void TFkemro::FormMouseDown() {
    m_state.Dragging = true;
    m_centreAtPress = {m_state.CenterX, m_state.CenterY};
}

void TFkemro::Timer1Timer() {
    ReleaseSizeOnceShown();
    RepaintAllOnNewScale();
    // A poll that could not be answered moves nothing and keeps tracking as it is.
    if (const std::optional<PointerState> pointer = m_desktop.PollPointer()) {
        TrackPointer(*pointer);
    }

    // Only kOk writes the capture (see Desktop::CopyRect); every other answer leaves
    // Ireal's pixels as they were.
    const CopyResult copy =
        m_desktop.CopyRect(m_state.CenterX - kHalfWidth, m_state.CenterY - kHalfHeight, m_capture);
    int first = kCaptureHeight, last = -1;  // the rows that changed
    switch (copy.status) {
        case CopyStatus::kOk: {
            m_copyFailureReported = false;
            m_outlined = false;
            for (int y = 0; y < kCaptureHeight; ++y) {
                if (std::memcmp(m_capture.Row(y), m_clean.Row(y), kCaptureWidth * 4) == 0) {
                    continue;
                }
                std::memcpy(m_clean.Row(y), m_capture.Row(y), kCaptureWidth * 4);
                first = std::min(first, y);
                last = y;
            }
            break;
        }
        case CopyStatus::kUnchanged:
            m_copyFailureReported = false;
            break;
        case CopyStatus::kNotReady:
            return;  // no picture yet: what is shown stays
        case CopyStatus::kFailed:
            // The picture and readouts of the last good copy stay; the next tick tries again.
            if (!m_copyFailureReported) emit CopyFailed(QString::fromStdString(copy.why));
            m_copyFailureReported = true;
            return;
        case CopyStatus::kRefused:
            Timer1.stop();
            emit CaptureRefused(QString::fromStdString(copy.why));
            return;
        case CopyStatus::kDisplayLost:
            Timer1.stop();
            emit DisplayLost(QString::fromStdString(copy.why));
            return;
    }
    SampleAndShow(first, last);
}

void TFkemro::TrackPointer(const PointerState& pointer) {
    if (!pointer.leftDown) {
        m_state.Dragging = false;
        return;
    }
    if (!m_state.Dragging) return;
    if (pointer.position) {
        Track(m_state, pointer.position->x, pointer.position->y, m_desktop.PrimaryScreenSize());
    } else if (pointer.motionSincePress) {
        Track(m_state, m_centreAtPress.x + pointer.motionSincePress->x,
              m_centreAtPress.y + pointer.motionSincePress->y, m_desktop.PrimaryScreenSize());
    }
}

bool TFkemro::BoxesAsSampled() const {
    return m_sampledPanel == SelectedPanel() && m_sampledState.BoxX1 == m_state.BoxX1 &&
           m_sampledState.BoxX2 == m_state.BoxX2 && m_sampledState.BoxY1 == m_state.BoxY1 &&
           m_sampledState.BoxY2 == m_state.BoxY2;
}

// The outlines are drawn on Ireal's pixels, never on the clean copy, so the same copy can
// be averaged again without reading the outlines of the last pass. Where neither the copy
// nor the boxes changed, the result would be the same: nothing is averaged, set or
// repainted, and a new copy that took the outlines off gets the same outlines back.
// Otherwise only the rows that changed are repainted, or all of them when the outlines
// moved.
void TFkemro::SampleAndShow(int first, int last) {
    const bool boxesSame = BoxesAsSampled();
    if (boxesSame && last < first) {
        if (!m_outlined && m_sampledPanel >= 0) DrawOutlines(m_capture, m_sampledState);
        m_outlined = true;
        return;
    }
    if (m_outlined) {
        // Only the last pass's outlines differ from the clean copy: they are taken off.
        for (int i = 0; i < kPanelCount; ++i) {
            const Rect r = OutlineBounds(m_sampledState, i);
            for (int y = r.top; y < r.bottom; ++y) {
                std::copy(m_clean.Row(y) + r.left, m_clean.Row(y) + r.right,
                          m_capture.Row(y) + r.left);
            }
        }
    }
    const int s = SelectedPanel();
    m_results = SampleBoxes(m_capture, m_state);
    m_outlined = true;
    m_sampledState = m_state;
    m_sampledPanel = s;
    SetReadout(0, m_results[s].R);
    SetReadout(1, m_results[s].G);
    SetReadout(2, m_results[s].B);
    bool swatchesChanged = false;
    for (int i = 0; i < kPanelCount; ++i) {
        swatchesChanged |=
            Pcolor[i]->SetColor(SwatchColor(m_results[i].R, m_results[i].G, m_results[i].B));
    }
    if (boxesSame && Ireal->Shown()) {
        Ireal->ShowRows(first, last);
    } else {
        Ireal->Show();
        first = 0;
        last = kCaptureHeight - 1;
    }
    if (!m_presenting) return;
    // The copy's put is short and waits in the connection's buffer; the swatches' put
    // carries its pixels and goes out at once, with it: one write a tick.
    m_presenter->ShowCopy({m_capture.Words(), kCaptureWidth, kCaptureHeight, Capture::kStride},
                          first, last);
    if (swatchesChanged) PresentSwatches();
    m_presenter->Flush();
}

// A readout's text is made only when its value changes.
void TFkemro::SetReadout(int channel, int value) {
    if (m_readoutValues[channel] == value) return;
    m_readoutValues[channel] = value;
    static constexpr std::array<std::string_view, 3> kPrefixes = {kRedPrefix, kGreenPrefix,
                                                                  kBluePrefix};
    QLabel* const labels[] = {Lred, Lgreen, Lblue};
    const QString text = FromUtf8(ReadoutText(kPrefixes[channel], value));
    if (labels[channel]->text() != text) labels[channel]->setText(text);
    if (m_presenting) PresentReadout(channel);
}

void TFkemro::PresentReadout(int channel) {
    const int value = std::max(m_readoutValues[channel], 0);  // none yet: the "00" it shows
    m_presenter->ShowReadout(channel, value / 16, value % 16);
}

// The panels as they paint themselves, overlapping as they do (the later on top), with
// their own colours or the ones given.
void TFkemro::PaintSwatches(QImage& into, const std::array<QColor, kPanelCount>* fills) {
    QPainter painter(&into);
    for (int i = 0; i < kPanelCount; ++i) {
        const QPoint at = Pcolor[i]->pos() - m_swatchArea.topLeft();
        if (fills) {
            Pcolor[i]->PaintFace(painter, at, (*fills)[i]);
        } else {
            Pcolor[i]->PaintFace(painter, at);
        }
    }
}

// Read off the toolkit's painting of white panels: the frames' pixels as they are, and
// under each caption how much of the white its ink keeps. Trusted only once the template
// gives the toolkit's own pixels for other colours too.
std::optional<SwatchBlock> TFkemro::SwatchTemplate() {
    const QPoint origin = m_swatchArea.topLeft();
    QImage white(m_swatchArea.size(), QImage::Format_RGB32);
    std::array<QColor, kPanelCount> fills;
    fills.fill(QColor(255, 255, 255));
    PaintSwatches(white, &fills);
    SwatchBlock block(white.width(), white.height());
    for (int y = 0; y < white.height(); ++y) {
        for (int x = 0; x < white.width(); ++x) {
            int owner = kPanelCount - 1;  // the topmost panel there
            while (owner >= 0 && !Pcolor[owner]->geometry().contains(origin + QPoint(x, y))) {
                --owner;
            }
            if (owner < 0) return std::nullopt;
            const QRect r = Pcolor[owner]->geometry().translated(-origin);
            const QRgb word = white.pixel(x, y);
            if (x == r.left() || x == r.right() || y == r.top() || y == r.bottom()) {
                block.SetFixed(x, y, word);
                continue;
            }
            if (qRed(word) != qGreen(word) || qGreen(word) != qBlue(word)) return std::nullopt;
            block.SetOwned(x, y, owner, static_cast<std::uint8_t>(qRed(word)));
        }
    }
    // Black and white, the primaries, and a few scattered colours.
    std::uint32_t seed = 0x2545F491u;
    QImage theirs(m_swatchArea.size(), QImage::Format_RGB32);
    QImage ours(m_swatchArea.size(), QImage::Format_RGB32);
    for (int trial = 0; trial < 8; ++trial) {
        std::array<Color, kSwatchCount> colours;
        for (int i = 0; i < kPanelCount; ++i) {
            seed = seed * 1664525u + 1013904223u;
            colours[i] = trial == 0   ? kBlack
                         : trial == 1 ? kWhite
                         : trial == 2 ? (0xFFu << (8 * (i % 3)))
                                      : (seed >> 8) & 0xFFFFFFu;
            fills[i] = QColor(RedOf(colours[i]), GreenOf(colours[i]), BlueOf(colours[i]));
        }
        PaintSwatches(theirs, &fills);
        block.Paint(colours, reinterpret_cast<std::uint32_t*>(ours.bits()),
                    static_cast<int>(ours.bytesPerLine() / 4));
        if (ours != theirs) return std::nullopt;
    }
    return block;
}

void TFkemro::PresentSwatches() {
    std::array<Color, kSwatchCount> colours;
    bool allSet = m_swatchTemplate.has_value();
    for (int i = 0; i < kPanelCount && allSet; ++i) {
        colours[i] = Pcolor[i]->ColorValue();
        allSet = colours[i] != kInvalidColor;
    }
    if (allSet) {
        m_swatchTemplate->Paint(colours, reinterpret_cast<std::uint32_t*>(m_swatchBlock.bits()),
                                static_cast<int>(m_swatchBlock.bytesPerLine() / 4));
    } else {
        PaintSwatches(m_swatchBlock, nullptr);
    }
    m_presenter->ShowSwatches({reinterpret_cast<const std::uint32_t*>(m_swatchBlock.constBits()),
                               m_swatchBlock.width(), m_swatchBlock.height(),
                               static_cast<int>(m_swatchBlock.bytesPerLine() / 4)});
}

void TFkemro::StartPresenting() {
    // The presenter shows one pixel of the copy to one device pixel; a scale factor on
    // the window's widgets is left to the toolkit.
    if (!m_presenter || m_presenting || devicePixelRatioF() != 1.0) return;
    if (!PlacePresenter()) {
        m_presenter.reset();
        return;
    }
    m_presenter->SetCopyBackground(Ireal->palette().color(QPalette::Window).rgb());
    // Each readout's faces go to the presenter as soon as they are rendered, and are let go.
    Readout* const labels[] = {Lred, Lgreen, Lblue};
    static constexpr std::array<std::string_view, 3> kPrefixes = {kRedPrefix, kGreenPrefix,
                                                                  kBluePrefix};
    for (int channel = 0; channel < 3; ++channel) {
        const std::optional<Readout::Faces> faces = labels[channel]->RenderFaces(
            [&](int value) { return FromUtf8(ReadoutText(kPrefixes[channel], value)); });
        if (!faces) {
            m_presenter.reset();  // its windows go with it
            return;
        }
        const QImage& stack = faces->stack;
        m_presenter->SetReadoutFaces(
            channel, {{reinterpret_cast<const std::uint32_t*>(stack.constBits()), stack.width(),
                       stack.height(), static_cast<int>(stack.bytesPerLine() / 4)},
                      labels[channel]->height(),
                      kDigitValues,
                      faces->split});
    }
    m_presenting = true;
    for (int channel = 0; channel < 3; ++channel) PresentReadout(channel);
    m_swatchBlock = QImage(m_swatchArea.size(), QImage::Format_RGB32);
    m_swatchTemplate = SwatchTemplate();
    PresentSwatches();
    if (Ireal->Shown()) {
        m_presenter->ShowCopy({m_capture.Words(), kCaptureWidth, kCaptureHeight, Capture::kStride},
                              0, kCaptureHeight - 1);
    }
    // From now on the widgets underneath are not repainted for what the presenter shows.
    for (QWidget* w : std::initializer_list<QWidget*>{Ireal, Lred, Lgreen, Lblue}) {
        w->setUpdatesEnabled(false);
    }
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

bool TFkemro::PlacePresenter() {
    const auto place = [this](const QWidget* w, QRect r) {
        const QPoint at = w->mapTo(this, r.topLeft());
        return Rect{at.x(), at.y(), at.x() + r.width(), at.y() + r.height()};
    };
    PresenterLayout layout;
    layout.window = static_cast<std::uint64_t>(winId());
    layout.copy = place(Ireal, Ireal->rect());
    layout.swatches = place(centralWidget(), m_swatchArea);
    layout.readouts = {place(Lred, Lred->rect()), place(Lgreen, Lgreen->rect()),
                       place(Lblue, Lblue->rect())};
    return m_presenter->Place(layout);
}

// The widgets paint everything again, from their own state, which has stayed current.
void TFkemro::StopPresenting() {
    delete m_presenterEvents;
    m_presenterEvents = nullptr;
    m_presenter.reset();
    m_presenting = false;
    for (QWidget* w : std::initializer_list<QWidget*>{Ireal, Lred, Lgreen, Lblue}) {
        w->setUpdatesEnabled(true);
        w->update();
    }
    for (Panel* swatch : Pcolor) {
        swatch->setUpdatesEnabled(true);
        swatch->update();
    }
}

bool TFkemro::eventFilter(QObject* watched, QEvent* event) {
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

void TFkemro::SEintervalChange() {
    if (!SEinterval->Text().isEmpty()) SetInterval(SEinterval->Value());
}

void TFkemro::SetInterval(int ms) {
    if (ms == m_interval) return;
    m_interval = ms;
    // An interval of 0 means no ticks until another is set; a negative one (typed, until
    // the editor clamps it) ticks no more than 0 does. Both stop the timer here.
    if (ms <= 0) {
        Timer1.stop();
        return;
    }
    Timer1.start(ms);
}

int TFkemro::SelectedPanel() const {
    return SEdpanel->ClampedValue();
}

void TFkemro::UpdateBox() {
    const int s = SelectedPanel();
    PixelView preview(m_previewWords.data(), kPreviewSize, kPreviewSize, kPreviewSize);
    preview.Rectangle(PreviewRect(m_state, s), kWhite, kWhite);
    StoreBox(m_state, s, SEdx1->ClampedValue(), SEdx2->ClampedValue(), SEdy1->ClampedValue(),
             SEdy2->ClampedValue());
    preview.Rectangle(PreviewRect(m_state, s), kBlack, kWhite);
    preview.SetPixel(kPreviewCentre, kPreviewCentre, kRed);
    Isize->Show();
}

void TFkemro::SEdpanelChange() {
    UpdateBox();
    setWindowTitle(FromUtf8(CaptionFor(SelectedPanel())));
}

void TFkemro::SelectPanel(int panel) {
    SEdpanel->SetValue(panel);
}

void TFkemro::BupClick() {
    Nudge(m_state, 0, -1, m_desktop.PrimaryScreenSize());
}
void TFkemro::BdownClick() {
    Nudge(m_state, 0, +1, m_desktop.PrimaryScreenSize());
}
void TFkemro::BleftClick() {
    Nudge(m_state, -1, 0, m_desktop.PrimaryScreenSize());
}
void TFkemro::BrightClick() {
    Nudge(m_state, +1, 0, m_desktop.PrimaryScreenSize());
}

void TFkemro::BgamenClick() {
    const QSize outer = OuterSize();
    SetOuterSize(kSizeSwitchSum - outer);
}

void TFkemro::NendClick() {
    close();
}

void TFkemro::CopyColour() {
    if (m_sampledPanel < 0) return;
    QGuiApplication::clipboard()->setText(FromUtf8(ColourText(m_results[SelectedPanel()], m_form)));
}

void TFkemro::CopyAllColours() {
    if (m_sampledPanel < 0) return;
    QGuiApplication::clipboard()->setText(FromUtf8(AllColoursText(m_results, m_form)));
}

// The items are the texts themselves, from the averages the swatch shows as the menu
// opens; the one chosen is copied as it reads, though the ticks go on under the menu.
void TFkemro::PcolorContextPopup(int panel, QPoint global) {
    if (m_sampledPanel < 0) return;
    m_colourMenu->clear();
    for (std::size_t i = 0; i < kColourForms.size(); ++i) {
        QAction* item =
            m_colourMenu->addAction(FromUtf8(ColourText(m_results[panel], kColourForms[i])));
        item->setData(static_cast<int>(i));
    }
    m_colourMenu->popup(global);
}

void TFkemro::SelectedSwatchPopup() {
    const Panel* swatch = Pcolor[SelectedPanel()];
    PcolorContextPopup(SelectedPanel(), swatch->mapToGlobal(swatch->rect().bottomLeft()));
}

// Qt 6.4 and 6.8 give the Menu key and Shift+F10 to the two shortcuts; Qt 6.11 makes the
// Menu key a keyboard context-menu event for the focused control before any shortcut sees
// it. Such an event opens the selected swatch's menu, whichever control has the focus: an
// editor's own menu would take it (see eventFilter), a button or swatch passes it up here.
void TFkemro::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Keyboard) {
        QMainWindow::contextMenuEvent(event);
        return;
    }
    SelectedSwatchPopup();
    event->accept();
}

void TFkemro::ColourMenuClick(QAction* item) {
    m_form = kColourForms[static_cast<std::size_t>(item->data().toInt())];
    QGuiApplication::clipboard()->setText(item->text());
}

// The outer size is the window manager's frame with the window in it. On Wayland it is the
// window's own surface: a decoration Qt draws there (GNOME) goes around it, as a
// compositor's does. Qt counts its decoration's shadows in the frame without telling them
// apart (Qt 6.8's adwaita: ten pixels a side), and under a title as tall as Qt's own
// (30 pixels) a frame of the outer size would leave too little for the copy's last rows.
QSize TFkemro::FrameAround() const {
    return OnWayland() ? QSize(0, 0) : frameGeometry().size() - geometry().size();
}

QSize TFkemro::OuterSize() const {
    return size() + FrameAround();
}

void TFkemro::SetOuterSize(QSize size) {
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
void TFkemro::HoldSizeUntilShown() {
    if (!OnWayland()) return;
    m_sizeHeld = true;
    setFixedSize(size());
}

void TFkemro::ReleaseSizeOnceShown() {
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
void TFkemro::RepaintAllOnNewScale() {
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

void TFkemro::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ApplyInitialOuterSize();
    StartPresenting();
}

// A window manager adds its frame after the window is shown, and the window moves into
// it; the initial outer size then has to be asked for again, once.
void TFkemro::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    ApplyInitialOuterSize();
}

void TFkemro::ApplyInitialOuterSize() {
    if (!m_initialSizePending || FrameAround() == QSize(0, 0)) return;
    m_initialSizePending = false;
    SetOuterSize(kInitialOuterSize);
    move(kInitialPosition);
}

}  // namespace kemro
