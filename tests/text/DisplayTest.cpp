// How a text shows on a terminal: its width in columns, its cut, its controls made visible.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/Display.h"

namespace {

TEST(DisplayWidthTest, CountsColumnsNotBytes) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t characters;
        std::size_t columns;
    };
    const Case cases[] = {
        {.what = "ASCII", .text = "M-1001", .characters = 6, .columns = 6},
        {.what = "Arabic letters", .text = "دواء", .characters = 4, .columns = 4},
        {.what = "Arabic with vowel signs", .text = "دَوَاءٌ", .characters = 7, .columns = 4},
        {.what = "a combining accent", .text = "e\u0301", .characters = 2, .columns = 1},
        {.what = "wide CJK", .text = "\u85ac\u54c1", .characters = 2, .columns = 4},
        {.what = "a bidirectional control", .text = "A\u202eB", .characters = 3, .columns = 2},
        {.what = "an invalid byte counts one",
         .text = "A\xff"
                 "B",
         .characters = 3,
         .columns = 3},
        {.what = "a cut sequence", .text = "A\xd8", .characters = 2, .columns = 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text::characterCount(c.text), c.characters);
        EXPECT_EQ(text::displayWidth(c.text), c.columns);
    }
}

TEST(CutToWidthTest, EndsWithAnEllipsisAndKeepsWholeCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t columns;
        std::string cut;
    };
    const Case cases[] = {
        {.what = "fits", .text = "M-1001", .columns = 6, .cut = "M-1001"},
        {.what = "cut", .text = "M-1001", .columns = 4, .cut = "M-1\u2026"},
        {.what = "no room", .text = "M-1001", .columns = 0, .cut = ""},
        {.what = "Arabic keeps its marks", .text = "دَوَاءٌ", .columns = 3, .cut = "دَوَ\u2026"},
        {.what = "a wide character is not split",
         .text = "\u85ac\u54c1x",
         .columns = 4,
         .cut = "\u85ac\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text::cutToWidth(c.text, c.columns), c.cut);
        EXPECT_LE(text::displayWidth(text::cutToWidth(c.text, c.columns)), c.columns);
    }
}

TEST(EscapeControlsTest, WhatMovesTheCursorOrReordersTheLineIsShownAsCode) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {.text = "A\t17\n\x7f", .escaped = "A\\x0917\\x0a\\x7f"},
        {.text = "\x1b[2J", .escaped = "\\x1b[2J"},
        {.text = "M\u202e1001", .escaped = "M\\u202e1001"},  // right-to-left override
        {.text = "\u202a\u202b\u202c\u202d", .escaped = "\\u202a\\u202b\\u202c\\u202d"},
        {.text = "\u2066\u2067\u2068\u2069", .escaped = "\\u2066\\u2067\\u2068\\u2069"},
        {.text = "\u200e\u200f\u061c", .escaped = "\\u200e\\u200f\\u061c"},
        {.text = "a\u2028b\u2029c", .escaped = "a\\u2028b\\u2029c"},  // line, paragraph separator
        {.text = "\xc2\x9b"
                 "2J",
         .escaped = "\\u009b2J"},                               // C1: a terminal's CSI
        {.text = "دواء \u200d x", .escaped = "دواء \u200d x"},  // a joiner shapes, it moves nothing
        {.text = "bad \xff\xd8", .escaped = "bad \xff\xd8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(text::escapeControls(c.text), c.escaped);
    }
}

}  // namespace
