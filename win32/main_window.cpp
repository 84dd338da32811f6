/*
 * Connects the toolkit-free TFkemro window and its SpinModels to real Win32 windows. Create makes
 * the model first, then the window, menu and controls, and only then runs FormCreate and starts
 * the ticks. Input flows through Proc, Handle, PreTranslate and the controls' callbacks into the
 * model, and changes come back through Show, SetTimer, SetOuterSize, Close and SetClipboardText.
 * RunLoop waits for the tick handle and the message queue together, while a WM_TIMER takes over
 * whenever Windows runs a loop of its own. m_hwnd is null before the window is made and after
 * WM_NCDESTROY, and much of the code tests it for that reason.
 */
#include "win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/window/layout.h"
#include "win32/text.h"

namespace kemro::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TFkemro";

// Control identifiers. An editor's up-down control has the editor's identifier + 1.
enum : int {
    kIdNend = 100,
    kIdNp0 = 110,  // … kIdNp0 + 8
    kIdHelp1 = 130,
    // Editors go up in steps of two to leave room for their up-down controls: SEdx1 is 1000, its
    // up-down 1001, SEdx2 1002.
    kIdSEdx1 = 1000,
    kIdSEdx2 = 1002,
    kIdSEdy1 = 1004,
    kIdSEdy2 = 1006,
    kIdSEdpanel = 1008,
    kIdSEinterval = 1010,
    kIdBup = 1100,
    kIdBdown,
    kIdBright,
    kIdBleft,
    kIdBgamen,
    kIdPcolor1 = 1200,  // … kIdPcolor1 + 8
    kIdPsize = 1220,
    kIdIsize,
    kIdIreal,
    kIdLabel = 1230,
};

// The message timer that keeps the ticks going while Windows runs a modal loop.
constexpr UINT_PTR kModalTimer = 1;

// The layout gives width and height where RECT wants exclusive right and bottom edges: left 10 and
// width 50 give right 60. An unknown name gives an empty rectangle, so a misspelt control is
// created without a size instead of failing.
RECT BoundsOf(std::string_view name) {
    const ControlLayout* c = ControlNamed(name);
    if (!c) return {};
    return {c->at.left, c->at.top, c->at.left + c->at.width, c->at.top + c->at.height};
}

std::wstring CaptionOf(std::string_view name) {
    const ControlLayout* c = ControlNamed(name);
    return c ? Wide(c->caption) : std::wstring();
}

// Returns a reference, so the fallback has to be static to outlive the call.
const FontSpec& FontSpecOf(std::string_view name) {
    static constexpr FontSpec kNone{};
    const ControlLayout* c = ControlNamed(name);
    return c ? c->font : kNone;
}

HWND MakeChild(const wchar_t* cls, const std::wstring& text, DWORD style, RECT r, HWND parent,
               int id, HFONT font) {
    HWND hwnd = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    // A standard control starts with the system font and has to be told its own. It does not take
    // ownership: m_fonts keeps the handle, and the destructor deletes it.
    if (hwnd) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
}

// The user's decimal separator as UTF-8, for instance a comma under a German locale; a full stop
// if Windows cannot tell.
std::string DecimalSeparator() {
    wchar_t separator[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 0) return ".";
    return Utf8(separator);
}

bool KeyDown(int virtualKey) {
    // The high bit means held down; the low bit is only the toggle state. GetKeyState answers as
    // of the message being handled, so a modifier matches the key press it came with even if it
    // has been let go since.
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

}  // namespace

MainWindow::MainWindow(Desktop& desktop, ColourForm form) : m_desktop(desktop), m_form(form) {}

