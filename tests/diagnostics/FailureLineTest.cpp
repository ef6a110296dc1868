// The failure line shared by both programs: which passwords are blanked, and how a driver's
// text is kept on one line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/db/Database.h"
#include "platform/diagnostics/FailureLine.h"

namespace {

constexpr std::string_view kPostgres =
    "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=59399;Database=pricetest;Uid=u;";

TEST(BlankPasswordsTest, OnlyWholeValuesAreBlanked) {
    struct Case {
        const char* what;
        std::string password;  // as the connection text's Pwd= attribute writes it
        std::string text;
        std::string blanked;
    };
    const Case cases[] = {
        {.what = "one digit: the address, port and SQLSTATE keep theirs",
         .password = "1",
         .text = "server 127.0.0.1, port 59399: SQLSTATE 08001: refused",
         .blanked = "server 127.0.0.1, port 59399: SQLSTATE 08001: refused"},
        {.what = "one letter: no word loses it",
         .password = "a",
         .text = "password authentication failed for user \"a\"",
         .blanked = "password authentication failed for user \"a\""},
        {.what = "a short one repeated as the attribute is blanked there",
         .password = "a",
         .text = "connect to Uid=u;Pwd=a;Server=x failed; PASSWORD = a",
         .blanked = "connect to Uid=u;Pwd=***;Server=x failed; PASSWORD = ***"},
        {.what = "long: every whole occurrence, at a sentence's end too",
         .password = "hunter2",
         .text = "hunter2 is wrong, 'hunter2' again: it was hunter2.",
         .blanked = "*** is wrong, '***' again: it was ***."},
        {.what = "a part of the host or of the SQLSTATE is no token",
         .password = "127.0",
         .text = "server 127.0.0.1: SQLSTATE 08001",
         .blanked = "server 127.0.0.1: SQLSTATE 08001"},
        {.what = "four digits inside the SQLSTATE and the port",
         .password = "0800",
         .text = "port 50800: SQLSTATE 08001: [0800] code 0800-x",
         .blanked = "port 50800: SQLSTATE 08001: [***] code 0800-x"},
        {.what = "a word that holds it is left",
         .password = "pass",
         .text = "password for pass failed: bypass",
         .blanked = "password for *** failed: bypass"},
        {.what = "braced, with a ; and a doubled brace",
         .password = "{s;cr}}t}",
         .text = "login with Uid=u;Pwd=s;cr}t refused; Pwd={s;cr}}t};x",
         .blanked = "login with Uid=u;Pwd=*** refused; Pwd=***;x"},
        {.what = "quoted, as an OLE DB text writes it",
         .password = "'it''s me'",
         .text = "Password='it''s me';Data Source=x; it's me failed",
         .blanked = "Password=***;Data Source=x; *** failed"},
        {.what = "the database named like the password",
         .password = "pricetest-secret",
         .text = "database \"pricetest-secret\" does not exist",
         .blanked = "database \"***\" does not exist"},
        {.what = "an attribute value that is not the password is blanked all the same",
         .password = "right",
         .text = "Pwd=wrong;Uid=u",
         .blanked = "Pwd=***;Uid=u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string connection = std::string(kPostgres) + "Pwd=" + c.password;
        EXPECT_EQ(diagnostics::blankPasswords(c.text, connection), c.blanked);
    }
}

TEST(FailureLineTest, OneLineWithControlsEscapedAndThePasswordBlanked) {
    const std::string connection = std::string(kPostgres) + "Pwd=1";
    EXPECT_EQ(diagnostics::failureLine("price-check", "connect",
                                       db::connectionSummary(connection) +
                                           ": SQLSTATE 08001: could not connect\r\n\tis it up?\n"
                                           "\x1b[2J Pwd=1",
                                       connection),
              "price-check: connect: driver PostgreSQL Unicode, server 127.0.0.1, port 59399, "
              "database pricetest: SQLSTATE 08001: could not connect is it up? \\x1b[2J Pwd=***\n");
    EXPECT_EQ(diagnostics::failureLine("price-check", "update", "material \"M\u202e1\"\u2028x"),
              "price-check: update: material \"M\\u202e1\"\\u2028x\n");
}

TEST(BlankAddressCredentialsTest, TheAuthoritysUserAndPasswordAlone) {
    struct Case {
        std::string address;
        std::string blanked;
    };
    const Case cases[] = {
        {.address = "https://prices.example/upload/R14Izi.xlsx",
         .blanked = "https://prices.example/upload/R14Izi.xlsx"},
        {.address = "https://vora:s3cret@prices.example:8443/R14Izi.xlsx",
         .blanked = "https://***@prices.example:8443/R14Izi.xlsx"},
        {.address = "https://vora@prices.example/x", .blanked = "https://***@prices.example/x"},
        {.address = "https://a:p@ss@prices.example/x", .blanked = "https://***@prices.example/x"},
        {.address = "https://prices.example/x?mail=a@b.example#c@d",
         .blanked = "https://prices.example/x?mail=a@b.example#c@d"},
        {.address = "", .blanked = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(diagnostics::blankAddressCredentials(c.address), c.blanked);
    }
}

TEST(FailureLineTest, WriteLineSurvivesAStreamThatThrows) {
    struct : std::streambuf {
    } full;  // takes nothing: every write fails
    std::ostream out(&full);
    out.exceptions(std::ios::badbit);
    diagnostics::writeLine(out, "x\n");  // throws inside; must not escape
    std::ostringstream good;
    diagnostics::writeLine(good, "x\n");
    EXPECT_EQ(good.str(), "x\n");
}

}  // namespace
