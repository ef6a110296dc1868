# What the scripts that drive the window need to know of it, read from the program's source so
# that a change there reaches them: the main window's caption and where its button is.

_program_source=$(dirname "${BASH_SOURCE[0]}")/../../app

# program_caption: the main window's caption.
program_caption() {
    local caption
    caption=$(sed -n 's/^inline constexpr char windowCaption\[\] = "\(.*\)";$/\1/p' \
        "$_program_source/Texts.h")
    [ -n "$caption" ] || { echo "no window caption in app/Texts.h" >&2 && return 1; }
    echo "$caption"
}

# program_title: the application's title, every message box's caption.
program_title() {
    local title
    title=$(sed -n 's/^inline constexpr char applicationTitle\[\] = "\(.*\)";$/\1/p' \
        "$_program_source/Texts.h")
    [ -n "$title" ] || { echo "no application title in app/Texts.h" >&2 && return 1; }
    echo "$title"
}

# button_centre: "X Y", the update button's centre in the window at a scale of 1.
button_centre() {
    local place
    place=$(sed -n 's/^constexpr QRect uploadButtonPlace(\([0-9, ]*\));$/\1/p' \
        "$_program_source/Unit1.cpp" | tr -d ' ')
    [[ "$place" =~ ^([0-9]+),([0-9]+),([0-9]+),([0-9]+)$ ]] ||
        { echo "no button place in app/Unit1.cpp" >&2 && return 1; }
    echo "$((BASH_REMATCH[1] + BASH_REMATCH[3] / 2)) $((BASH_REMATCH[2] + BASH_REMATCH[4] / 2))"
}
