// window-text: prints the texts of every visible top-level window of the desktop, one window a
// line, as "caption<TAB>text<TAB>text...": the caption and the texts of its controls (a message
// box's message and buttons). With --press TEXT it presses the button of that text instead, in
// the first visible window that has one (exit status 1 when none has). For tests that read and
// answer the boxes another program shows, under Wine.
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
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0],
                        reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &copied);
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

struct Press {
    std::string text;
    bool pressed = false;
};

BOOL CALLBACK pressButton(HWND control, LPARAM press) {
    auto& wanted = *reinterpret_cast<Press*>(press);
    if (wanted.pressed || textOf(control) != wanted.text) return TRUE;
    // As the button's click tells its dialog: a message box ends with the button's answer.
    const HWND dialog = GetParent(control);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
    wanted.pressed = true;
    return FALSE;
}

BOOL CALLBACK pressInWindow(HWND window, LPARAM press) {
    if (IsWindowVisible(window)) EnumChildWindows(window, pressButton, press);
    return !reinterpret_cast<Press*>(press)->pressed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--press") {
        Press press{argv[2]};
        EnumWindows(pressInWindow, reinterpret_cast<LPARAM>(&press));
        return press.pressed ? 0 : 1;
    }
    EnumWindows(printWindow, 0);
    return 0;
}