// After an ordinary close WM_NCDESTROY has cleared m_hwnd and only the fonts remain. They go last,
// since the controls draw with them until the window is destroyed.
MainWindow::~MainWindow() {
    // The controls go with the window; their handlers must not run by then.
    if (m_hwnd) {
        // Without the user data Proc finds no object and leaves the messages of the destruction to
        // DefWindowProcW, so this path posts no WM_QUIT and runs nothing in Handle.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
    // The menu bar went with the window.
    for (CachedFont& f : m_fonts) DeleteObject(f.font.handle);
}

// A failure leaves its reason in m_error and returns false. A window already made by then stays in
// m_hwnd for the destructor to take down.
bool MainWindow::Create(int showCommand) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    if (!RegisterControlClasses(instance)) {
        m_error = "cannot register the window's control classes";
        return false;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &MainWindow::Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kWindowClass;
    // The program's icon, resource 1, in both sizes.
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        m_error = "cannot register the window class";
        return false;
    }

    // The toolkit-free window first: the editors' texts are its models'. No handler runs.
    m_window = std::make_unique<TFkemro>(m_desktop, *this);
    m_window->SetColourForm(m_form);
    // The models get the separator before CreateControls copies their texts into the edits.
    const std::string separator = DecimalSeparator();
    for (SpinModel* model : {&m_window->SEdx1, &m_window->SEdx2, &m_window->SEdy1, &m_window->SEdy2,
                             &m_window->SEdpanel, &m_window->SEinterval}) {
        model->SetDecimalSeparator(separator);
    }

    // While this call runs m_hwnd is still null, so Proc leaves the creation messages to
    // DefWindowProcW and Handle never sees a half-made window.
    m_hwnd = CreateWindowExW(0, kWindowClass, Wide(m_window->Caption()).c_str(),
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kInitialPosition.x,
                             kInitialPosition.y, kInitialOuterSize.width, kInitialOuterSize.height,
                             nullptr, nullptr, instance, this);
    if (!m_hwnd) {
        m_error = "cannot create the window (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    CreateMenuBar();
    if (!CreateControls()) {
        m_error =
            "cannot create the window's controls (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // The menu bar took its height from the client area; the outer size is the layout's.
    SetWindowPos(m_hwnd, nullptr, kInitialPosition.x, kInitialPosition.y, kInitialOuterSize.width,
                 kInitialOuterSize.height, SWP_NOZORDER | SWP_NOACTIVATE);

    // Comes after the controls, because what the model reports goes through Show, which writes to
    // them.
    m_window->FormCreate();
    ShowWindow(m_hwnd, showCommand);
    UpdateWindow(m_hwnd);
    SetFocus(SEdx1.Edit());  // the first of the Tab order
    SetTimer(m_window->Interval(), m_window->Ticking());
    return true;
}

// Gives the shared font for a face and height, making it on first use, so each font is created
// once and deleted once. An empty family means the control takes the font of its parent. A family
// other than kPGothicFamily is treated as the fixed-pitch face.
HFONT MainWindow::FontFor(const FontSpec& wanted, HFONT inherited) {
    if (wanted.family.empty()) return inherited;
    const Face face = wanted.family == kPGothicFamily ? Face::kPGothic : Face::kGothic;
    for (const CachedFont& f : m_fonts) {
        if (f.face == face && f.pixelHeight == wanted.pixelHeight) return f.font.handle;
    }
    m_fonts.push_back({face, wanted.pixelHeight, MakeFont(face, wanted.pixelHeight)});
    return m_fonts.back().font.handle;
}

// Created in the keyboard's order, since the dialog navigation follows the order of
// creation: the box editor (with its four editors) first, then the selector, the nudge
// buttons, 大変 and the interval editor; the controls that are no stops after them.
bool MainWindow::CreateControls() {
    const HFONT form = FontFor(kWindowFont, nullptr);

    // Psize inherits from the window, and the four editors inside it take this font rather than
    // the window's.
    const HFONT psizeFont = FontFor(FontSpecOf("Psize"), form);
    if (!Psize.Create(m_hwnd, kIdPsize, BoundsOf("Psize"), CaptionOf("Psize"), psizeFont, true)) {
        return false;
    }
    struct EditorPlace {
        SpinEdit& view;
        SpinModel& model;
        const char* name;
        int id;
        HWND parent;
        HFONT font;
    };
    const HWND inPsize = Psize.Handle();
    const EditorPlace editors[] = {
        {SEdx1, m_window->SEdx1, "SEdx1", kIdSEdx1, inPsize, psizeFont},
        {SEdx2, m_window->SEdx2, "SEdx2", kIdSEdx2, inPsize, psizeFont},
        {SEdy1, m_window->SEdy1, "SEdy1", kIdSEdy1, inPsize, psizeFont},
        {SEdy2, m_window->SEdy2, "SEdy2", kIdSEdy2, inPsize, psizeFont},
        {SEdpanel, m_window->SEdpanel, "SEdpanel", kIdSEdpanel, m_hwnd,
         FontFor(FontSpecOf("SEdpanel"), form)},
    };
    const auto createEditor = [this](const EditorPlace& e) {
        SpinEdit::Setup setup;
        setup.id = e.id;
        setup.bounds = BoundsOf(e.name);
        setup.font = e.font;
        setup.minValue = e.model.MinValue();
        setup.maxValue = e.model.MaxValue();
        setup.maxLength = e.model.MaxLength();
        setup.text = Wide(e.model.Text());
        setup.position = e.model.ClampedValue();
        // The callbacks are bound only after Create has put in the model's text, range and
        // position, so filling the edit does not come back to the model as an edit by the user.
        if (!e.view.Create(e.parent, setup)) return false;
        BindEditor(e.view, e.model);
        return true;
    };
    for (const EditorPlace& e : editors) {
        if (!createEditor(e)) return false;
    }
    // Isize keeps this pointer for good: Show repaints the preview without handing over a new one,
    // so the model's buffer has to stay where it is. The picture is square and its rows have no
    // padding, hence the same number three times.
    Isize.Create(inPsize, kIdIsize, BoundsOf("Isize"), m_window->Isize().data(), kPreviewSize,
                 kPreviewSize, kPreviewSize);

    const DWORD button = WS_TABSTOP | BS_PUSHBUTTON | WS_CLIPSIBLINGS;
    const HFONT arrows = FontFor(FontSpecOf("Bup"), form);
    Bup = MakeChild(L"BUTTON", CaptionOf("Bup"), button, BoundsOf("Bup"), m_hwnd, kIdBup, arrows);
    Bdown = MakeChild(L"BUTTON", CaptionOf("Bdown"), button, BoundsOf("Bdown"), m_hwnd, kIdBdown,
                      arrows);
    Bright = MakeChild(L"BUTTON", CaptionOf("Bright"), button, BoundsOf("Bright"), m_hwnd,
                       kIdBright, arrows);
    Bleft = MakeChild(L"BUTTON", CaptionOf("Bleft"), button, BoundsOf("Bleft"), m_hwnd, kIdBleft,
                      arrows);
    Bgamen = MakeChild(L"BUTTON", CaptionOf("Bgamen"), button, BoundsOf("Bgamen"), m_hwnd,
                       kIdBgamen, FontFor(FontSpecOf("Bgamen"), form));
    if (!Bup || !Bdown || !Bright || !Bleft || !Bgamen) return false;

    if (!createEditor({SEinterval, m_window->SEinterval, "SEinterval", kIdSEinterval, m_hwnd,
                       FontFor(FontSpecOf("SEinterval"), form)})) {
        return false;
    }

    for (int i = 0; i < kPanelCount; ++i) {
        // The layout's names count from 1 and the array from 0: index 0 is Pcolor1 with identifier
        // 1200, index 8 is Pcolor9 with 1208.
        const std::string name = "Pcolor" + std::to_string(i + 1);
        if (!Pcolor[i].Create(m_hwnd, kIdPcolor1 + i, BoundsOf(name), CaptionOf(name),
                              FontFor(FontSpecOf(name), form), false)) {
            return false;
        }
        // The index is captured by value, since the loop variable is gone when the press comes.
        // The right button opens the menu at the pointer; the left and the middle one both go to
        // the model.
        Pcolor[i].onMouseDown = [this, i](unsigned buttonPressed, POINT screen) {
            if (buttonPressed == kRightButton) {
                OpenColourMenu(i, screen);
            } else {
                m_window->PcolorMouseDown(i);
            }
        };
    }
    // Where the swatches overlap, the later one lies on top.
    for (const Panel& swatch : Pcolor) {
        // Raising a window also moves it in the order the dialog navigation follows. That does not
        // disturb the Tab key here, because the swatches are created without WS_TABSTOP.
        SetWindowPos(swatch.Handle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    const DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_CLIPSIBLINGS;
    Lred = MakeChild(L"STATIC", CaptionOf("Lred"), label, BoundsOf("Lred"), m_hwnd, kIdLabel, form);
    Lgreen = MakeChild(L"STATIC", CaptionOf("Lgreen"), label, BoundsOf("Lgreen"), m_hwnd,
                       kIdLabel + 1, form);
    Lblue = MakeChild(L"STATIC", CaptionOf("Lblue"), label, BoundsOf("Lblue"), m_hwnd, kIdLabel + 2,
                      form);
    Linterval = MakeChild(L"STATIC", CaptionOf("Linterval"), label, BoundsOf("Linterval"), m_hwnd,
                          kIdLabel + 3, FontFor(FontSpecOf("Linterval"), form));
    if (!Lred || !Lgreen || !Lblue || !Linterval) return false;

    if (!Ireal.Create(m_hwnd, kIdIreal, BoundsOf("Ireal"), m_window->Ireal().Words(), kCaptureWidth,
                      kCaptureHeight, Capture::kStride)) {
        return false;
    }
    // The model wants each event in two systems, the main window's client area and the screen,
    // while the image reports its own pixels. With the image at (200, 30) in the client area, its
    // pixel (5, 5) is passed on as (205, 35) along with the matching screen position.
    const auto pointer = [this](PointerEventType type, POINT local, unsigned buttons) {
        POINT inWindow = local;
        MapWindowPoints(Ireal.Handle(), m_hwnd, &inWindow, 1);
        POINT screen = local;
        ClientToScreen(Ireal.Handle(), &screen);
        m_window->IrealPointer(
            {type, {inWindow.x, inWindow.y}, buttons, Point{screen.x, screen.y}});
    };
    Ireal.onPress = [this, pointer](unsigned, POINT local, unsigned buttons) {
        m_window->FormMouseDown();
        pointer(PointerEventType::kPress, local, buttons);
    };
    Ireal.onMove = [pointer](POINT local, unsigned buttons) {
        // Moves without a button held are dropped, so the model hears of the pointer only during a
        // drag.
        if (buttons != 0) pointer(PointerEventType::kMove, local, buttons);
    };
    Ireal.onRelease = [pointer](POINT local, unsigned buttons) {
        pointer(PointerEventType::kRelease, local, buttons);
    };
    // Another window took the mouse (or Windows cancelled the mode): the window sees no
    // more of the drag, which ends for it as a release where the pointer is. The ticks
    // still follow the button itself, through the desktop's poll.
    Ireal.onCaptureLost = [this, pointer] {
        // The loss of the capture brings no position, so the cursor is asked and its place turned
        // into image pixels. The buttons are given as 0 even if one is still down, which makes
        // this the end of the drag for the model.
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(Ireal.Handle(), &at);
        pointer(PointerEventType::kRelease, at, 0);
    };
    return true;
}

void MainWindow::CreateMenuBar() {
    m_menu = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kIdNend, Wide(kEndItem.caption).c_str());
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file),
                Wide(kFileMenu.caption).c_str());
    HMENU panel = CreatePopupMenu();
    for (int i = 0; i < kPanelCount; ++i) {
        // The index is hidden in the identifier, and OnCommand gets it back by subtraction: 113 is
        // panel 3. The block of kPanelCount numbers from kIdNp0 must therefore stay free of other
        // items.
        AppendMenuW(panel, MF_STRING, static_cast<UINT_PTR>(kIdNp0 + i),
                    Wide(kPanelItems[static_cast<std::size_t>(i)].caption).c_str());
    }
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(panel),
                Wide(kPanelMenu.caption).c_str());
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, kIdHelp1, Wide(kHelpItem.caption).c_str());
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(help),
                Wide(kHelpMenu.caption).c_str());
    // Each popup belongs to the bar once appended, and the bar to the window once set, so
    // destroying the window frees them all.
    SetMenu(m_hwnd, m_menu);
}

