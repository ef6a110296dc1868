// Operators and the element-by-element application of scalar functions over arrays.
#include <algorithm>
#include <cmath>

#include "platform/xlsx/formula/Functions.h"
#include "platform/xlsx/formula/Numbers.h"

namespace xlsx::formula::detail {
namespace {

// Counted in code points, not bytes; a longer concatenation gives #VALUE!.
constexpr std::size_t kMaxTextCharacters = 32767;

// A dimension of size 1 is repeated along the result. With a 1x3 row beside a 2x2 array the result
// is 2x3: the row serves both result rows, while the 2x2 array gives #N/A in the third column.
Scalar elementAt(const Array& array, std::uint32_t row, std::uint32_t column) {
    const std::uint32_t r = array.rows == 1 ? 0 : row;
    const std::uint32_t c = array.columns == 1 ? 0 : column;
    if (r >= array.rows || c >= array.columns) return Scalar::ofError(Error::NA);
    return array.at(r, c);
}

// Calls `apply` once, or once per element where an argument that takes one value holds an
// array: the arrays are read side by side, a single row or column repeated, #N/A beyond the end
// of a shorter one.
template <class IsScalar, class Apply>
Operand lifted(Evaluation& evaluation, std::span<Operand> arguments, IsScalar isScalar,
               Apply apply) {
    std::uint32_t rows = 0, columns = 0;
    bool anyArray = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Arguments that do not take one value reach `apply` whole and have no say in the size of
        // the result.
        if (!isScalar(i)) continue;
        // Dereferencing comes before the array test, because an area may turn into an array there.
        // The result replaces the caller's argument in place.
        if (std::holds_alternative<Area>(arguments[i]))
            arguments[i] = evaluation.dereference(arguments[i]);
        if (const auto* array = std::get_if<ArrayPtr>(&arguments[i])) {
            anyArray = true;
            rows = std::max(rows, (*array)->rows);
            columns = std::max(columns, (*array)->columns);
        }
    }
    if (!anyArray) return apply(arguments);
    auto result = std::make_shared<Array>();
    result->rows = rows;
    result->columns = columns;
    // The work is charged before memory is reserved and elements are computed. The product is
    // taken in 64 bits, since rows times columns can exceed 32.
    evaluation.addWork(std::uint64_t{rows} * columns);
    result->cells.reserve(std::size_t{rows} * columns);
    // Starts as a copy of all arguments; the loop replaces only the array ones, so single values
    // and whole ranges are set once.
    std::vector<Operand> element(arguments.begin(), arguments.end());
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            for (std::size_t i = 0; i < arguments.size(); ++i)
                if (isScalar(i))
                    if (const auto* array = std::get_if<ArrayPtr>(&arguments[i]))
                        element[i] = elementAt(**array, r, c);
            // An array cell holds one Scalar, so whatever `apply` returns is reduced to one here.
            result->cells.push_back(evaluation.scalar(apply(std::span<Operand>(element))));
        }
    }
    return ArrayPtr(std::move(result));
}

// The difference must be below 2^-48 of both values. 0.1 + 0.2 and 0.3 differ by about 5.6e-17
// against a limit near 1.1e-15, so they are equal. Against 0 the limit is 0, so only an exact 0
// equals it.
bool approximatelyEqual(double a, double b) {
    if (a == b) return true;
    const double difference = std::fabs(a - b);
    constexpr double kTolerance = 1.0 / (16777216.0 * 16777216.0);  // 2^-48
    return difference < std::fabs(a) * kTolerance && difference < std::fabs(b) * kTolerance;
}

// MinGW-w64's pow is not correctly rounded ((-2.675)^-7 comes out an ulp or more off, visible
// in the 15th digit); its powl in extended precision, rounded once to double, is.
double power(double base, double exponent) {
#ifdef __MINGW32__
    return static_cast<double>(
        std::pow(static_cast<long double>(base), static_cast<long double>(exponent)));
#else
    return std::pow(base, exponent);
#endif
}

Scalar arithmetic(Op op, double a, double b) {
    switch (op) {
        case Op::Add:
            return numberResult(a + b);
        case Op::Subtract:
            return numberResult(a - b);
        case Op::Multiply:
            return numberResult(a * b);
        case Op::Divide:
            if (b == 0) return Scalar::ofError(Error::Div0);
            return numberResult(a / b);
        case Op::Power:
            // std::pow would give 1 for 0^0 and infinity for 0 to a negative power; both are
            // caught here as #NUM! and #DIV/0!.
            if (a == 0 && b == 0) return Scalar::ofError(Error::Num);
            if (a == 0 && b < 0) return Scalar::ofError(Error::Div0);
            return numberResult(power(a, b));
        default:
            return Scalar::ofError(Error::Value);
    }
}

