// Starts a program the way cmd.exe starts one from its console window: in a console of
// the parent's own, with no standard handles handed over, so that a GUI program has to
// find the console itself (AttachConsole). Waits for it and writes its exit status and
// what the console shows (UTF-8, one line a row, trailing blanks dropped) to FILE.
//   console_parent FILE PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Wide(const char* text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units > 0 ? units - 1 : 0), L'\0');
    if (units > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), units);
    return out;
}

std::string Utf8(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: console_parent FILE PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "console_parent: no console (error %lu)\n", GetLastError());
        return 1;
    }
    // Wine shows the new console in a window of its own, at the screen's top left, where the
    // program started from it may copy the screen: the window is hidden, the console stays.
    if (HWND window = GetConsoleWindow()) ShowWindow(window, SW_HIDE);
    std::wstring command;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) command += L' ';
        command += L'"' + Wide(argv[i]) + L'"';
    }
    // Windows gives a GUI program none of its console parent's handles; Wine passes them
    // on where the parent has them, so the parent keeps none.
    SetStdHandle(STD_INPUT_HANDLE, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "console_parent: cannot start %s (error %lu)\n", argv[2],
                     GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, 30000);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
        std::fprintf(stderr, "console_parent: cannot read the console\n");
        return 1;
    }
    std::string shown;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y && y < info.dwSize.Y; ++y) {
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(info.dwSize.X),
                                    COORD{0, y}, &read);
        row.resize(read);
        while (!row.empty() && row.back() == L' ') row.pop_back();
        shown += Utf8(row) + "\n";
    }
    while (shown.size() >= 2 && shown.ends_with("\n\n")) shown.pop_back();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) return 1;
    std::fprintf(file, "status %lu\n%s", status, shown.c_str());
    return std::fclose(file) == 0 ? 0 : 1;
}