// The edit shows the model's text; its edits, keys, arrows and the loss of the focus go
// to the model, which runs the editor's change handler.
void MainWindow::BindEditor(SpinEdit& view, SpinModel& model) {
    // From the model to the edit. The callbacks here hold references to both, so neither may go
    // away while the other can still call.
    model.SetView([&view, &model](const std::string& text) {
        view.SetText(Wide(text));
        view.SetPosition(model.ClampedValue());
    });
    view.onTextChanged = [&view, &model] {
        const std::string edited = Utf8(view.Text());
        // Text the model has just put into the edit can come back as a change. It already equals
        // the model's, and stopping here keeps the two from answering each other in a circle.
        if (edited == model.Text()) return;
        // A paste or a character the edit let through that the model does not take: the
        // text goes back to what it was.
        if (!model.SetText(edited) && model.Text() != edited) {
            // Reached only when the model refused and still holds a different text. Putting the
            // old text back is a change too, but one that ends at the comparison above.
            MessageBeep(MB_OK);
            view.SetText(Wide(model.Text()));
        }
    };
    view.onKeyDown = [&model](UINT key) {
        SpinModel::Key k = SpinModel::Key::kOther;
        switch (key) {
            case VK_UP:
                k = SpinModel::Key::kUp;
                break;
            case VK_DOWN:
                k = SpinModel::Key::kDown;
                break;
            case VK_PRIOR:
                k = SpinModel::Key::kPageUp;
                break;
            case VK_NEXT:
                k = SpinModel::Key::kPageDown;
                break;
            case VK_RETURN:
                k = SpinModel::Key::kEnter;
                break;
            default:
                // Other keys go straight to the edit without asking the model.
                return SpinEdit::Outcome::kPass;
        }
        switch (model.PressKey(k)) {
            case SpinModel::KeyAnswer::kTaken:
                return SpinEdit::Outcome::kTaken;
            case SpinModel::KeyAnswer::kRefused:
                return SpinEdit::Outcome::kRefused;
            case SpinModel::KeyAnswer::kToEditor:
                break;
        }
        return SpinEdit::Outcome::kPass;
    };
    view.onChar = [&model](wchar_t c) {
        // Enter beeped as its key went down; the character it makes is swallowed quietly.
        if (c == L'\r' || c == L'\n') return SpinEdit::Outcome::kTaken;
        // Backspace (0x08) and the characters made by Ctrl with a letter, such as Ctrl+V (0x16),
        // arrive as characters too. Refusing them would switch off editing and the clipboard keys.
        if (c < 0x20 || c == 0x7F) return SpinEdit::Outcome::kPass;  // editing keys
        // A character beyond the basic plane arrives as two surrogate halves, and one half alone
        // has no valid UTF-8 form to ask the model about.
        if (c >= 0xD800 && c <= 0xDFFF) return SpinEdit::Outcome::kRefused;
        // This judges the single character only. Whether the text it produces is acceptable is
        // decided afterwards in onTextChanged.
        return model.IsTypable(Utf8(std::wstring(1, c))) ? SpinEdit::Outcome::kPass
                                                         : SpinEdit::Outcome::kRefused;
    };
    view.onStep = [&model](int delta) { model.Step(delta); };
    view.onFocusLost = [&model] { model.LoseFocus(); };
}

