// window-text: prints the texts of every visible top-level window of the desktop, one window a
// line, as "caption<TAB>text<TAB>text...": the caption and the texts of its controls (a message
// box's message and buttons). For tests that read the boxes another program shows, under Wine.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::string textOf(HWND window) {
    wchar_t text[4096] = L"";
    // WM_GETTEXT reaches the controls of another process, where GetWindowText does not.
    SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0],
                        reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
    std::string line = utf8(text);
    for (char& c : line) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

BOOL CALLBACK addControl(HWND control, LPARAM line) {
    std::string text = textOf(control);
    if (!text.empty()) *reinterpret_cast<std::string*>(line) += "\t" + text;
    return TRUE;
}

BOOL CALLBACK printWindow(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    std::string line = textOf(window);
    EnumChildWindows(window, addControl, reinterpret_cast<LPARAM>(&line));
    std::printf("%s\n", line.c_str());
    return TRUE;
}

}  // namespace

int main() {
    EnumWindows(printWindow, 0);
    return 0;
}
