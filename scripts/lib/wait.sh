# wait_until [--alive PID] SECONDS COMMAND [ARGUMENT...]
# Runs COMMAND every tenth of a second until it succeeds (status 0) or SECONDS whole seconds have
# passed (status 1). With --alive it also gives up, with status 1, once process PID has ended:
# a program that died will not show the window or line being waited for. COMMAND's output passes
# through, so a command that prints only when it succeeds can be used inside $(...).

wait_until() {
    local alive=""
    if [ "$1" = --alive ]; then
        alive=$2
        shift 2
    fi
    local deadline=$((SECONDS + $1))
    shift
    while :; do
        "$@" && return 0
        [ -z "$alive" ] || kill -0 "$alive" 2>/dev/null || return 1
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
