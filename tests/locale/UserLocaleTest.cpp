#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/locale/UserLocale.h"
#include "tests/support/Environment.h"
#include "tests/support/TestNames.h"

namespace {

using locale_info::UserLocale;

const UserLocale kUnitedStates{".", "%m/%d/%Y", "%I:%M:%S %p", "C"};
const UserLocale kGerman{",", "%d.%m.%Y", "%H:%M:%S", "C"};
const UserLocale kArabicSeparator{"\xd9\xab", "%d/%m/%Y", "%H:%M:%S", "C"};  // U+066B

struct TextCase {
    double value;
    const UserLocale* locale;
    std::optional<std::string> text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << std::setprecision(17) << c.value << " with separator '" << c.locale->decimalSeparator
        << "'";
}

// "12_dot_5_with_comma": the value in its shortest form and the locale's separator.
std::string caseName(const testing::TestParamInfo<TextCase>& info) {
    char value[64];
    const auto end =
        std::to_chars(value, value + sizeof value, info.param.value, std::chars_format::fixed).ptr;
    return test_support::testNameOf(std::string_view(value, end - value)) + "_with_" +
           test_support::testNameOf(info.param.locale->decimalSeparator);
}

class CurrencyText : public testing::TestWithParam<TextCase> {};

TEST_P(CurrencyText, IsAPlainDecimalWithoutTrailingZeros) {
    EXPECT_EQ(locale_info::currencyText(GetParam().value, *GetParam().locale), GetParam().text);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Amounts, CurrencyText,
    testing::Values(
        TextCase{12.5, &kUnitedStates, "12.5"}, TextCase{1, &kUnitedStates, "1"},
        TextCase{0.0009, &kUnitedStates, "0.0009"}, TextCase{-1.5, &kUnitedStates, "-1.5"},
        TextCase{0, &kUnitedStates, "0"}, TextCase{-0.0, &kUnitedStates, "0"},
        TextCase{1234567.1235, &kUnitedStates, "1234567.1235"},
        TextCase{0.1 + 0.2, &kUnitedStates, "0.3"}, TextCase{1000000, &kUnitedStates, "1000000"},
        TextCase{-0.0001, &kUnitedStates, "-0.0001"}, TextCase{12.5, &kGerman, "12,5"},
        TextCase{12.05, &kArabicSeparator,
                 "12\xd9\xab"
                 "05"},
        TextCase{922337203685477.0, &kUnitedStates, "922337203685477"},
        TextCase{-922337203685477.0, &kUnitedStates, "-922337203685477"},
        TextCase{1e15, &kUnitedStates, std::nullopt}, TextCase{kNaN, &kUnitedStates, std::nullopt},
        TextCase{std::numeric_limits<double>::infinity(), &kUnitedStates, std::nullopt}),
    caseName);

class DateText : public testing::TestWithParam<TextCase> {};

TEST_P(DateText, IsTheShortDateAndTheTimeOfDay) {
    EXPECT_EQ(locale_info::dateText(GetParam().value, *GetParam().locale), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Days, DateText,
    testing::Values(
        // the whole part zero: the time alone
        TextCase{0, &kUnitedStates, "12:00:00 AM"}, TextCase{0.5, &kUnitedStates, "12:00:00 PM"},
        TextCase{0.75, &kGerman, "18:00:00"},
        // no time part: the date alone
        TextCase{365, &kUnitedStates, "12/30/1900"}, TextCase{45000, &kGerman, "15.03.2023"},
        TextCase{2, &kUnitedStates, "01/01/1900"},
        // both
        TextCase{365.25, &kUnitedStates, "12/30/1900 06:00:00 AM"},
        TextCase{45000.5, &kGerman, "15.03.2023 12:00:00"},
        TextCase{45352 + 1.0 / 86400, &kGerman, "01.03.2024 00:00:01"},
        // the time is rounded to seconds, and may round up to the next day
        TextCase{45000 + 0.4 / 86400, &kGerman, "15.03.2023"},
        TextCase{1.9999999999, &kUnitedStates, "01/01/1900"},
        // before 30 Dec 1899 the days count back, the time of day still forward
        TextCase{-1.25, &kUnitedStates, "12/29/1899 06:00:00 AM"},
        // and a time that rounds up to midnight steps forward, to 30 Dec 1899 itself
        TextCase{-1.9999999999, &kUnitedStates, "12/30/1899"},
        TextCase{-2.9999999999, &kUnitedStates, "12/29/1899"},
        // the range of years 100 to 9999
        TextCase{2958465, &kGerman, "31.12.9999"},
        TextCase{2958465.99999999, &kGerman, std::nullopt},
        TextCase{2958466, &kGerman, std::nullopt}, TextCase{-657435, &kGerman, std::nullopt},
        TextCase{kNaN, &kGerman, std::nullopt}),
    caseName);

TEST(DateText, FillsEveryFieldOfTheCalendarDay) {
    const UserLocale names{".", "%a %d %b %Y, day %j", "%H:%M", "C"};
    EXPECT_EQ(locale_info::dateText(45000, names), "Wed 15 Mar 2023, day 074");
    EXPECT_EQ(locale_info::dateText(45352, names), "Fri 01 Mar 2024, day 061");
    EXPECT_EQ(locale_info::dateText(60, names), "Wed 28 Feb 1900, day 059");
    EXPECT_EQ(locale_info::dateText(-657434, names), "Fri 01 Jan 100, day 001");
}

TEST(TruthText, IsEnglishWhateverTheLocale) {
    EXPECT_EQ(locale_info::truthText(true), "True");
    EXPECT_EQ(locale_info::truthText(false), "False");
}

// Environment variables set or unset (nullptr) for one test, restored after it.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            variables_.push_back(std::make_unique<test_support::ScopedVariable>(
                name, value ? std::optional<std::string>(value) : std::nullopt));
        }
    }

  private:
    std::vector<std::unique_ptr<test_support::ScopedVariable>> variables_;
};