// ---- the controls seam --------------------------------------------------------------

void MainWindow::Show(const ChangeReport& report) {
    // Until Create has stored both, and again once the window is gone, there is nothing to write
    // to and the report is dropped.
    if (!m_hwnd || !m_window) return;
    if (report.caption) SetWindowTextW(m_hwnd, Wide(m_window->Caption()).c_str());
    const HWND readouts[] = {Lred, Lgreen, Lblue};
    for (int i = 0; i < 3; ++i) {
        if (report.readouts[static_cast<std::size_t>(i)]) {
            SetWindowTextW(readouts[i], Wide(m_window->ReadoutText(i)).c_str());
        }
    }
    for (int i = 0; i < kPanelCount; ++i) {
        if (report.swatches[static_cast<std::size_t>(i)]) {
            Pcolor[static_cast<std::size_t>(i)].SetColor(m_window->SwatchColour(i));
        }
    }
    if (m_window->IrealShown()) {
        // The rows named are in the window's capture of the moment.
        Ireal.SetPixels(m_window->Ireal().Words());
        // The first picture is shown in full even if the report names a few rows, or none.
        if (report.allRows || !Ireal.Shown()) {
            Ireal.Show();
        } else if (report.RowsChanged()) {
            Ireal.Show(report.firstRow, report.lastRow);
        }
    }
    if (report.preview) Isize.Show();
    switch (report.problem) {
        case ChangeReport::Problem::kNone:
            break;
        case ChangeReport::Problem::kCopyFailed:
            // A failed copy is only logged and the window carries on; the two problems below end
            // the program.
            std::fprintf(stderr, "kemro: screen copy failed, keeping the last picture: %s\n",
                         report.why.c_str());
            std::fflush(stderr);
            break;
        case ChangeReport::Problem::kCaptureRefused:
        case ChangeReport::Problem::kDisplayLost:
            std::fprintf(stderr, "kemro: %s; quitting\n", report.why.c_str());
            std::fflush(stderr);
            // The status travels by way of PostQuitMessage in WM_DESTROY and becomes the return
            // value of RunLoop. It has to be set before the window is destroyed.
            m_status = 1;
            Close();
            break;
    }
}

