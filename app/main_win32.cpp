// kemro.exe: the Windows entry. The same command line and --sample as on Linux, over the
// GDI desktop; the window is the Win32 front end's.
//
// kemro.exe is a GUI program, so it has no console of its own. What it prints goes to a
// standard output or error that was handed to it (redirected to a file or a pipe), as
// UTF-8; else to the console of the program that started it (cmd.exe, PowerShell), as
// UTF-16 through WriteConsoleW, which shows every character whatever the console's code
// page. cmd.exe does not wait for a GUI program, so its prompt may come back before the
// lines do; `start /wait kemro.exe ...` waits. Lines end in CR LF.
#include <windows.h>
// windows.h first: shellapi.h needs its declarations.
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/sample.h"
#include "app/version.h"
#include "platform/gdi/gdi_desktop.h"
#ifdef KEMRO_HAVE_WINDOW
#include "win32/run_window.h"
#endif

namespace {

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    }
    return out;
}

std::wstring Utf16(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), units);
    return out;
}

// "\n" as "\r\n".
std::string WindowsLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Where the program's text goes: a handle it was given, or the parent's console.
class Output {
public:
    explicit Output(DWORD which) : m_which(which) {}

    // Whether all of text was written.
    bool Write(std::string_view text) {
        const std::string lines = WindowsLines(text);
        HANDLE handle = Handle();
        if (handle == nullptr) return false;
        DWORD mode;
        if (GetConsoleMode(handle, &mode)) {
            const std::wstring wide = Utf16(lines);
            std::size_t done = 0;
            while (done < wide.size()) {
                DWORD written = 0;
                const auto chunk =
                    static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
                if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) ||
                    written == 0) {
                    return false;
                }
                done += written;
            }
            return true;
        }
        std::size_t done = 0;
        while (done < lines.size()) {
            DWORD written = 0;
            const auto chunk =
                static_cast<DWORD>(std::min<std::size_t>(lines.size() - done, 65536));
            if (!WriteFile(handle, lines.data() + done, chunk, &written, nullptr) || written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }

private:
    HANDLE Handle() {
        if (m_resolved) return m_handle;
        m_resolved = true;
        // A handle it was given: a file, a pipe, or a console it shares.
        HANDLE given = GetStdHandle(m_which);
        if (given != nullptr && given != INVALID_HANDLE_VALUE &&
            GetFileType(given) != FILE_TYPE_UNKNOWN) {
            m_handle = given;
            return m_handle;
        }
        // Else the console of the program that started it, where there is one.
        if (!s_attached) {
            s_attached = true;
            // ERROR_ACCESS_DENIED: the process has a console already (Wine attaches a GUI
            // program started from a console to it).
            s_console = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE ||
                        GetLastError() == ERROR_ACCESS_DENIED;
        }
        if (s_console) {
            HANDLE console =
                CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (console != INVALID_HANDLE_VALUE) m_handle = console;
        }
        return m_handle;
    }

    DWORD m_which;
    bool m_resolved = false;
    HANDLE m_handle = nullptr;
    static inline bool s_attached = false;
    static inline bool s_console = false;
};

Output g_out(STD_OUTPUT_HANDLE);
Output g_err(STD_ERROR_HANDLE);

void Say(const std::string& line) {
    g_err.Write(line + "\n");
}

// The command line as Windows has it, in UTF-16, as UTF-8 arguments.
std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {"kemro"};
    for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
    LocalFree(wide);
    if (args.empty()) args.emplace_back("kemro");
    return args;
}

int Sample(const kemro::CommandLine& commandLine, kemro::Desktop& desktop) {
    const kemro::SampleOutcome outcome = kemro::SampleOnce(
        desktop, {*commandLine.sample, commandLine.extents, commandLine.form}, [] { Sleep(10); });
    if (!outcome.error.empty()) {
        Say(outcome.error);
        return 1;
    }
    if (!g_out.Write(outcome.lines)) {
        Say("kemro: cannot write the colours to standard output");
        return 1;
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    const std::vector<std::string> args = Arguments();
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const kemro::CommandLine commandLine =
        kemro::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    switch (commandLine.action) {
        case kemro::Action::kHelp:
            return g_out.Write(kemro::HelpText()) ? 0 : 1;
        case kemro::Action::kVersion:
            return g_out.Write("kemro " + std::string(kemro::kVersion) + "\n") ? 0 : 1;
        case kemro::Action::kUsageError:
            g_err.Write(commandLine.error + "\n" + kemro::HelpText());
            return 2;
        case kemro::Action::kRun:
            break;
    }

    kemro::Opened<kemro::GdiDesktop> opened = kemro::GdiDesktop::Open();
    if (!opened.desktop) {
        Say("kemro: " + opened.error);
        return 1;
    }
    if (commandLine.sample) return Sample(commandLine, *opened.desktop);
#ifdef KEMRO_HAVE_WINDOW
    return kemro::win32::RunWindow(*opened.desktop, commandLine.form, showCommand);
#else
    (void)showCommand;
    Say("kemro: this kemro.exe was built without its window (the Win32 front end, win32/, is "
        "not in the tree it was built from); --sample, --help and --version work");
    return 1;
#endif
}
