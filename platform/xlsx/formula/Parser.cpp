// The formula parser: text as the file writes it (A1 references, no leading '=') into postfix
// code, by recursive descent whose depth is bounded by the formula's nesting.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/xlsx/formula/Functions.h"
#include "platform/xlsx/formula/Program.h"

namespace xlsx::formula::detail {
namespace {

// Reads formula text in one left-to-right pass and writes postfix tokens: expression(), binary(),
// unary() and primary() share the position pos_, and an operator is emitted after its operands.
// Literals, references and array constants go into the program's own lists, and tokens carry
// indices into them. Text that cannot be read or handled throws ParseFailure, which parseFormula()
// turns into a program with a problem, while unknown names and sheets become error values. Each
// reference also records its place in the text, so that movedFormulaText() can rewrite the formula
// for another cell.
struct ParseFailure {
    Problem problem;
};

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// A '$' belongs to a word so that $A$1 is read whole, and bytes from 0x80 up let UTF-8 names
// through. Neither '!' nor ':' does, so a word ends before them.
bool isWordCharacter(char c) {
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
}
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return out;
}

// A row or column left at 0 was not written: columnWord() fills in just the column and rowWord()
// just the row, and the callers set the missing side to the sheet's edges.
struct Corner {
    std::uint32_t row = 0, column = 0;
    bool absoluteRow = false, absoluteColumn = false;
};

// "$AB" or "AB" -> a column; false if it is none.
bool readColumn(std::string_view& text, Corner& corner) {
    // Works on a copy, so the caller's text moves forward only when a column was found; the $ flag
    // in corner is set even on failure.
    std::string_view rest = text;
    corner.absoluteColumn = !rest.empty() && rest.front() == '$';
    if (corner.absoluteColumn) rest.remove_prefix(1);
    std::uint32_t column = 0;
    std::size_t letters = 0;
    // The fourth letter is read just to be refused below, which tells ABCD from a column and keeps
    // long words from overflowing the sum.
    while (letters < rest.size() && isLetter(rest[letters]) && letters < 4) {
        // Base 26 with A as 1, either case: "AB" gives 1, then 1 * 26 + 2 = 28. XFD gives 16384,
        // the last column, so XFE is no column and can be a name.
        column = column * 26 + static_cast<std::uint32_t>((rest[letters] | 0x20) - 'a' + 1);
        ++letters;
    }
    if (letters == 0 || letters > 3 || column > kMaxColumn) return false;
    corner.column = column;
    text = rest.substr(letters);
    return true;
}

bool readRow(std::string_view& text, Corner& corner) {
    std::string_view rest = text;
    corner.absoluteRow = !rest.empty() && rest.front() == '$';
    if (corner.absoluteRow) rest.remove_prefix(1);
    std::size_t digits = 0;
    std::uint64_t row = 0;
    // Eight digits keep the value below 100 million. Digits beyond them stay in the text, and
    // cellWord() and rowWord() refuse a word with anything left over.
    while (digits < rest.size() && isDigit(rest[digits]) && digits < 8)
        row = row * 10 + static_cast<std::uint64_t>(rest[digits++] - '0');
    if (digits == 0 || row == 0 || row > kMaxRow) return false;
    corner.row = static_cast<std::uint32_t>(row);
    text = rest.substr(digits);
    return true;
}

std::optional<Corner> cellWord(std::string_view word) {
    Corner corner;
    if (!readColumn(word, corner) || !readRow(word, corner) || !word.empty()) return std::nullopt;
    return corner;
}
std::optional<Corner> columnWord(std::string_view word) {
    Corner corner;
    if (!readColumn(word, corner) || !word.empty()) return std::nullopt;
    return corner;
}
std::optional<Corner> rowWord(std::string_view word) {
    Corner corner;
    if (!readRow(word, corner) || !word.empty()) return std::nullopt;
    return corner;
}

// Holds the state of one parse. The methods expect pos_ at the start of what they read and leave
// it just behind; those that try a form and give up, such as rowRange(), put it back themselves.
class Parser {
  public:
    Parser(std::string_view text, std::uint32_t sheet, const ParseContext& context,
           const Limits& limits, Program& program)
        : text_(text), sheet_(sheet), context_(context), limits_(limits), program_(program) {}

