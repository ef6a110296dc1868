# What the scripts that drive the window need to know of it: its caption, the application's
# title, where its button and its progress strip are, and the local workbook's name. CMake holds
# them once (cmake/ProgramConstants.cmake) and writes them into each build folder, as
# program-constants.sh beside the header the program is compiled with; use_program_constants
# reads that file of a configured build.

# use_program_constants BUILD: reads BUILD/program-constants.sh.
use_program_constants() {
    local file=$1/program-constants.sh
    [ -f "$file" ] || { echo "no $file: $1 is not configured" >&2 && return 1; }
    source "$file"
}

_program_constant() {
    [ -n "${!1:-}" ] || { echo "no $1: use_program_constants BUILD first" >&2 && return 1; }
    echo "${!1}"
}

# program_caption: the main window's caption.
program_caption() { _program_constant PROGRAM_WINDOW_CAPTION; }

# program_title: the application's title, every message box's caption.
program_title() { _program_constant PROGRAM_APPLICATION_TITLE; }

# local_workbook_name: the name of the downloaded workbook in the platform's default folder.
local_workbook_name() { _program_constant PROGRAM_LOCAL_WORKBOOK_NAME; }

# progress_place: "X Y WIDTH HEIGHT", the progress strip's place in the window at a scale of 1.
progress_place() { _program_constant PROGRAM_PROGRESS_PLACE; }

# button_centre: "X Y", the update button's centre in the window, at the scale that
# QT_SCALE_FACTOR gives the program (1 when it is unset).
button_centre() {
    local place x y width height
    place=$(_program_constant PROGRAM_UPDATE_BUTTON_PLACE) || return 1
    read -r x y width height <<<"$place"
    awk -v x="$((x + width / 2))" -v y="$((y + height / 2))" -v scale="${QT_SCALE_FACTOR:-1}" \
        'BEGIN { printf "%d %d\n", x * scale, y * scale }'
}