TEST(LocaleFromEnvironment, ReadsTheCategoriesOfTheEnvironment) {
    ScopedEnvironment env{
        {"LC_ALL", nullptr}, {"LC_NUMERIC", "C.UTF-8"}, {"LC_TIME", "POSIX"}, {"LANG", "C"}};
    const UserLocale locale = locale_info::localeFromEnvironment();
    EXPECT_EQ(locale.decimalSeparator, ".");
    EXPECT_EQ(locale.shortDateFormat, "%m/%d/%y");
    EXPECT_EQ(locale.timeFormat, "%H:%M:%S");
    EXPECT_EQ(locale.namesLocale, "POSIX");
}

TEST(LocaleFromEnvironment, TakesLcAllFirstAndFallsBackToCForALocaleNotInstalled) {
    ScopedEnvironment env{{"LC_ALL", "xx_NOWHERE.UTF-8"}, {"LC_TIME", "C.UTF-8"}, {"LANG", "C"}};
    const UserLocale locale = locale_info::localeFromEnvironment();
    EXPECT_EQ(locale.decimalSeparator, ".");
    EXPECT_EQ(locale.shortDateFormat, "%m/%d/%y");
    EXPECT_EQ(locale.namesLocale, "C");
    EXPECT_EQ(locale_info::dateText(365.5, locale), "12/30/00 12:00:00");
}

TEST(LocaleFromEnvironment, TakesLangWhenNoCategoryIsSet) {
    ScopedEnvironment env{
        {"LC_ALL", nullptr}, {"LC_TIME", nullptr}, {"LC_NUMERIC", nullptr}, {"LANG", "C.UTF-8"}};
    EXPECT_EQ(locale_info::localeFromEnvironment().namesLocale, "C.UTF-8");
}

}  // namespace