    void parse() {
        if (text_.size() > limits_.maxFormulaLength)
            fail(Reason::DepthExceeded, "a formula longer than the limit");
        expression();
        skipSpaces();
        // The expression ends where no operator follows, so anything left is an error: "1 2" stops
        // after the 1 and reports '2' at 3, counting from 1.
        if (!atEnd()) unexpected();
    }

  private:
    [[noreturn]] void fail(Reason reason, std::string detail) {
        throw ParseFailure{{reason, std::move(detail)}};
    }
    [[noreturn]] void unexpected() {
        if (atEnd()) fail(Reason::Unparsable, "the formula ends early");
        fail(Reason::Unparsable,
             "'" + std::string(text_.substr(pos_, 12)) + "' at " + std::to_string(pos_ + 1));
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void skipSpaces() {
        while (!atEnd() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t'))
            ++pos_;
    }
    void expect(char c) {
        skipSpaces();
        if (peek() != c) unexpected();
        ++pos_;
    }
    // The arguments come as index, then count, while Token is laid out as count, then index.
    void emit(Op op, std::uint32_t index = 0, std::uint16_t count = 0) {
        program_.code.push_back({op, count, index});
    }
    // Paired with leave() by hand. A throw in between skips leave(), which does no harm because
    // the parser is then given up.
    void enter() {
        if (++depth_ > limits_.maxNesting) fail(Reason::DepthExceeded, "formula nesting");
    }
    void leave() { --depth_; }

    struct BinaryOperator {
        Op op;
        int precedence;
        std::size_t length;
    };
    std::optional<BinaryOperator> binaryOperator() const {
        switch (peek()) {
            case '=':
                return BinaryOperator{Op::Equal, 1, 1};
            case '<':
                if (peek(1) == '=') return BinaryOperator{Op::LessEqual, 1, 2};
                if (peek(1) == '>') return BinaryOperator{Op::NotEqual, 1, 2};
                return BinaryOperator{Op::Less, 1, 1};
            case '>':
                if (peek(1) == '=') return BinaryOperator{Op::GreaterEqual, 1, 2};
                return BinaryOperator{Op::Greater, 1, 1};
            case '&':
                return BinaryOperator{Op::Concatenate, 2, 1};
            case '+':
                return BinaryOperator{Op::Add, 3, 1};
            case '-':
                return BinaryOperator{Op::Subtract, 3, 1};
            case '*':
                return BinaryOperator{Op::Multiply, 4, 1};
            case '/':
                return BinaryOperator{Op::Divide, 4, 1};
            case '^':
                return BinaryOperator{Op::Power, 5, 1};
            case ':':
                // Plain A1:B2 becomes a single reference in referenceWord(). This operator serves
                // what that leaves over, such as A1:INDEX(B:B,2), or a colon with spaces around
                // it.
                return BinaryOperator{Op::Range, 6, 1};
            default:
                return std::nullopt;
        }
    }

    void expression() { binary(1); }

    // Left-associative operators at or above `precedence`; a chain is a loop, not a recursion.
    void binary(int precedence) {
        unary();
        for (;;) {
            skipSpaces();
            const auto op = binaryOperator();
            if (!op || op->precedence < precedence) return;
            pos_ += op->length;
            enter();
            // One level higher makes the right side stop at an operator of equal rank, so 2^3^2 is
            // (2^3)^2 = 64. In 1+2*3 the right side of + still takes the stronger *, giving the
            // code 1 2 3 * +.
            binary(op->precedence + 1);
            leave();
            emit(op->op);
        }
    }

    // Signs bind tighter than ^ in a spreadsheet: -2^2 is 4.
    void unary() {
        skipSpaces();
        if (peek() == '-' || peek() == '+') {
            const Op op = peek() == '-' ? Op::Negate : Op::Plus;
            ++pos_;
            enter();
            // The operand takes its % signs before the sign is emitted, so -5% becomes 5, Percent,
            // Negate. Each sign in a row costs one level of nesting.
            unary();
            leave();
            emit(op);
            return;
        }
        primary();
        for (;;) {
            skipSpaces();
            if (peek() != '%') return;
            ++pos_;
            emit(Op::Percent);
        }
    }

    void primary() {
        skipSpaces();
        const char c = peek();
        if (c == '(') {
            ++pos_;
            enter();
            expression();
            skipSpaces();
            if (peek() == ',') fail(Reason::Unsupported, "a union of references");
            expect(')');
            leave();
        } else if (c == '"') {
            emit(Op::Text, addText(quoted('"')));
        } else if (c == '#') {
            emit(Op::ErrorValue, static_cast<std::uint32_t>(errorLiteral()));
        } else if (c == '{') {
            arrayConstant();
        } else if (c == '[') {
            fail(Reason::ExternalReference, std::string(text_.substr(pos_, 40)));
        } else if (c == '\'') {
            const std::size_t start = pos_;
            const std::string sheet = quoted('\'');
            // Tested before the '!' so that a quoted name with a bracket is reported as another
            // workbook, whatever follows it.
            if (sheet.find('[') != std::string::npos)
                fail(Reason::ExternalReference, std::string(text_.substr(start, pos_ - start)));
            if (peek() != '!') unexpected();
            ++pos_;
            if (sheet.find(':') != std::string::npos)
                fail(Reason::Unsupported, "a reference through several sheets");
            sheetReference(sheet);
        } else if (isDigit(c) || c == '.' || (c == '$' && isDigit(peek(1)))) {
            // "1:3" starts like a number, so the row range is tried first; it restores pos_ when
            // it fails. A lone "$5" then reaches number(), which finds no digits at the '$' and
            // reports it.
            if (!rowRange(std::nullopt)) number();
        } else if (isWordCharacter(c)) {
            word();
        } else {
            unexpected();
        }
    }

    // Starts on the opening quote and ends behind the closing one. A doubled quote stands for one:
    // "a""b" gives a"b.
    std::string quoted(char quote) {
        std::string out;
        ++pos_;
        for (;;) {
            if (atEnd()) fail(Reason::Unparsable, "an unclosed quote");
            const char c = text_[pos_++];
            if (c == quote) {
                if (peek() != quote) return out;
                ++pos_;
            }
            out += c;
        }
    }

    std::uint32_t addText(std::string text) {
        program_.texts.push_back(std::move(text));
        return static_cast<std::uint32_t>(program_.texts.size() - 1);
    }

    Error errorLiteral() {
        static constexpr Error kErrors[] = {Error::Null, Error::Div0, Error::Value, Error::Ref,
                                            Error::Name, Error::Num,  Error::NA};
        for (Error error : kErrors) {
            const std::string_view code = errorCode(error);
            if (text_.size() - pos_ >= code.size() &&
                upper(text_.substr(pos_, code.size())) == code) {
                pos_ += code.size();
                return error;
            }
        }
        if (upper(text_.substr(pos_, 15)) == "#GETTING_DATA") {
            pos_ += 13;
            return Error::NA;
        }
        unexpected();
    }

    void number() {
        const std::size_t start = pos_;
        while (isDigit(peek())) ++pos_;
        if (peek() == '.') {
            ++pos_;
            while (isDigit(peek())) ++pos_;
        }
        // The exponent is taken only with a digit behind it; otherwise the 'e' is left for the
        // caller, which then sees unexpected text.
        if ((peek() == 'e' || peek() == 'E') &&
            (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            pos_ += 2;
            while (isDigit(peek())) ++pos_;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
        // A lone "." has no digits and 1e999 is beyond a double, so both are refused. pos_ goes
        // back first, to make the message show the number's start.
        if (error != std::errc() || end != text_.data() + pos_ || !std::isfinite(value)) {
            pos_ = start;
            unexpected();
        }
        program_.numbers.push_back(value);
        emit(Op::Number, static_cast<std::uint32_t>(program_.numbers.size() - 1));
    }

    std::string_view readWord() {
        const std::size_t start = pos_;
        while (!atEnd() && isWordCharacter(peek())) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // "1:3", "$2:$2"; leaves the position alone and returns false for anything else.
    bool rowRange(std::optional<std::uint32_t> sheet) {
        const std::size_t start = pos_;
        auto digitsWord = [&] {
            const std::size_t from = pos_;
            if (peek() == '$') ++pos_;
            while (isDigit(peek())) ++pos_;
            return text_.substr(from, pos_ - from);
        };
        const auto first = rowWord(digitsWord());
        if (first && peek() == ':') {
            ++pos_;
            // A word character right behind the second row, as in 1:3A, means that this is no row
            // range.
            if (const auto second = rowWord(digitsWord()); second && !isWordCharacter(peek())) {
                Corner a = *first, b = *second;
                // The columns span the whole sheet and are marked absolute, so moving the formula
                // sideways leaves the range as it is.
                a.column = 1;
                a.absoluteColumn = true;
                b.column = kMaxColumn;
                b.absoluteColumn = true;
                reference(sheet, a, b, start, ReferenceForm::Rows);
                return true;
            }
        }
        pos_ = start;
        return false;
    }

    void reference(std::optional<std::uint32_t> sheet, const Corner& a, const Corner& b,
                   std::size_t begin, ReferenceForm form) {
        WrittenReference written;
        written.form = form;
        // The span runs up to pos_, so this must be called when the reference's last character has
        // just been read. A sheet name lies before begin and stays outside the span.
        written.textBegin = static_cast<std::uint32_t>(begin);
        written.textEnd = static_cast<std::uint32_t>(pos_);
        written.ownSheet = !sheet;
        written.sheet = sheet.value_or(sheet_);
        written.row1 = a.row;
        written.column1 = a.column;
        written.row2 = b.row;
        written.column2 = b.column;
        written.absoluteRow1 = a.absoluteRow;
        written.absoluteColumn1 = a.absoluteColumn;
        written.absoluteRow2 = b.absoluteRow;
        written.absoluteColumn2 = b.absoluteColumn;
        program_.references.push_back(written);
        emit(Op::Reference, static_cast<std::uint32_t>(program_.references.size() - 1));
    }

    // A cell, area, whole columns or a name after the word `word` was read.
    bool referenceWord(std::string_view word, std::optional<std::uint32_t> sheet) {
        // Counted back from pos_, so nothing may be read or skipped between readWord() and this
        // call.
        const std::size_t begin = pos_ - word.size();
        if (const auto cell = cellWord(word)) {
            Corner second = *cell;
            ReferenceForm form = ReferenceForm::Cell;
            if (peek() == ':') {
                // If no cell follows the colon, pos_ returns to it: the first cell is emitted
                // alone and binary() then reads the ':' as the range operator.
                const std::size_t colon = pos_++;
                if (const auto end = cellWord(readWord())) {
                    second = *end;
                    form = ReferenceForm::Area;
                } else {
                    pos_ = colon;
                }
            }
            reference(sheet, *cell, second, begin, form);
            return true;
        }
        // Letters alone could be a name, so they count as a column only when a ':' follows.
        if (const auto column = columnWord(word); column && peek() == ':') {
            const std::size_t colon = pos_++;
            if (const auto end = columnWord(readWord())) {
                Corner a = *column, b = *end;
                a.row = 1;
                a.absoluteRow = true;
                b.row = kMaxRow;
                b.absoluteRow = true;
                reference(sheet, a, b, begin, ReferenceForm::Columns);
                return true;
            }
            pos_ = colon;
        }
        return false;
    }

    void sheetReference(const std::string& sheetName) {
        const auto sheet = context_.findSheet(sheetName);
        skipSpaces();
        if (peek() == '#') {
            emit(Op::ErrorValue, static_cast<std::uint32_t>(errorLiteral()));
            return;
        }
        // An unknown sheet is no parse failure. The reference is read as if on sheet 0, which
        // consumes the text and records its span, and its token is then replaced by #REF!. That
        // works because reference() has just emitted the last token.
        const std::uint32_t target = sheet.value_or(0);
        if (isDigit(peek()) || peek() == '$') {
            if (rowRange(target)) {
                if (!sheet) replaceLastByError(Error::Ref);
                return;
            }
        }
        const std::string_view word = readWord();
        if (word.empty()) unexpected();
        if (referenceWord(word, target)) {
            if (!sheet) replaceLastByError(Error::Ref);
            return;
        }
        // After a sheet only names local to it are looked up; a global name does not match. An
        // unknown name gives #NAME?, an unknown sheet #REF!.
        const auto name = sheet ? context_.findLocalName(word, *sheet) : std::nullopt;
        if (name)
            emit(Op::Name, *name);
        else
            emit(Op::ErrorValue, static_cast<std::uint32_t>(sheet ? Error::Name : Error::Ref));
    }

    void replaceLastByError(Error error) {
        program_.code.back() = {Op::ErrorValue, 0, static_cast<std::uint32_t>(error)};
    }

    void word() {
        const std::size_t start = pos_;
        const std::string_view word = readWord();
        if (peek() == '!') {
            ++pos_;
            sheetReference(std::string(word));
            return;
        }
        // Tested before the word is tried as a cell, since a function's name can look like one:
        // LOG10 is also column LOG, row 10.
        if (peek() == '(') {
            call(word);
            return;
        }
        if (peek() == '[') fail(Reason::Unsupported, "a structured table reference");
        if (peek() == ':' && !cellWord(word) && !columnWord(word))
            fail(Reason::Unsupported, "a reference through several sheets");
        const std::string upperWord = upper(word);
        if (upperWord == "TRUE" || upperWord == "FALSE") {
            emit(Op::Boolean, upperWord == "TRUE");
            return;
        }
        if (referenceWord(word, std::nullopt)) return;
        // Reached by a word that could be a column but whose other side is none, as in
        // AB:Sheet3!A1; cells have returned above.
        if (peek() == ':') {
            // "Sheet1:Sheet3!A1" and the like.
            pos_ = start;
            fail(Reason::Unsupported, "a reference through several sheets");
        }
        // An unknown name does not stop the parse: the formula is kept, with #NAME? in that place.
        if (const auto name = context_.findName(word, sheet_))
            emit(Op::Name, *name);
        else
            emit(Op::ErrorValue, static_cast<std::uint32_t>(Error::Name));
    }

    void call(std::string_view written) {
        std::string name = upper(written);
        // The order of the two prefixes lets a name carrying both, _XLFN._XLWS.SORT, lose one
        // after the other.
        for (std::string_view prefix : {"_XLFN.", "_XLWS."})
            if (name.starts_with(prefix)) name.erase(0, prefix.size());
        if (isVolatileFunction(name)) fail(Reason::VolatileFunction, name);
        const auto id = findFunction(name);
        if (!id) fail(Reason::UnknownFunction, std::string(written));
        ++pos_;  // '('
        enter();
        std::size_t count = 0;
        skipSpaces();
        if (peek() == ')') {
            ++pos_;
        } else {
            for (;;) {
                skipSpaces();
                // An empty place counts as an argument: IF(A1,,2) emits a Missing and ends with a
                // count of 3. F() has been handled above with 0, while F(,) has 2.
                if (peek() == ',' || peek() == ')')
                    emit(Op::Missing);
                else
                    expression();
                ++count;
                skipSpaces();
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                expect(')');
                break;
            }
        }
        leave();
        const FunctionInfo& info = functionInfo(*id);
        if (count < info.minArguments || count > info.maxArguments)
            fail(Reason::Unparsable,
                 "the function " + name + " with " + std::to_string(count) + " arguments");
        emit(Op::Call, *id, static_cast<std::uint16_t>(count));
    }

    Scalar arrayElement() {
        skipSpaces();
        bool negative = false;
        if (peek() == '-' || peek() == '+') {
            negative = peek() == '-';
            ++pos_;
        }
        const char c = peek();
        if (c == '"') {
            // The text gets no token, but it must stay in the program because the scalar is just a
            // view of it.
            program_.texts.push_back(quoted('"'));
            return Scalar::ofText(program_.texts.back());
        }
        if (c == '#') return Scalar::ofError(errorLiteral());
        if (isDigit(c) || c == '.') {
            // number() also emits a token and adds to the numbers. Both are taken back, since the
            // value belongs in the array and not in the code.
            number();
            program_.code.pop_back();
            const double value = program_.numbers.back();
            program_.numbers.pop_back();
            return Scalar::ofNumber(negative ? -value : value);
        }
        const std::string upperWord = upper(readWord());
        if (upperWord == "TRUE" || upperWord == "FALSE")
            return Scalar::ofBoolean(upperWord == "TRUE");
        unexpected();
    }

    void arrayConstant() {
        ++pos_;
        auto array = std::make_shared<Array>();
        std::uint32_t columns = 0;
        for (;;) {
            array->cells.push_back(arrayElement());
            ++columns;
            skipSpaces();
            const char c = peek();
            if (c == ',') {
                ++pos_;
                continue;
            }
            if (c != ';' && c != '}') unexpected();
            ++pos_;
            // The first row fixes the width: {1,2;3,4} ends with 2 rows, 2 columns and the cells
            // 1, 2, 3, 4, while {1,2;3} fails at its second row with 1 against 2.
            if (array->rows == 0) array->columns = columns;
            if (columns != array->columns) fail(Reason::Unparsable, "an uneven array constant");
            ++array->rows;
            columns = 0;
            if (c == '}') break;
        }
        program_.arrays.push_back(std::move(array));
        emit(Op::ArrayConstant, static_cast<std::uint32_t>(program_.arrays.size() - 1));
    }

    std::string_view text_;
    std::uint32_t sheet_;
    const ParseContext& context_;
    const Limits& limits_;
    Program& program_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
};

std::string columnLetters(std::uint32_t column) {
    std::string letters;
    // There is no digit for zero, hence column - 1: 702 gives 'Z' and leaves 701 / 26 = 26, which
    // gives another 'Z', so "ZZ".
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters;
}

std::optional<std::string> movedPart(std::uint32_t written, bool absolute, std::int64_t shift,
                                     std::uint32_t limit, bool isColumn) {
    // Signed 64-bit arithmetic lets a move go below 1 without wrapping. Column 3 moved by -2 is 1,
    // "A"; moved by -3 it is 0, off the sheet, and gives nullopt.
    const std::int64_t at = absolute ? written : written + shift;
    if (at < 1 || at > limit) return std::nullopt;
    const auto place = static_cast<std::uint32_t>(at);
    return (absolute ? "$" : "") + (isColumn ? columnLetters(place) : std::to_string(place));
}

std::string movedReference(const WrittenReference& written, std::int64_t rows,
                           std::int64_t columns) {
    const auto column1 =
        movedPart(written.column1, written.absoluteColumn1, columns, kMaxColumn, true);
    const auto column2 =
        movedPart(written.column2, written.absoluteColumn2, columns, kMaxColumn, true);
    const auto row1 = movedPart(written.row1, written.absoluteRow1, rows, kMaxRow, false);
    const auto row2 = movedPart(written.row2, written.absoluteRow2, rows, kMaxRow, false);
    switch (written.form) {
        case ReferenceForm::Cell:
            if (column1 && row1) return *column1 + *row1;
            break;
        case ReferenceForm::Area:
            if (column1 && row1 && column2 && row2)
                return *column1 + *row1 + ":" + *column2 + *row2;
            break;
        case ReferenceForm::Columns:
            if (column1 && column2) return *column1 + ":" + *column2;
            break;
        case ReferenceForm::Rows:
            if (row1 && row2) return *row1 + ":" + *row2;
            break;
    }
    // One corner off the sheet loses the whole reference: A1:B2 moved up a row would start in row
    // 0.
    return "#REF!";
}

}  // namespace

std::string movedFormulaText(std::string_view text, const Program& program, std::int64_t rows,
                             std::int64_t columns) {
    std::string out;
    std::size_t done = 0;
    for (const WrittenReference& written : program.references) {
        if (written.textBegin < done || written.textEnd > text.size()) continue;
        // Everything between references is copied unchanged, sheet names included: A1+$B$2*C3
        // moved one row down and one column right reads B2+$B$2*D4. Under a sheet name a lost
        // reference reads Sheet2!#REF!, a form that sheetReference() accepts.
        out.append(text.substr(done, written.textBegin - done));
        out += movedReference(written, rows, columns);
        done = written.textEnd;
    }
    out.append(text.substr(done));
    return out;
}

Program parseFormula(std::string_view text, std::uint32_t sheet, const ParseContext& context,
                     const Limits& limits) {
    Program program;
    try {
        Parser(text, sheet, context, limits, program).parse();
    } catch (ParseFailure& failure) {
        // Drops the tokens and lists built before the failure, so a program with a problem has no
        // code and no references.
        program = Program{};
        program.problem = std::move(failure.problem);
    }
    return program;
}

}  // namespace xlsx::formula::detail
