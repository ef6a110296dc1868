// The Windows conventions, in the locale the tests run in (Wine takes it from LC_ALL=C: en-US).
#include <gtest/gtest.h>
#include <windows.h>

#include <limits>
#include <optional>
#include <string>

#include "platform/locale/UserLocale.h"

namespace {

using locale_info::UserLocale;

TEST(UserLocale, ComesFromTheUsersLocaleSettings) {
    const UserLocale& locale = locale_info::userLocale();
    wchar_t separator[8] = {};
    ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8), 1);
    EXPECT_EQ(locale.decimalSeparator, std::string(1, static_cast<char>(separator[0])));
    EXPECT_EQ(locale.namesLocale, "en-US");
    EXPECT_EQ(locale.shortDateFormat, "M/d/yyyy");
}

TEST(CurrencyText, IsThePlatformsConversion) {
    const UserLocale& locale = locale_info::userLocale();
    struct Case {
        double amount;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {12.5, "12.5"},
        {1, "1"},
        {-0.0001, "-0.0001"},
        {1234567.1235, "1234567.1235"},
        {922337203685477.0, "922337203685477"},
        {1e15, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(locale_info::currencyText(c.amount, locale), c.text);
    }
}

TEST(DateText, IsThePlatformsConversion) {
    const UserLocale& locale = locale_info::userLocale();
    struct Case {
        double days;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {0.5, "12:00:00 PM"},               // the whole part zero: the time alone
        {365, "12/30/1900"},                // no time part: the date alone
        {365.25, "12/30/1900 6:00:00 AM"},  // both
        {-1.25, "12/29/1899 6:00:00 AM"},   // the days count back, the time runs forward
        {2958465, "12/31/9999"},            // the last day there is
        {2958466, std::nullopt},            // beyond it
        {-657435, std::nullopt},            // before the year 100
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(locale_info::dateText(c.days, locale), c.text);
    }
}

TEST(TruthText, IsEnglishWhateverTheLocale) {
    EXPECT_EQ(locale_info::truthText(true), "True");
    EXPECT_EQ(locale_info::truthText(false), "False");
}

}  // namespace
