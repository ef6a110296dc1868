# What a script tells its user: a step, and a failure that ends the script with status 1.

log() { printf '== %s\n' "$*"; }

fail() {
    printf '%s: %s\n' "$(basename "$0")" "$*" >&2
    exit 1
}