// An interval of 0 or less counts as stopped, whatever the caller asks for.
void MainWindow::SetTimer(int intervalMs, bool running) {
    m_interval = intervalMs;
    m_running = running && intervalMs > 0;
    if (m_running) {
        m_ticks.Start(intervalMs);
    } else {
        m_ticks.Stop();
    }
    // Called with the state unchanged, so that an interval altered or stopped while a menu is open
    // or the window is being dragged also reaches the message timer.
    ModalTicks(m_inModalLoop);
}

WindowSize MainWindow::OuterSize() const {
    RECT r{};
    GetWindowRect(m_hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

void MainWindow::SetOuterSize(WindowSize size) {
    // From 649 × 625 on the switch asks for no size at all; Windows keeps its smallest.
    SetWindowPos(m_hwnd, nullptr, 0, 0, std::max(size.width, 0), std::max(size.height, 0),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::Close() {
    // Posted: the handler that asked returns first, and the window goes from the loop.
    if (m_hwnd) PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
}

void MainWindow::SetClipboardText(std::string_view text) {
    const std::wstring wide = WithCrLf(Wide(text));
    // The clipboard can be open in another program; the copy is then given up without a word and
    // the old contents stay.
    if (!OpenClipboard(m_hwnd)) return;
    EmptyClipboard();
    // Counts bytes and includes the terminating zero that CF_UNICODETEXT requires: three
    // characters need 4 × 2 = 8 bytes. SetClipboardData wants movable memory, which is why it has
    // to be locked before writing.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* at = GlobalLock(memory)) {
            std::memcpy(at, wide.c_str(), bytes);  // with the terminating zero
            GlobalUnlock(memory);
            // Once set, the memory is the system's.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// ---- events ---------------------------------------------------------------------------

LRESULT CALLBACK MainWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Besides the time of creation this covers messages that arrive after WM_NCDESTROY has cleared
    // the handle or the destructor has cleared the user data.
    if (!self || !self->m_hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
            return 0;
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lp));
        case WM_TIMER:
            // Timers with another identifier go on to the default handling.
            if (wp == kModalTimer) {
                Tick();
                return 0;
            }
            break;
        // A popup from TrackPopupMenuEx announces itself with the same menu messages as the menu
        // bar, so the ticks also go on while the colour menu is open.
        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE:
            ModalTicks(true);
            return 0;
        case WM_EXITMENULOOP:
        case WM_EXITSIZEMOVE:
            ModalTicks(false);
            return 0;
        case 0x02E0:  // WM_DPICHANGED: the layout stays in device pixels
            return 0;
        case WM_DESTROY:
            // The editors lose the focus as their windows go: no handler runs from now on.
            for (SpinEdit* e : {&SEdx1, &SEdx2, &SEdy1, &SEdy2, &SEdpanel, &SEinterval}) {
                // The parent gets WM_DESTROY before its children are destroyed, so the callbacks
                // are gone by the time the edits lose the focus.
                e->onFocusLost = nullptr;
                e->onTextChanged = nullptr;
            }
            // Cleared first, so that a tick still on its way does nothing in Tick.
            m_running = false;
            m_ticks.Stop();
            KillTimer(m_hwnd, kModalTimer);
            PostQuitMessage(m_status);
            return 0;
        case WM_NCDESTROY:
            m_hwnd = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(m_hwnd, msg, wp, lp);
}

void MainWindow::OnCommand(int id, int code, HWND from) {
    if (!m_window) return;
    if (!from) {  // a menu item (code 0) or an accelerator (1)
        if (id == kIdNend) {
            // Menu choices are told from control notifications by the missing window handle, not
            // by the code, since BN_CLICKED is 0 as well.
            m_window->NendClick();
        } else if (id >= kIdNp0 && id < kIdNp0 + kPanelCount) {
            m_window->NpClick(id - kIdNp0);
        }
        // help1 (ないっす) has no handler.
        return;
    }
    if (code == EN_CHANGE) {
        // The four editors inside Psize arrive here too, because the panel passes their WM_COMMAND
        // on with its parameters unchanged.
        for (SpinEdit* e : {&SEdx1, &SEdx2, &SEdy1, &SEdy2, &SEdpanel, &SEinterval}) {
            if (e->Id() == id) e->TextChanged();
        }
        return;
    }
    // The edits also send notifications such as EN_SETFOCUS and EN_KILLFOCUS through here; they
    // end at this line.
    if (code != BN_CLICKED) return;
    switch (id) {
        case kIdBup:
            m_window->BupClick();
            break;
        case kIdBdown:
            m_window->BdownClick();
            break;
        case kIdBleft:
            m_window->BleftClick();
            break;
        case kIdBright:
            m_window->BrightClick();
            break;
        case kIdBgamen:
            m_window->BgamenClick();
            break;
        default:
            break;  // IDOK and IDCANCEL from the dialog navigation (Enter, Escape): nothing
    }
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
    // Only with this code is the header the first part of an NMUPDOWN, which the cast below relies
    // on.
    if (header.code != UDN_DELTAPOS) return 0;
    for (SpinEdit* e : {&SEdx1, &SEdx2, &SEdy1, &SEdy2, &SEdpanel, &SEinterval}) {
        if (header.hwndFrom == e->UpDown()) {
            // For an up-down control inside Psize the answer travels back through the panel's
            // SendMessageW, so the refusal reaches it just the same.
            e->UpDownDelta(reinterpret_cast<const NMUPDOWN&>(header).iDelta);
            return TRUE;  // the up-down control keeps no position of its own
        }
    }
    return 0;
}

SpinEdit* MainWindow::EditorWithFocus() {
    const HWND focus = GetFocus();
    for (SpinEdit* e : {&SEdx1, &SEdx2, &SEdy1, &SEdy2, &SEdpanel, &SEinterval}) {
        if (focus == e->Edit()) return e;
    }
    return nullptr;
}

// Sees each message before the dialog navigation and the focused control. True means the message
// is used up: RunLoop then skips TranslateMessage as well, so Ctrl+C taken here leaves no
// character behind for an edit.
bool MainWindow::PreTranslate(MSG& msg) {
    // Messages for windows that are not part of this one are left alone.
    if (!m_hwnd || !m_window || (msg.hwnd != m_hwnd && !IsChild(m_hwnd, msg.hwnd))) return false;
    // Alt must be up, because AltGr reports itself as Ctrl and Alt together and would otherwise
    // copy a colour while a character is typed.
    if (msg.message == WM_KEYDOWN && msg.wParam == 'C' && KeyDown(VK_CONTROL) &&
        !KeyDown(VK_MENU)) {
        if (KeyDown(VK_SHIFT)) {
            m_window->CopyAllColours();
            return true;
        }
        // Selected text in an editor has precedence and is copied in the usual way. With only a
        // caret there, Ctrl+C copies the colour.
        const SpinEdit* editor = EditorWithFocus();
        if (editor && editor->HasSelection()) return false;  // the edit copies its text
        m_window->CopyColour();
        return true;
    }
    const bool menuKey = msg.message == WM_KEYDOWN && msg.wParam == VK_APPS;
    // Windows delivers F10 as a system key even without Alt, so both kinds of message are
    // accepted.
    const bool shiftF10 = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
                          msg.wParam == VK_F10 && KeyDown(VK_SHIFT);
    if (menuKey || shiftF10) {
        const int panel = m_window->SelectedPanel();
        RECT r{};
        GetWindowRect(Pcolor[static_cast<std::size_t>(panel)].Handle(), &r);
        // Opened from the keyboard there is no pointer position to use, so the menu hangs from the
        // lower left corner of the selected swatch. GetWindowRect already gives the screen
        // coordinates wanted.
        OpenColourMenu(panel, {r.left, r.bottom});
        return true;
    }
    // Their releases would open the focused control's own menu, or the menu bar.
    if ((msg.message == WM_KEYUP && msg.wParam == VK_APPS) ||
        ((msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) && msg.wParam == VK_F10 &&
         KeyDown(VK_SHIFT))) {
        return true;
    }
    return false;
}

void MainWindow::OpenColourMenu(int panel, POINT screen) {
    const std::vector<std::string> items = m_window->ColourMenuItems(panel);
    if (items.empty()) return;  // no picture yet
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Identifiers start at 1, because TrackPopupMenuEx returns 0 when the menu is dismissed.
        // The third item has 3 and reaches the model as index 2.
        AppendMenuW(menu, MF_STRING, i + 1, Wide(items[i]).c_str());
    }
    // A popup whose owner is not the foreground window does not close when the user clicks
    // somewhere else.
    SetForegroundWindow(m_hwnd);
    // TPM_RETURNCMD gives the choice as the return value instead of sending WM_COMMAND, so these
    // small numbers do not mix with the control identifiers in OnCommand.
    const int chosen = static_cast<int>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                         screen.x, screen.y, m_hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen > 0) m_window->ColourMenuClick(chosen - 1);
}

void MainWindow::Tick() {
    // KillTimer does not take back a WM_TIMER already in the queue, so a tick can arrive after the
    // stop; m_running turns it away.
    if (m_hwnd && m_window && m_running) m_window->Timer1Timer();
}

// In a modal loop of Windows' own the loop below does not run: a message timer ticks
// instead, no faster than SetTimer goes.
void MainWindow::ModalTicks(bool on) {
    // Remembered even when no ticks are running, so that SetTimer can start the message timer if
    // the model begins ticking inside the modal loop.
    m_inModalLoop = on;
    if (!m_hwnd) return;
    // The interval is raised to at least 10 ms: 1 becomes 10, while 50 stays 50. Setting a timer
    // with the same identifier replaces the old one, so repeated calls leave a single timer. The
    // leading colons pick the Win32 function over the member of the same name.
    if (on && m_running) {
        ::SetTimer(m_hwnd, kModalTimer, static_cast<UINT>(std::max(m_interval, 10)), nullptr);
    } else {
        KillTimer(m_hwnd, kModalTimer);
    }
}

int MainWindow::RunLoop() {
    MSG msg;
    for (;;) {
        HANDLE tick = m_ticks.Handle();
        // Without a valid tick handle the loop waits for messages alone.
        const DWORD handles = m_ticks.Valid() ? 1 : 0;
        // MWMO_INPUTAVAILABLE returns also for input that an earlier call has seen but not
        // removed; without it the wait could sleep with messages still in the queue.
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(handles, &tick, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // With no handle to wait for, WAIT_OBJECT_0 means that input has arrived, so the count has
        // to be checked too. One wake makes one tick, and the queue is emptied before the next
        // wait, so a short interval cannot starve the input.
        if (handles == 1 && woke == WAIT_OBJECT_0) Tick();
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
            if (PreTranslate(msg)) continue;
            // Handles Tab, the arrow keys, Enter and Escape for the controls. The handle is tested
            // again for each message, because one dispatched just before may have destroyed the
            // window while WM_QUIT is still to come.
            if (m_hwnd && IsDialogMessageW(m_hwnd, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace kemro::win32
