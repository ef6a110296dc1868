/*
 * Checks how sheet::numberText() and sheet::valueText() turn values into the text a cell shows.
 * numberText() takes a double and a decimal separator and returns nothing for a value that is not
 * finite; valueText() chooses the form by the kind of the value and the user's locale, and throws
 * SheetError where there is no text. Fixed cases pin down the notation, and a long random run
 * compares numberText() with the C library's own rounding to 15 digits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "sheet/SheetError.h"
#include "sheet/ValueText.h"

namespace {

using xlsx::Value;
using xlsx::ValueKind;

struct NumberCase {
    double value;
    const char* separator;
    std::optional<std::string> text;
};

// 17 digits tell any two doubles apart, so a failure shows 0.1 + 0.2 as 0.30000000000000004 and
// not as 0.3.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << std::setprecision(17) << c.value << " with separator '" << c.separator << "'";
}

class NumberText : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, HasFifteenSignificantDigitsPlainOrWithExponent) {
    EXPECT_EQ(sheet::numberText(GetParam().value, GetParam().separator), GetParam().text);
}

// Magnitudes from 0.0001 up to, but not including, 1E15 are written plainly, others with an
// exponent that has no plus sign or leading zeros. Rounding comes first: 999999999999999.9 needs
// 16 digits, rounds up to 1E15 and so takes the exponent. Negative zero loses its sign. The
// two-byte separator case splits its literal because "\xab5" would be read as one hex escape.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberText,
    testing::Values(NumberCase{1234, ".", "1234"}, NumberCase{12.5, ".", "12.5"},
                    NumberCase{0, ".", "0"}, NumberCase{-0.0, ".", "0"},
                    NumberCase{5E-5, ".", "5E-5"}, NumberCase{2.5E15, ".", "2.5E15"},
                    NumberCase{0.0001, ".", "0.0001"}, NumberCase{1E15, ".", "1E15"},
                    NumberCase{1.5E-5, ".", "1.5E-5"}, NumberCase{-1234, ".", "-1234"},
                    NumberCase{-12.5, ".", "-12.5"}, NumberCase{-5E-5, ".", "-5E-5"},
                    NumberCase{-2.5E15, ".", "-2.5E15"}, NumberCase{0.1 + 0.2, ".", "0.3"},
                    NumberCase{999999999999999.9, ".", "1E15"},
                    NumberCase{999999999999999, ".", "999999999999999"},
                    NumberCase{1E14, ".", "100000000000000"}, NumberCase{100, ".", "100"},
                    NumberCase{0.5, ".", "0.5"}, NumberCase{1.0 / 3, ".", "0.333333333333333"},
                    NumberCase{2.0 / 3, ".", "0.666666666666667"},
                    NumberCase{123456789012345678.0, ".", "1.23456789012346E17"},
                    NumberCase{0.00012345678901234567, ".", "0.000123456789012346"},
                    // the magnitude that decides the notation is the rounded one
                    NumberCase{9.9999999999999999E-5, ".", "0.0001"},
                    NumberCase{9.99999999999999E-5, ".", "9.99999999999999E-5"},
                    NumberCase{1E-300, ".", "1E-300"}, NumberCase{1E100, ".", "1E100"},
                    NumberCase{std::numeric_limits<double>::max(), ".", "1.79769313486232E308"},
                    NumberCase{std::numeric_limits<double>::denorm_min(), ".",
                               "4.94065645841247E-324"},
                    // the user's separator, of one byte or more
                    NumberCase{12.5, ",", "12,5"}, NumberCase{-0.0001, ",", "-0,0001"},
                    NumberCase{2.5E15, ",", "2,5E15"}, NumberCase{1.5E-5, ",", "1,5E-5"},
                    NumberCase{1234, ",", "1234"},
                    NumberCase{12.5, "\xd9\xab",
                               "12\xd9\xab"
                               "5"},
                    NumberCase{std::numeric_limits<double>::quiet_NaN(), ".", std::nullopt},
                    NumberCase{-std::numeric_limits<double>::infinity(), ".", std::nullopt}));

// Whatever digits the text shows, they must be the value rounded to 15 significant digits:
// read back, the text equals the value printed with 15 digits. Prices with few decimals, values
// with 16 or 17 digits, and magnitudes from subnormal to huge.
TEST(NumberText, ShowsTheValueRoundedToFifteenDigitsOverManyValues) {
    std::mt19937_64 random(20261218);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_int_distribution<int> cents(-10000000, 10000000);
    for (int i = 0; i < 200000; ++i) {
        // Even passes give prices up to 100000.00 either way, odd ones any bit pattern, of which
        // those that are not finite are skipped.
        double value = i % 2 == 0 ? cents(random) / 100.0 : std::bit_cast<double>(bits(random));
        if (!std::isfinite(value) || value == 0) continue;
        char expected[40];
        std::snprintf(expected, sizeof expected, "%.14e", value);
        const std::optional<std::string> text = sheet::numberText(value, ".");
        ASSERT_TRUE(text.has_value()) << expected;
        // Comparing the numbers and not the texts lets the notations differ, as with 5E-5 and
        // 5.00000000000000e-05.
        ASSERT_EQ(std::strtod(text->c_str(), nullptr), std::strtod(expected, nullptr))
            << *text << " for " << expected;
        if (i % 2 == 0) {  // a price in cents: two decimals at most, no trailing zero
            std::string plain(40, '\0');
            // snprintf() returns the length written, and resizing to it drops the unused NULs,
            // which back() would otherwise find.
            plain.resize(
                static_cast<std::size_t>(std::snprintf(plain.data(), plain.size(), "%.2f", value)));
            while (plain.back() == '0') plain.pop_back();
            if (plain.back() == '.') plain.pop_back();
            ASSERT_EQ(*text, plain);
        }
    }
}

// The decimal comma and the day-first date differ from the C locale, so a conversion that ignored
// the locale passed in would fail the cases below.
const locale_info::UserLocale kGerman{",", "%d.%m.%Y", "%H:%M:%S", "C"};

// Currency amounts and dates: by the locale given, or on Windows by the platform's conversions for
// the user's locale (en-US in the tests).
#ifdef _WIN32
#define LOCALE_TEXT(given, windows) windows
#else
#define LOCALE_TEXT(given, windows) given
#endif

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct ValueCase {
    const char* name;
    Value value;
    const char* text;
};

class ValueTextOfKind : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueTextOfKind, FollowsTheKindOfTheValue) {
    EXPECT_EQ(sheet::valueText(GetParam().value, kGerman), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueTextOfKind,
    testing::Values(
        ValueCase{"Empty", Value{}, ""},
        ValueCase{"Text", Value{ValueKind::Text, 0, " a\tb\xd8\xb9 "}, " a\tb\xd8\xb9 "},
        ValueCase{"Number", Value{ValueKind::Number, 12.5, {}}, "12,5"},
        ValueCase{"True", Value{ValueKind::Boolean, 1, {}}, "True"},
        ValueCase{"False", Value{ValueKind::Boolean, 0, {}}, "False"},
        ValueCase{"Currency", Value{ValueKind::Currency, 1.1235, {}},
                  LOCALE_TEXT("1,1235", "1.1235")},
        ValueCase{"CurrencyWhole", Value{ValueKind::Currency, 12, {}}, "12"},
        ValueCase{"CurrencyBeyondItsRange", Value{ValueKind::Currency, 1E20, {}}, "1E20"},
        ValueCase{"Date", Value{ValueKind::Date, 45000.5, {}},
                  LOCALE_TEXT("15.03.2023 12:00:00", "3/15/2023 12:00:00 PM")},
        ValueCase{"TimeOfDay", Value{ValueKind::Date, 0.25, {}},
                  LOCALE_TEXT("06:00:00", "6:00:00 AM")}),
    [](const auto& info) { return std::string(info.param.name); });

// An error value throws although it carries the text "#N/A", so it cannot end up in a cell as
// ordinary text. Day 2958466 is the one after 31 December 9999, the last date that spreadsheets
// can show, and 99 is cast to a kind that valueText() does not know.
TEST(ValueText, FailsForAValueWithoutText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Value& value :
         {Value{ValueKind::Error, 0, "#N/A"}, Value{ValueKind::Number, nan, {}},
          Value{ValueKind::Currency, nan, {}}, Value{ValueKind::Date, 2958466, {}},
          Value{static_cast<ValueKind>(99), 0, {}}}) {
        EXPECT_THROW(sheet::valueText(value, kGerman), sheet::SheetError)
            << "kind " << static_cast<int>(value.kind);
    }
}

}  // namespace
