# Installs the Debian packages the project needs, quietly, and only those that are missing.
# Sourced by scripts/test and scripts/demo.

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
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}
