// The user's conventions on Windows: read from the user's locale settings, and the text of
// currency amounts, dates and truth values made by the automation library's own conversions for
// the user's default locale, with no flags.
#include <windows.h>
// after windows.h, whose types it uses
#include <oleauto.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/locale/UserLocale.h"

namespace locale_info {
namespace {

std::string utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// One locale setting of the user (LOCALE_S...), or `fallback` when it cannot be read.
std::string userSetting(LCTYPE setting, const char* fallback) {
    wchar_t value[LOCALE_NAME_MAX_LENGTH + 80];
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, setting, value, std::size(value));
    return length > 1 ? utf8(value, length - 1) : fallback;  // the length counts the end mark
}

struct BstrDeleter {
    void operator()(wchar_t* text) const noexcept { SysFreeString(text); }
};
using Bstr = std::unique_ptr<wchar_t, BstrDeleter>;

// The text of a conversion's result, or nothing when the conversion failed.
std::optional<std::string> converted(HRESULT result, BSTR text) {
    const Bstr owned(text);
    if (FAILED(result) || text == nullptr) return std::nullopt;
    return utf8(text, static_cast<int>(SysStringLen(text)));
}

std::string truthTextOf(bool value) {
    BSTR text = nullptr;
    const HRESULT result =
        VarBstrFromBool(value ? VARIANT_TRUE : VARIANT_FALSE, LOCALE_USER_DEFAULT, 0, &text);
    return converted(result, text).value_or(value ? "True" : "False");
}

}  // namespace

UserLocale localeFromEnvironment() {
    UserLocale locale;
    locale.decimalSeparator = userSetting(LOCALE_SDECIMAL, ".");
    locale.shortDateFormat = userSetting(LOCALE_SSHORTDATE, "M/d/yyyy");
    locale.timeFormat = userSetting(LOCALE_STIMEFORMAT, "h:mm:ss tt");
    locale.namesLocale = userSetting(LOCALE_SNAME, "");
    return locale;
}

const UserLocale& userLocale() {
    static const UserLocale locale = localeFromEnvironment();
    return locale;
}

std::optional<std::string> currencyText(double amount, const UserLocale&) {
    CY currency{};
    if (!std::isfinite(amount) || FAILED(VarCyFromR8(amount, &currency))) return std::nullopt;
    BSTR text = nullptr;
    const HRESULT result = VarBstrFromCy(currency, LOCALE_USER_DEFAULT, 0, &text);
    return converted(result, text);
}

std::optional<std::string> dateText(double days, const UserLocale&) {
    if (!std::isfinite(days)) return std::nullopt;
    BSTR text = nullptr;
    const HRESULT result = VarBstrFromDate(days, LOCALE_USER_DEFAULT, 0, &text);
    return converted(result, text);
}

std::string_view truthText(bool value) noexcept {
    static const std::string kTrue = truthTextOf(true);
    static const std::string kFalse = truthTextOf(false);
    return value ? kTrue : kFalse;
}

}  // namespace locale_info
