// The functions a price list uses, with a spreadsheet's rules for their arguments: areas and
// arrays give their numbers (text and truth values in them ignored), arguments given directly
// are converted, errors pass through.
#include "platform/xlsx/formula/Functions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "platform/xlsx/formula/Numbers.h"

namespace xlsx::formula::detail {
namespace {

// Counted in characters as characterCount sees them, not in bytes. textResult turns a longer text
// into #VALUE! instead of cutting it.
constexpr std::size_t kMaxTextCharacters = 32767;

Operand error(Error code) {
    return Scalar::ofError(code);
}
// Computed results pass through numberResult, so the functions below need no overflow checks of
// their own: a product that runs to infinity comes out as #NUM!.
Operand number(double value) {
    return numberResult(value);
}

// False both for an argument past the end of the list and for one left blank between commas, so
// callers can give both the same default.
bool given(std::span<Operand> arguments, std::size_t i) {
    return i < arguments.size() && !std::holds_alternative<Missing>(arguments[i]);
}

// The scalar value of an argument that takes one (lifted by callFunction); a left-out one is
// empty.
Scalar value(Evaluation& evaluation, std::span<Operand> arguments, std::size_t i) {
    if (i >= arguments.size()) return {};
    return evaluation.scalar(arguments[i]);
}

}  // namespace

// Compensated summation: the low digits that rounding drops from each addition are gathered in
// `compensation`, and readers of the sum must add it back. For 1e16, 1, -1e16 the plain sum ends
// at 0, but the second step puts the lost 1 into `compensation`, so SUM gives 1. The larger
// operand has to come first in the subtraction, or the lost part would itself be rounded away.
void addNumber(Summary& total, double x) {
    const double sum = total.sum + x;
    total.compensation +=
        std::fabs(total.sum) >= std::fabs(x) ? (total.sum - sum) + x : (x - sum) + total.sum;
    total.sum = sum;
    total.product *= x;
    // With no number seen yet, the kept minimum and maximum mean nothing and are replaced. The
    // count is therefore raised last, after both tests.
    total.minimum = total.numbers == 0 ? x : std::min(total.minimum, x);
    total.maximum = total.numbers == 0 ? x : std::max(total.maximum, x);
    ++total.numbers;
}

namespace {

// Joins the summary of an area to the running one, as if the area's cells had been added one by
// one. An error already noted stays, so the earlier argument's error is the one kept.
void merge(Summary& total, const Summary& part) {
    if (part.error && !total.error) total.error = part.error;
    // A part without numbers has no meaningful minimum, maximum or product, so these must not
    // reach the total.
    if (part.numbers > 0) {
        const double sum = total.sum + part.sum;
        // The part brings its own lost digits, and adding the two sums loses some more; both go
        // into the total's compensation.
        total.compensation += part.compensation + (std::fabs(total.sum) >= std::fabs(part.sum)
                                                       ? (total.sum - sum) + part.sum
                                                       : (part.sum - sum) + total.sum);
        total.sum = sum;
        total.product *= part.product;
        total.minimum = total.numbers == 0 ? part.minimum : std::min(total.minimum, part.minimum);
        total.maximum = total.numbers == 0 ? part.maximum : std::max(total.maximum, part.maximum);
        total.numbers += part.numbers;
    }
    total.nonEmpty += part.nonEmpty;
    total.logicals += part.logicals;
    total.falses += part.falses;
}

}  // namespace

// Records one cell or element for all the aggregate functions at once, and each function later
// reads only the counts it needs. The cells 0, TRUE and "x" give one number, two logicals, one
// false and three non-empty values.
void summarize(Summary& total, const Scalar& v) {
    switch (v.kind) {
        // Returns instead of breaking, so that an empty cell is not counted in nonEmpty below.
        case ValueKind::Empty:
            return;
        case ValueKind::Number:
            // A number counts as a truth value too, with 0 as false, which lets AND and OR work on
            // areas of numbers. The reverse does not hold: a Boolean adds nothing to the sum.
            addNumber(total, v.number);
            ++total.logicals;
            if (v.number == 0) ++total.falses;
            break;
        case ValueKind::Boolean:
            ++total.logicals;
            if (v.number == 0) ++total.falses;
            break;
        // Only the first error is kept, and the cell still counts as non-empty, so COUNTA includes
        // cells that hold errors.
        case ValueKind::Error:
            if (!total.error) total.error = v.error;
            break;
        case ValueKind::Text:
            break;
    }
    ++total.nonEmpty;
}

namespace {

// Affects only values written directly as arguments. Areas and arrays are summed up the same way
// for every function.
enum class Direct { Convert, Count, CountAll, Logical };

// Every argument of an aggregate function. A value given directly counts as a spreadsheet does
// for that kind of function: converted (SUM), counted where it is a number (COUNT), counted
// (COUNTA), read as a truth value (AND).
std::optional<Error> aggregate(Evaluation& evaluation, std::span<Operand> arguments, Direct direct,
                               Summary& total) {
    for (Operand& argument : arguments) {
        if (const auto* area = std::get_if<Area>(&argument)) {
            // The area's summary comes from the evaluation and is merged whole, so no cell is
            // visited here.
            merge(total, evaluation.summary(*area));
            continue;
        }
        if (const auto* array = std::get_if<ArrayPtr>(&argument)) {
            for (const Scalar& element : (*array)->cells) summarize(total, element);
            evaluation.addWork((*array)->cells.size());
            continue;
        }
        // A blank argument takes part as 0: SUM(1,) adds nothing, but COUNT(1,) is 2 and
        // AVERAGE(4,) is 2.
        Scalar v = std::holds_alternative<Missing>(argument) ? Scalar::ofNumber(0)
                                                             : std::get<Scalar>(argument);
        if (v.kind == ValueKind::Empty) v = Scalar::ofNumber(0);
        switch (direct) {
            case Direct::CountAll:
                ++total.nonEmpty;
                break;
            case Direct::Count: {
                double x = 0;
                // toNumber gives back an error when it fails, so the negated call means the
                // conversion worked. Values that do not convert, and errors, are passed over in
                // silence.
                if (v.kind != ValueKind::Error && !toNumber(v, x)) addNumber(total, x);
                break;
            }
            case Direct::Convert: {
                double x = 0;
                // A direct argument that cannot be converted ends the walk at once, whereas an
                // error inside an area is only noted in `total` and the walk goes on.
                if (const auto failure = toNumber(v, x)) return failure;
                addNumber(total, x);
                break;
            }
            case Direct::Logical: {
                // Text given directly is refused before toBoolean is asked, while text inside an
                // area is just ignored by summarize.
                if (v.kind == ValueKind::Text) return Error::Value;
                bool truth = false;
                if (const auto failure = toBoolean(v, truth)) return failure;
                ++total.logicals;
                if (!truth) ++total.falses;
                break;
            }
        }
    }
    return std::nullopt;
}

// The arguments summed up as `direct` says, then `result` of the summary; the first error of an
// argument instead.
template <class Result>
Operand summarized(Evaluation& evaluation, std::span<Operand> arguments, Direct direct,
                   Result result) {
    Summary total;
    // Errors arrive in two ways: returned, from a direct argument, or noted in the summary, from
    // an area or array. Both must be checked before `result` may read the summary.
    if (const auto failure = aggregate(evaluation, arguments, direct, total))
        return error(*failure);
    if (total.error) return error(*total.error);
    return result(total);
}

template <class Result>
Operand numeric(Evaluation& evaluation, std::span<Operand> arguments, Result result) {
    return summarized(evaluation, arguments, Direct::Convert, result);
}

// The compensation is added back here, once, at the end; adding it earlier would lose the small
// digits again.
Operand sumOf(Evaluation& e, std::span<Operand> a) {
    return numeric(e, a, [](const Summary& s) { return number(s.sum + s.compensation); });
}
// Without any number the result is 0, not the value the running product starts from.
Operand productOf(Evaluation& e, std::span<Operand> a) {
    return numeric(e, a, [](const Summary& s) { return number(s.numbers ? s.product : 0); });
}
Operand minimumOf(Evaluation& e, std::span<Operand> a) {
    return numeric(e, a, [](const Summary& s) { return number(s.numbers ? s.minimum : 0); });
}
Operand maximumOf(Evaluation& e, std::span<Operand> a) {
    return numeric(e, a, [](const Summary& s) { return number(s.numbers ? s.maximum : 0); });
}
// Divides by the count of numbers, not of cells: an area with 2, "x" and 4 gives 3. An area
// without numbers would divide by zero, hence the test.
Operand averageOf(Evaluation& e, std::span<Operand> a) {
    return numeric(e, a, [](const Summary& s) {
        if (s.numbers == 0) return error(Error::Div0);
        return number((s.sum + s.compensation) / static_cast<double>(s.numbers));
    });
}
// Skips `summarized` on purpose of its result: errors noted in the summary are not looked at, so a
// failed cell in an area does not spoil the count. Direct::Count returns no error either.
Operand countOf(Evaluation& e, std::span<Operand> a) {
    Summary total;
    aggregate(e, a, Direct::Count, total);
    return number(static_cast<double>(total.numbers));
}
// Uses nonEmpty, which takes in text, truth values and errors, and like COUNT leaves a noted error
// unread.
Operand countAllOf(Evaluation& e, std::span<Operand> a) {
    Summary total;
    aggregate(e, a, Direct::CountAll, total);
    return number(static_cast<double>(total.nonEmpty));
}

template <class Decide>
Operand logical(Evaluation& evaluation, std::span<Operand> arguments, Decide decide) {
    return summarized(evaluation, arguments, Direct::Logical, [&](const Summary& s) -> Operand {
        // Arguments without a single truth value or number, such as an area of text only, have no
        // answer and give #VALUE!.
        if (s.logicals == 0) return error(Error::Value);
        return Scalar::ofBoolean(decide(s));
    });
}
Operand allOf(Evaluation& e, std::span<Operand> a) {
    return logical(e, a, [](const Summary& s) { return s.falses == 0; });
}
// Fewer falses than truth values means at least one is true: 3 logicals with 2 falses give TRUE.
Operand anyOf(Evaluation& e, std::span<Operand> a) {
    return logical(e, a, [](const Summary& s) { return s.falses < s.logicals; });
}
Operand notOf(Evaluation& e, std::span<Operand> a) {
    bool truth = false;
    if (const auto failure = toBoolean(value(e, a, 0), truth)) return error(*failure);
    return Scalar::ofBoolean(!truth);
}

// Arguments read as numbers, or the first error among them.
template <std::size_t N>
std::optional<Error> numbers(Evaluation& e, std::span<Operand> a, std::array<double, N>& out,
                             std::array<double, N> defaults = {}) {
    // Reads from left to right, so the leftmost error is the one reported. A left-out argument
    // keeps its default, which is 0 unless the caller passes others.
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = defaults[i];
        if (!given(a, i)) continue;
        if (const auto failure = toNumber(value(e, a, i), out[i])) return failure;
    }
    return std::nullopt;
}

// Drops the fraction, so 2.9 digits means 2 and -1.5 means -1. The clamp keeps the cast to int in
// range and changes no result, since the decimal places of a double's range end well inside 400 on
// both sides.
int digitsOf(double x) {
    const double clamped = std::clamp(std::trunc(x), -400.0, 400.0);
    return static_cast<int>(clamped);
}

// One body for the rounding functions, with the direction fixed at compile time. A left-out digit
// count reads as 0, and negative digits round left of the decimal point.
template <Rounding mode>
Operand roundTo(Evaluation& e, std::span<Operand> a) {
    std::array<double, 2> x{};
    if (const auto failure = numbers(e, a, x)) return error(*failure);
    return number(roundDecimal(x[0], digitsOf(x[1]), mode));
}
// Computes the same as ROUNDDOWN; the difference is in kFunctions, where TRUNC may leave out the
// digits.
Operand truncate(Evaluation& e, std::span<Operand> a) {
    return roundTo<Rounding::TowardZero>(e, a);
}
// floor goes down, not toward zero: -2.5 gives -3 where TRUNC gives -2. The value is first rounded
// to its significant digits, because noise just below a whole number would otherwise cost a full
// step.
Operand integerPart(Evaluation& e, std::span<Operand> a) {
    std::array<double, 1> x{};
    if (const auto failure = numbers(e, a, x)) return error(*failure);
    return number(std::floor(roundToSignificant(x[0])));
}
Operand absolute(Evaluation& e, std::span<Operand> a) {
    std::array<double, 1> x{};
    if (const auto failure = numbers(e, a, x)) return error(*failure);
    return number(std::fabs(x[0]));
}
// Takes away the divisor times the quotient rounded down. MOD(-7, 3) has the quotient -2.33,
// rounded to -3, and -7 + 9 leaves 2.
Operand modulo(Evaluation& e, std::span<Operand> a) {
    std::array<double, 2> x{};
    if (const auto failure = numbers(e, a, x)) return error(*failure);
    if (x[1] == 0) return error(Error::Div0);
    const double result = x[0] - x[1] * roundQuotient(x[0] / x[1], Rounding::Down);
    // The remainder takes the divisor's sign; noise across zero is none.
    if (result != 0 && (result < 0) != (x[1] < 0)) return number(0);
    return number(result);
}
Operand roundToMultiple(Evaluation& e, std::span<Operand> a) {
    std::array<double, 2> x{};
    if (const auto failure = numbers(e, a, x)) return error(*failure);
    if (x[1] == 0 || x[0] == 0) return number(0);
    // Number and multiple must have the same sign. The quotient below is then positive, so a half
    // goes up: MROUND(-7, -2) has 3.5, becomes 4 and gives -8.
    if ((x[0] < 0) != (x[1] < 0)) return error(Error::Num);
    return number(roundQuotient(x[0] / x[1], Rounding::HalfAwayFromZero) * x[1]);
}
// The multiple is 1 when left out. The quotient is what gets rounded up, so the direction depends
// on the multiple's sign: CEILING(-7, 2) rounds -3.5 to -3 and gives -6, while CEILING(-7, -2)
// rounds 3.5 to 4 and gives -8.
Operand ceilingOf(Evaluation& e, std::span<Operand> a) {
    std::array<double, 2> x{};
    if (const auto failure = numbers(e, a, x, {0, 1})) return error(*failure);
    if (x[1] == 0 || x[0] == 0) return number(0);
    if (x[0] > 0 && x[1] < 0) return error(Error::Value);
    return number(roundQuotient(x[0] / x[1], Rounding::Up) * x[1]);
}
// The counterpart of ceilingOf with the quotient rounded down: FLOOR(-7, 2) rounds -3.5 to -4 and
// gives -8, and FLOOR(-7, -2) rounds 3.5 to 3 and gives -6.
Operand floorOf(Evaluation& e, std::span<Operand> a) {
    std::array<double, 2> x{};
    if (const auto failure = numbers(e, a, x, {0, 1})) return error(*failure);
    if (x[0] == 0) return number(0);
    if (x[1] == 0 || (x[0] > 0 && x[1] < 0)) return error(Error::Value);
    return number(roundQuotient(x[0] / x[1], Rounding::Down) * x[1]);
}

// Hands the chosen operand back as it is, without reading it, so an area stays an area for the
// function around it.
Operand choose(Evaluation& e, std::span<Operand> a) {
    bool truth = false;
    if (const auto failure = toBoolean(value(e, a, 0), truth)) return error(*failure);
    const std::size_t branch = truth ? 1 : 2;
    // An absent branch and a blank one differ: IF(FALSE,5) gives FALSE, but IF(FALSE,5,) gives 0.
    if (branch >= a.size()) return Scalar::ofBoolean(false);
    if (std::holds_alternative<Missing>(a[branch])) return number(0);
    return a[branch];
}
Operand unlessError(Evaluation& e, std::span<Operand> a) {
    const Scalar v = value(e, a, 0);
    if (!v.isError()) return v;
    // a[1] is read without a size check, which relies on the minimum of two arguments in
    // kFunctions being enforced before the call.
    if (std::holds_alternative<Missing>(a[1])) return number(0);
    return a[1];
}

// Text arguments: the first error, or each argument's text.
std::optional<Error> textOf(Evaluation& e, std::span<Operand> a, std::size_t i, std::string& out) {
    if (!given(a, i)) {
        // Callers reuse the string, as concatenation does with `part`, so old text must be cleared
        // or it would appear twice.
        out.clear();
        return std::nullopt;
    }
    return toText(value(e, a, i), out);
}
std::optional<Error> countArgument(Evaluation& e, std::span<Operand> a, std::size_t i,
                                   double fallback, std::size_t& out) {
    double x = fallback;
    if (given(a, i))
        if (const auto failure = toInteger(value(e, a, i), x)) return failure;
    if (x < 0) return Error::Value;
    // The cap keeps the cast from double in range; it lies far above any text length allowed here.
    out = static_cast<std::size_t>(std::min(x, 1e9));
    return std::nullopt;
}
Operand textResult(Evaluation& e, std::string text) {
    if (characterCount(text) > kMaxTextCharacters) return error(Error::Value);
    // The result is built on the view that `keep` returns, because the local string ends with this
    // call.
    return Scalar::ofText(e.keep(std::move(text)));
}

Operand length(Evaluation& e, std::span<Operand> a) {
    std::string text;
    if (const auto failure = textOf(e, a, 0, text)) return error(*failure);
    return number(static_cast<double>(characterCount(text)));
}
Operand leftPart(Evaluation& e, std::span<Operand> a) {
    std::string text;
    std::size_t count = 0;
    if (const auto failure = textOf(e, a, 0, text)) return error(*failure);
    if (const auto failure = countArgument(e, a, 1, 1, count)) return error(*failure);
    // characterOffset turns a count of characters into a byte offset, so a character of several
    // bytes is not cut in half.
    return textResult(e, text.substr(0, characterOffset(text, count)));
}
Operand rightPart(Evaluation& e, std::span<Operand> a) {
    std::string text;
    std::size_t count = 0;
    if (const auto failure = textOf(e, a, 0, text)) return error(*failure);
    if (const auto failure = countArgument(e, a, 1, 1, count)) return error(*failure);
    const std::size_t characters = characterCount(text);
    // Must come before the subtraction below: both counts are unsigned, and asking for more
    // characters than there are would wrap to a huge number.
    if (count >= characters) return textResult(e, text);
    return textResult(e, text.substr(characterOffset(text, characters - count)));
}
Operand middlePart(Evaluation& e, std::span<Operand> a) {
    std::string text;
    std::size_t start = 0, count = 0;
    if (const auto failure = textOf(e, a, 0, text)) return error(*failure);
    if (const auto failure = countArgument(e, a, 1, 0, start)) return error(*failure);
    if (const auto failure = countArgument(e, a, 2, 0, count)) return error(*failure);
    // Positions start at 1. A blank start falls back to 0 and is refused here, which also keeps
    // `start - 1` from wrapping.
    if (start < 1) return error(Error::Value);
    // MID("abcdef", 3, 2) takes the bytes between the offsets of characters 2 and 4, which is
    // "cd".
    const std::size_t from = characterOffset(text, start - 1);
    const std::size_t to = characterOffset(text, start - 1 + std::min<std::size_t>(count, 1 << 30));
    return textResult(e, text.substr(from, to - from));
}
Operand trimmed(Evaluation& e, std::span<Operand> a) {
    std::string text, out;
    if (const auto failure = textOf(e, a, 0, text)) return error(*failure);
    for (char c : text) {
        // A space is kept only after a character that is not a space, so inner runs shrink to one
        // and leading ones vanish. At most one can remain at the end, and it is removed after the
        // loop. Other white space is left alone.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return textResult(e, std::move(out));
}
// The length limit is checked once, on the joined text, and the leftmost argument with an error
// decides the result.
Operand concatenation(Evaluation& e, std::span<Operand> a) {
    std::string out, part;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (const auto failure = textOf(e, a, i, part)) return error(*failure);
        out += part;
    }
    return textResult(e, std::move(out));
}
Operand numberValue(Evaluation& e, std::span<Operand> a) {
    const Scalar v = value(e, a, 0);
    switch (v.kind) {
        case ValueKind::Error:
            return v;
        case ValueKind::Empty:
            return number(0);
        case ValueKind::Number:
            return v;
        case ValueKind::Boolean:
            return error(Error::Value);
        case ValueKind::Text:
            break;
    }
    // The text is tried as it stands first; only if that fails is one dollar sign taken out and
    // the rest tried again, so "-$1,000.50" is read as "-1,000.50".
    if (const auto x = textNumber(v.text)) return number(*x);
    // VALUE reads an amount too ("$12", "-$1,000.50").
    std::string text(v.text);
    if (const auto sign = text.find('$'); sign != std::string::npos) {
        text.erase(sign, 1);
        if (const auto x = textNumber(text)) return number(*x);
    }
    return error(Error::Value);
}

Operand notAvailable(Evaluation&, std::span<Operand>) {
    return error(Error::NA);
}
Operand truth(Evaluation&, std::span<Operand>) {
    return Scalar::ofBoolean(true);
}
Operand falsehood(Evaluation&, std::span<Operand>) {
    return Scalar::ofBoolean(false);
}
Operand squareRoot(Evaluation& e, std::span<Operand> a) {
    std::array<double, 1> x{};
    if (const auto failure = numbers(e, a, x)) return error(*failure);
    if (x[0] < 0) return error(Error::Num);
    return number(std::sqrt(x[0]));
}

// Lookups. A table is an area (searched through its index) or an array (searched in place).
struct Table {
    // Either `area` is set or `array` points to something; rows() and columns() rely on it.
    std::optional<Area> area;
    ArrayPtr array;
    std::uint32_t rows() const { return area ? area->rows() : array->rows; }
    std::uint32_t columns() const { return area ? area->columns() : array->columns; }
};

// A single value becomes an array of one cell and a blank argument one empty cell, so the lookups
// need no special case: MATCH(5,5) finds position 1.
Table tableOf(const Operand& operand) {
    if (const auto* area = std::get_if<Area>(&operand)) return {*area, nullptr};
    if (const auto* array = std::get_if<ArrayPtr>(&operand)) return {std::nullopt, *array};
    auto single = std::make_shared<Array>();
    single->rows = single->columns = 1;
    single->cells.push_back(std::holds_alternative<Scalar>(operand) ? std::get<Scalar>(operand)
                                                                    : Scalar{});
    return {std::nullopt, std::move(single)};
}

// Row and column count from 0 within the table, and callers check them first. Area cells go
// through cellValue, so a formula cell not yet computed is noted as missing.
Scalar tableCell(Evaluation& e, const Table& table, std::uint32_t row, std::uint32_t column) {
    if (table.area)
        return e.cellValue(table.area->sheet, table.area->row1 + row, table.area->column1 + column);
    return table.array->at(row, column);
}

// The two inexact kinds expect a sorted line, ascending for LargestNotAbove and descending for
// SmallestNotBelow, because the search stops at the first value that does not fit.
enum class Match { Exact, LargestNotAbove, SmallestNotBelow };

// The offset along one line of a table (its first column, or first row) where `wanted` is found.
std::optional<std::uint32_t> findInLine(Evaluation& e, const Table& table, bool alongRows,
                                        std::uint32_t fixed, const Scalar& wanted, Match match) {
    const std::uint32_t length = alongRows ? table.rows() : table.columns();
    // A pattern cannot be found by key in an index, so a wildcard search walks the cells even when
    // the table is an area.
    const bool wildcard =
        match == Match::Exact && wanted.kind == ValueKind::Text && hasWildcards(wanted.text);
    if (table.area && !wildcard) {
        Area line = *table.area;
        // Narrows the area to the one column or row being searched; the index belongs to that
        // line, and its offsets count from the line's start.
        if (alongRows) {
            line.column1 = line.column2 = line.column1 + fixed;
        } else {
            line.row1 = line.row2 = line.row1 + fixed;
        }
        const auto index = e.lookupIndex(line);
        if (match == Match::Exact) {
            const auto found = index->first.find(lookupKey(wanted));
            if (found == index->first.end()) return std::nullopt;
            return found->second;
        }
        // Only entries of the same kind are compared, as sameKindForLookup ensures in the walk
        // below. Callers have already turned away errors and empty values, so what is left for the
        // last case is text.
        const auto& values = wanted.kind == ValueKind::Number    ? index->numbers
                             : wanted.kind == ValueKind::Boolean ? index->booleans
                                                                 : index->texts;
        const auto precedes = [&](const std::pair<Scalar, std::uint32_t>& entry) {
            const int order = compareScalars(entry.first, wanted);
            return match == Match::LargestNotAbove ? order <= 0 : order >= 0;
        };
        // Finds the end of the run of fitting entries by halving, then takes the last of them. For
        // 10, 20, 30 and a wanted 25 the run ends at 30, so the row of 20 is returned; among equal
        // values the last one wins.
        const auto end = std::partition_point(values.begin(), values.end(), precedes);
        if (end == values.begin()) return std::nullopt;
        return std::prev(end)->second;
    }
    std::optional<std::uint32_t> best;
    for (std::uint32_t i = 0; i < length; ++i) {
        const Scalar v = alongRows ? tableCell(e, table, i, fixed) : tableCell(e, table, fixed, i);
        // Values of another kind are skipped and do not end the search, so a text heading above a
        // column of numbers does no harm.
        if (!sameKindForLookup(v, wanted)) continue;
        if (match == Match::Exact) {
            const bool equal =
                wildcard ? wildcardMatch(wanted.text, v.text) : compareScalars(v, wanted) == 0;
            if (equal) return i;
            continue;
        }
        const int order = compareScalars(v, wanted);
        if (match == Match::LargestNotAbove ? order <= 0 : order >= 0)
            best = i;
        else
            break;
    }
    e.addWork(length);
    return best;
}

Operand lookup(Evaluation& e, std::span<Operand> a, bool vertical) {
    const Scalar wanted = value(e, a, 0);
    if (wanted.isError()) return wanted;
    // An empty wanted value finds nothing; findInLine relies on not being given one.
    if (wanted.kind == ValueKind::Empty) return error(Error::NA);
    const Table table = tableOf(a[1]);
    double position = 0;
    if (const auto failure = toInteger(value(e, a, 2), position)) return error(*failure);
    bool sorted = true;
    if (a.size() > 3) {
        // A fourth argument that is absent means a sorted search, but one left blank after its
        // comma means an exact one.
        if (std::holds_alternative<Missing>(a[3])) {
            sorted = false;
        } else if (const auto failure = toBoolean(value(e, a, 3), sorted)) {
            return error(*failure);
        }
    }
    // Both limits are tested while the position is still a double, so the cast and the cell access
    // below stay in range.
    if (position < 1) return error(Error::Value);
    if (position > (vertical ? table.columns() : table.rows())) return error(Error::Ref);
    const auto found =
        findInLine(e, table, vertical, 0, wanted, sorted ? Match::LargestNotAbove : Match::Exact);
    if (!found) return error(Error::NA);
    const auto offset = static_cast<std::uint32_t>(position) - 1;
    return vertical ? tableCell(e, table, *found, offset) : tableCell(e, table, offset, *found);
}
Operand verticalLookup(Evaluation& e, std::span<Operand> a) {
    return lookup(e, a, true);
}
Operand horizontalLookup(Evaluation& e, std::span<Operand> a) {
    return lookup(e, a, false);
}

Operand matchPosition(Evaluation& e, std::span<Operand> a) {
    const Scalar wanted = value(e, a, 0);
    if (wanted.isError()) return wanted;
    if (wanted.kind == ValueKind::Empty) return error(Error::NA);
    const Table table = tableOf(a[1]);
    double type = 1;
    if (given(a, 2))
        if (const auto failure = toNumber(value(e, a, 2), type)) return error(*failure);
    // Only a single row or column has positions to report.
    if (table.rows() != 1 && table.columns() != 1) return error(Error::NA);
    // Only the sign of the type counts, so 0.5 acts like 1.
    const Match match = type == 0  ? Match::Exact
                        : type > 0 ? Match::LargestNotAbove
                                   : Match::SmallestNotBelow;
    const auto found = findInLine(e, table, table.columns() == 1, 0, wanted, match);
    if (!found) return error(Error::NA);
    return number(*found + 1.0);
}

// A row or column of 0, or one left out, means all of them, so the result may be a cell, a line or
// the whole table.
Operand indexInto(Evaluation& e, std::span<Operand> a) {
    const Table table = tableOf(a[0]);
    double row = 0, column = 0;
    if (given(a, 1))
        if (const auto failure = toInteger(value(e, a, 1), row)) return error(*failure);
    if (given(a, 2))
        if (const auto failure = toInteger(value(e, a, 2), column)) return error(*failure);
    // One index into a single row is a column.
    if (!given(a, 2) && table.rows() == 1 && table.columns() > 1) std::swap(row, column);
    if (row < 0 || column < 0) return error(Error::Value);
    if (row > table.rows() || column > table.columns()) return error(Error::Ref);
    const auto r = static_cast<std::uint32_t>(row), c = static_cast<std::uint32_t>(column);
    // An area gives a smaller area and no cell is read here. INDEX(B2:D5, 2, 3) moves to row 2 + 2
    // - 1 and column 2 + 3 - 1, which is D3.
    if (table.area) {
        Area part = *table.area;
        if (r > 0) part.row1 = part.row2 = part.row1 + r - 1;
        if (c > 0) part.column1 = part.column2 = part.column1 + c - 1;
        return part;
    }
    if (r > 0 && c > 0) return table.array->at(r - 1, c - 1);
    if (r == 0 && c == 0) return table.array;
    auto slice = std::make_shared<Array>();
    slice->rows = r > 0 ? 1 : table.rows();
    slice->columns = c > 0 ? 1 : table.columns();
    // Filled row by row; the index that was given stays fixed while the other one runs.
    for (std::uint32_t i = 0; i < slice->rows; ++i)
        for (std::uint32_t j = 0; j < slice->columns; ++j)
            slice->cells.push_back(table.array->at(r > 0 ? r - 1 : i, c > 0 ? c - 1 : j));
    return ArrayPtr(std::move(slice));
}

constexpr std::uint16_t kAll = 0xFFFF;
constexpr std::uint16_t kNone = 0;

// Each row holds a name, the least and most arguments, two argument masks and the function. Bit i
// of a mask belongs to argument i: 0b1101 leaves out VLOOKUP's table and 0b110 that of INDEX,
// which must arrive whole. A function's id is its position here, so a new row shifts the ids after
// it.
constexpr FunctionInfo kFunctions[] = {
    {"ABS", 1, 1, kAll, kAll, absolute},
    {"AND", 1, 255, kNone, kNone, allOf},
    {"AVERAGE", 1, 255, kNone, kNone, averageOf},
    {"CEILING", 1, 2, kAll, kAll, ceilingOf},
    {"CONCATENATE", 1, 255, kAll, kAll, concatenation},
    {"COUNT", 1, 255, kNone, kNone, countOf},
    {"COUNTA", 1, 255, kNone, kNone, countAllOf},
    {"FALSE", 0, 0, kNone, kNone, falsehood},
    {"FLOOR", 1, 2, kAll, kAll, floorOf},
    {"HLOOKUP", 3, 4, 0b1101, 0b1101, horizontalLookup},
    {"IF", 1, 3, 0b001, kAll, choose},
    {"IFERROR", 2, 2, kAll, kAll, unlessError},
    {"INDEX", 2, 3, 0b110, 0b110, indexInto},
    {"INT", 1, 1, kAll, kAll, integerPart},
    {"LEFT", 1, 2, kAll, kAll, leftPart},
    {"LEN", 1, 1, kAll, kAll, length},
    {"MATCH", 2, 3, 0b101, 0b101, matchPosition},
    {"MAX", 1, 255, kNone, kNone, maximumOf},
    {"MID", 3, 3, kAll, kAll, middlePart},
    {"MIN", 1, 255, kNone, kNone, minimumOf},
    {"MOD", 2, 2, kAll, kAll, modulo},
    {"MROUND", 2, 2, kAll, kAll, roundToMultiple},
    {"NA", 0, 0, kNone, kNone, notAvailable},
    {"NOT", 1, 1, kAll, kAll, notOf},
    {"OR", 1, 255, kNone, kNone, anyOf},
    {"PRODUCT", 1, 255, kNone, kNone, productOf},
    {"RIGHT", 1, 2, kAll, kAll, rightPart},
    {"ROUND", 2, 2, kAll, kAll, roundTo<Rounding::HalfAwayFromZero>},
    {"ROUNDDOWN", 2, 2, kAll, kAll, roundTo<Rounding::TowardZero>},
    {"ROUNDUP", 2, 2, kAll, kAll, roundTo<Rounding::AwayFromZero>},
    {"SQRT", 1, 1, kAll, kAll, squareRoot},
    {"SUM", 1, 255, kNone, kNone, sumOf},
    {"TRIM", 1, 1, kAll, kAll, trimmed},
    {"TRUE", 0, 0, kNone, kNone, truth},
    {"TRUNC", 1, 2, kAll, kAll, truncate},
    {"VALUE", 1, 1, kAll, kAll, numberValue},
    {"VLOOKUP", 3, 4, 0b1101, 0b1101, verticalLookup},
};

// Asks for strictly rising names, so a name entered twice fails the build as well as one out of
// order.
constexpr bool sortedByName() {
    for (std::size_t i = 1; i < std::size(kFunctions); ++i)
        if (!(kFunctions[i - 1].name < kFunctions[i].name)) return false;
    return true;
}
static_assert(sortedByName(), "findFunction searches the table by name");

}  // namespace

// The comparison is exact, so the name must already be in upper case.
std::optional<std::uint32_t> findFunction(std::string_view upperName) {
    const auto* end = std::end(kFunctions);
    const auto* found = std::lower_bound(
        std::begin(kFunctions), end, upperName,
        [](const FunctionInfo& info, std::string_view name) { return info.name < name; });
    // lower_bound stops at the first name not below the wanted one, which may be a different name:
    // "SU" lands on SUM.
    if (found == end || found->name != upperName) return std::nullopt;
    return static_cast<std::uint32_t>(found - std::begin(kFunctions));
}

// The id is not checked and must be one that findFunction returned.
const FunctionInfo& functionInfo(std::uint32_t id) {
    return kFunctions[id];
}

// Names of functions whose result can change although the cells they name do not. None of them is
// in kFunctions, so findFunction does not know them, and this lets a caller tell them from other
// unknown names.
bool isVolatileFunction(std::string_view upperName) {
    for (std::string_view name :
         {"NOW", "TODAY", "RAND", "RANDBETWEEN", "RANDARRAY", "OFFSET", "INDIRECT", "CELL", "INFO"})
        if (upperName == name) return true;
    return false;
}

}  // namespace xlsx::formula::detail
