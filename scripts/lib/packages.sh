# Installs the Debian packages the project needs, quietly, and only those that are missing.
# Sourced by every script that installs something; apt_get is their one way to call apt-get.

PRICE_UPDATER_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev
    unixodbc unixodbc-dev libsqliteodbc odbc-postgresql tdsodbc
    libcurl4-openssl-dev libssl-dev openssl ca-certificates
    libzip-dev libexpat1-dev
    libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev libcpp-httplib-dev
    postgresql sqlite3
    xvfb xauth fonts-noto-ui-core python3 python3-pil
    xdotool imagemagick x11-utils libsqlite3-dev
    clang libclang-rt-14-dev
)

# Packages needed at least at a version, upgraded when older: expat from 2.5.0-1+deb12u2 defers
# reparsing an unfinished token, without which a long token costs time in the square of its length.
PRICE_UPDATER_MIN_VERSIONS=(libexpat1=2.5.0-1+deb12u2 libexpat1-dev=2.5.0-1+deb12u2)

install_missing_packages() {
    local missing=() pkg
    for pkg in "${PRICE_UPDATER_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    for pkg in "${PRICE_UPDATER_MIN_VERSIONS[@]}"; do
        dpkg --compare-versions "$(dpkg-query -W -f='${Version}' "${pkg%%=*}" 2>/dev/null)" \
            ge "${pkg#*=}" || missing+=("${pkg%%=*}")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt_get ARGUMENT...: apt-get, as root (through sudo when needed) and without questions, that
# waits while another apt or dpkg holds their lock instead of failing at once: up to
# PRICE_UPDATER_APT_WAIT seconds (default 600). apt waits for dpkg's lock itself
# (DPkg::Lock::Timeout) but not for the package lists' lock that `apt-get update` takes, so a
# call that failed on a lock is tried again until that time has passed.
apt_get() {
    local -
    set -o pipefail
    local wait=${PRICE_UPDATER_APT_WAIT:-600} sudo=() errors status said=0
    local lock_failure='^E: \(Could not get lock\|Unable to lock\)'
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local deadline=$((SECONDS + wait))
    errors=$(mktemp)
    while :; do
        status=0
        # apt-get's messages pass through as they come (apt's own wait for dpkg's lock says so),
        # but for the failed lock of a call that is tried again.
        { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$wait" "$@" 2>&1 >&3 3>&- | tee "$errors" |
            { grep --line-buffered -v "$lock_failure" || true; } >&2; } 3>&1 || status=$?
        [ "$status" -ne 0 ] && grep -q "$lock_failure" "$errors" || break
        [ "$SECONDS" -lt "$deadline" ] || { grep "$lock_failure" "$errors" >&2; break; }
        [ "$said" = 1 ] || echo "waiting for the other apt or dpkg to finish" >&2
        said=1
        sleep 2
    done
    rm -f "$errors"
    return "$status"
}
