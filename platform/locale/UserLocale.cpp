#include "platform/locale/UserLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/text/SpreadsheetNumbers.h"

namespace locale_info {
namespace {

// One locale object of the C library, freed when it goes.
class LocaleHandle {
  public:
    explicit LocaleHandle(locale_t handle) noexcept : handle_(handle) {}
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;
    LocaleHandle(LocaleHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    LocaleHandle& operator=(LocaleHandle&&) = delete;
    ~LocaleHandle() {
        if (handle_ != locale_t{}) freelocale(handle_);
    }
    locale_t get() const noexcept { return handle_; }

  private:
    locale_t handle_;
};

// The locale name the environment gives a category, in the order the C library reads them.
std::string environmentName(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// A locale object for one category of `name`, or of "C" when `name` is not installed.
LocaleHandle openLocale(int mask, std::string& name) {
    locale_t handle = newlocale(mask, name.c_str(), locale_t{});
    if (handle == locale_t{}) {
        name = "C";
        handle = newlocale(mask, "C", locale_t{});
    }
    return LocaleHandle(handle);
}

std::string langinfo(nl_item item, locale_t locale, const char* fallback) {
    const char* text = locale != locale_t{} ? nl_langinfo_l(item, locale) : nullptr;
    return text != nullptr && *text != '\0' ? text : fallback;
}

// The LC_TIME locale objects that date texts have asked for, kept for the program's life.
locale_t timeLocale(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, LocaleHandle> opened;
    std::lock_guard lock(mutex);
    auto it = opened.find(name);
    if (it == opened.end()) {
        std::string used = name.empty() ? "C" : name;
        it = opened.emplace(name, openLocale(LC_TIME_MASK, used)).first;
    }
    return it->second.get();
}

// The Gregorian date of a count of days since 1 Jan 1970 (H. Hinnant's civil_from_days).
std::tm civilFromDays(std::int64_t days) {
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // from March
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    std::tm tm{};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month - 1);
    tm.tm_mday = static_cast<int>(day);
    tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1 Jan 1970 was a Thursday
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    tm.tm_yday = kDaysBefore[month - 1] + static_cast<int>(day) - 1 + (leap && month > 2 ? 1 : 0);
    return tm;
}

std::string formatTime(const std::string& format, const std::tm& tm, locale_t locale) {
    if (format.empty()) return {};
    std::string out(64, '\0');
    for (;;) {
        const std::size_t length = strftime_l(out.data(), out.size(), format.c_str(), &tm, locale);
        if (length != 0 || out.size() > 4096) {
            out.resize(length);
            return out;
        }
        out.resize(out.size() * 4);  // too small, or a format that gives empty text
    }
}

constexpr double kFirstDate = -657434;  // 1 Jan 100
constexpr double kLastDate = 2958465;   // 31 Dec 9999
constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

UserLocale localeFromEnvironment() {
    UserLocale locale;
    std::string numericName = environmentName("LC_NUMERIC");
    LocaleHandle numeric = openLocale(LC_NUMERIC_MASK, numericName);
    locale.decimalSeparator = langinfo(RADIXCHAR, numeric.get(), ".");

    std::string timeName = environmentName("LC_TIME");
    LocaleHandle time = openLocale(LC_TIME_MASK, timeName);
    locale.shortDateFormat = langinfo(D_FMT, time.get(), "%m/%d/%y");
    locale.timeFormat = langinfo(T_FMT, time.get(), "%H:%M:%S");
    locale.namesLocale = timeName;
    return locale;
}

const UserLocale& userLocale() {
    static const UserLocale locale = localeFromEnvironment();
    return locale;
}

std::optional<std::string> currencyText(double amount, const UserLocale& locale) {
    if (!std::isfinite(amount) || std::fabs(amount) > text::kCurrencyLimit) return std::nullopt;
    // Whole and fraction apart: the amount times 10,000 would need more digits than a double has.
    const double magnitude = std::fabs(amount);
    unsigned long long whole = static_cast<unsigned long long>(magnitude);
    unsigned long long fraction = static_cast<unsigned long long>(
        std::llround((magnitude - static_cast<double>(whole)) * 10000.0));
    if (fraction == 10000) {
        ++whole;
        fraction = 0;
    }
    std::string text = amount < 0 && (whole != 0 || fraction != 0) ? "-" : "";
    text += std::to_string(whole);
    if (fraction != 0) {
        int digits = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        std::string fractionText = std::to_string(fraction);
        text += locale.decimalSeparator;
        text.append(static_cast<std::size_t>(digits) - fractionText.size(), '0');
        text += fractionText;
    }
    return text;
}

std::optional<std::string> dateText(double days, const UserLocale& locale) {
    if (!std::isfinite(days) || days <= kFirstDate - 1 || days >= kLastDate + 1) {
        return std::nullopt;
    }
    // Before 30 Dec 1899 the whole part counts back and the fraction still runs forward.
    const double whole = std::trunc(days);
    std::int64_t day = static_cast<std::int64_t>(whole);
    std::int64_t seconds = std::llround(std::fabs(days - whole) * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {  // the time of day, running forward, reaches midnight
        seconds -= kSecondsPerDay;
        ++day;
    }
    if (day > static_cast<std::int64_t>(kLastDate)) return std::nullopt;

    std::tm tm = civilFromDays(day - text::kUnixEpochDay);
    tm.tm_hour = static_cast<int>(seconds / 3600);
    tm.tm_min = static_cast<int>(seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(seconds % 60);
    const locale_t names = timeLocale(locale.namesLocale);
    // A value whose whole part is 0 shows its time alone; one that rounds to 30 Dec 1899 from the
    // day before shows that date.
    if (day == 0 && whole == 0) return formatTime(locale.timeFormat, tm, names);
    std::string text = formatTime(locale.shortDateFormat, tm, names);
    if (seconds != 0) {
        text += ' ';
        text += formatTime(locale.timeFormat, tm, names);
    }
    return text;
}

std::string_view truthText(bool value) noexcept {
    return value ? "True" : "False";
}

}  // namespace locale_info
