// The current user's proxy settings (Internet Options), read through WinHTTP.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/net/SystemProxy.h"

namespace net {
namespace {

std::string utf8(const wchar_t* text) {
    if (text == nullptr || text[0] == L'\0') return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// The strings that WinHTTP hands out are freed with GlobalFree.
struct GlobalText {
    wchar_t* text = nullptr;
    ~GlobalText() {
        if (text != nullptr) ::GlobalFree(text);
    }
};

struct UserSettings {
    GlobalText autoConfigUrl, proxy, bypass;
};

bool readUserSettings(UserSettings& settings) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return false;
    settings.autoConfigUrl.text = config.lpszAutoConfigUrl;
    settings.proxy.text = config.lpszProxy;
    settings.bypass.text = config.lpszProxyBypass;
    return true;
}

// What the auto-configuration script at `scriptUrl` says for `url`: true with `proxy` set (empty
// for a direct transfer) when the script ran, false when it could not be fetched or run.
bool scriptProxyFor(const std::wstring& url, const wchar_t* scriptUrl, std::string& proxy) {
    const HINTERNET session = ::WinHttpOpen(L"price-updater", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) return false;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl;
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const bool ran = ::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info);
    ::WinHttpCloseHandle(session);
    const GlobalText list{info.lpszProxy}, bypass{info.lpszProxyBypass};
    if (!ran) return false;
    // The script has already chosen for this address: its first proxy, if it named one.
    proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
                ? proxyForUrl(utf8(url.c_str()), utf8(list.text), "<-loopback>")
                : "";
    return true;
}

std::wstring wide(const std::string& text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), size);
    return result;
}

}  // namespace

std::string systemProxyFor(const std::string& url) {
    UserSettings settings;
    if (!readUserSettings(settings)) return {};
    std::string proxy;
    if (settings.autoConfigUrl.text != nullptr &&
        scriptProxyFor(wide(url), settings.autoConfigUrl.text, proxy)) {
        return proxy;
    }
    return proxyForUrl(url, utf8(settings.proxy.text), utf8(settings.bypass.text));
}

}  // namespace net