// Closeness is tested before ordering and serves all six operators alike: for 0.1 + 0.2 against
// 0.3, = and >= hold while > and <> do not.
Scalar comparison(Op op, const Scalar& a, const Scalar& b) {
    int order = 0;
    if ((a.kind == ValueKind::Number || a.kind == ValueKind::Empty) &&
        (b.kind == ValueKind::Number || b.kind == ValueKind::Empty) &&
        approximatelyEqual(a.number, b.number))
        order = 0;
    else
        order = compareScalars(a, b);
    switch (op) {
        case Op::Equal:
            return Scalar::ofBoolean(order == 0);
        case Op::NotEqual:
            return Scalar::ofBoolean(order != 0);
        case Op::Less:
            return Scalar::ofBoolean(order < 0);
        case Op::LessEqual:
            return Scalar::ofBoolean(order <= 0);
        case Op::Greater:
            return Scalar::ofBoolean(order > 0);
        // binaryScalar passes only the six comparison operators, so GreaterEqual is what remains.
        default:
            return Scalar::ofBoolean(order >= 0);
    }
}

Scalar binaryScalar(Evaluation& evaluation, Op op, const Scalar& a, const Scalar& b) {
    // Errors pass through before the operator is looked at, so comparison and concatenation yield
    // them too. The left one wins: #N/A & #DIV/0! is #N/A.
    if (a.isError()) return a;
    if (b.isError()) return b;
    switch (op) {
        case Op::Concatenate: {
            std::string left, right;
            toText(a, left);
            toText(b, right);
            if (characterCount(left) + characterCount(right) > kMaxTextCharacters)
                return Scalar::ofError(Error::Value);
            // The joined string is a temporary, so its text goes through evaluation.keep before
            // the result takes it.
            return Scalar::ofText(evaluation.keep(left + right));
        }
        case Op::Equal:
        case Op::NotEqual:
        case Op::Less:
        case Op::LessEqual:
        case Op::Greater:
        case Op::GreaterEqual:
            return comparison(op, a, b);
        default:
            break;
    }
    double x = 0, y = 0;
    // The left operand is converted first, so its error is the one reported when neither is a
    // number.
    if (const auto error = toNumber(a, x)) return Scalar::ofError(*error);
    if (const auto error = toNumber(b, y)) return Scalar::ofError(*error);
    return arithmetic(op, x, y);
}

Scalar unaryScalar(Op op, const Scalar& a) {
    if (a.isError()) return a;
    // Plus hands back its operand without conversion, so text stays text.
    if (op == Op::Plus) return a;
    double x = 0;
    if (const auto error = toNumber(a, x)) return Scalar::ofError(*error);
    // Any operator other than Negate is treated as percent here: 50 becomes 0.5.
    return numberResult(op == Op::Negate ? -x : x / 100);
}

}  // namespace

// The number of operands, one or two, decides between the unary and binary form. Every operand
// takes one value, so arrays on either side are computed element by element.
Operand applyOperator(Evaluation& evaluation, Op op, std::span<Operand> operands) {
    const auto everyOne = [](std::size_t) { return true; };
    if (operands.size() == 1)
        return lifted(evaluation, operands, everyOne, [&](std::span<Operand> values) {
            return Operand(unaryScalar(op, evaluation.scalar(values[0])));
        });
    return lifted(evaluation, operands, everyOne, [&](std::span<Operand> values) {
        return Operand(binaryScalar(evaluation, op, evaluation.scalar(values[0]),
                                    evaluation.scalar(values[1])));
    });
}

Operand callFunction(Evaluation& evaluation, const FunctionInfo& info,
                     std::span<Operand> arguments) {
    const std::uint16_t mask = evaluation.arrayMode() ? info.scalarInArrays : info.scalarArguments;
    const auto isScalar = [mask](std::size_t i) {
        // Mask 0b101 spreads arrays in arguments 0 and 2 and passes argument 1 whole. Capping the
        // shift at 15 lets argument 20 read bit 15, where a plain shift would find no bit.
        return (mask >> std::min<std::size_t>(i, 15) & 1) != 0;
    };
    return lifted(evaluation, arguments, isScalar,
                  [&](std::span<Operand> values) { return info.body(evaluation, values); });
}

}  // namespace xlsx::formula::detail
