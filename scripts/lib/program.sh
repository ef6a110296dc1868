# What the scripts that drive the window need to know of it, read from the program's source so
# that a change there reaches them: the main window's caption and where its button is.

_program_source=$(dirname "${BASH_SOURCE[0]}")/../../app

# _text_constant NAME: the text of `inline constexpr char NAME[]` in app/Texts.h.
_text_constant() {
    local text
    text=$(sed -n "s/^inline constexpr char $1\[\] = \"\(.*\)\";\$/\1/p" "$_program_source/Texts.h")
    [ -n "$text" ] || { echo "no $1 in app/Texts.h" >&2 && return 1; }
    echo "$text"
}

# program_caption: the main window's caption.
program_caption() { _text_constant windowCaption; }

# program_title: the application's title, every message box's caption.
program_title() { _text_constant applicationTitle; }

# button_centre: "X Y", the update button's centre in the window at a scale of 1.
button_centre() {
    local place
    place=$(sed -n 's/^constexpr QRect updateButtonPlace(\([0-9, ]*\));$/\1/p' \
        "$_program_source/MainWindow.cpp" | tr -d ' ')
    [[ "$place" =~ ^([0-9]+),([0-9]+),([0-9]+),([0-9]+)$ ]] ||
        { echo "no button place in app/MainWindow.cpp" >&2 && return 1; }
    echo "$((BASH_REMATCH[1] + BASH_REMATCH[3] / 2)) $((BASH_REMATCH[2] + BASH_REMATCH[4] / 2))"
}
