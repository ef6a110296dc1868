# The steps of the Windows cross-build, sourced by scripts/windows-build.
# Each library is built once into the cache and marked done by a stamp file; a later run reuses it.

WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev tcl python3)
WINDOWS_CACHE=${PRICE_UPDATER_WINDOWS_CACHE:-/var/cache/price-updater-windows}
WINDOWS_PREFIX=$WINDOWS_CACHE/prefix  # zlib, libzip, expat, libcurl, GoogleTest, libxlsxwriter, SQLite (static)
WINDOWS_QT=$WINDOWS_CACHE/qt6         # Qt's base modules (DLLs)
WINDOWS_TOOLCHAIN=$PWD/cmake/mingw-w64-x86_64.cmake
WINDOWS_BUILD=${PRICE_UPDATER_WINDOWS_BUILD:-build-windows}
# Builds share the machine: a low priority and a bounded number of jobs.
WINDOWS_JOBS=${PRICE_UPDATER_WINDOWS_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
WINDOWS_WINE=/usr/lib/wine/wine64
WINDOWS_WINESERVER=/usr/lib/wine/wineserver64
WINDOWS_SUMMARY=()
WINDOWS_CMAKE_OPTIONS=()
WINDOWS_SERVER_PIDS=()
export PRICE_UPDATER_WINDOWS_PREFIX=$WINDOWS_PREFIX PRICE_UPDATER_WINDOWS_QT=$WINDOWS_QT

# The source packages come from the deb-src entry of Debian's archive; added when missing.
add_debian_sources() {
    local list=/etc/apt/sources.list.d/price-updater-src.sources
    grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && return 0
    grep -qs '^deb-src' /etc/apt/sources.list && return 0
    local suite
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    cat >"$list" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt_get update -qq
}

# The unpacked source folder of a Debian source package, fetched and patched when missing.
debian_source() {
    local package=$1 dir=$WINDOWS_CACHE/src
    mkdir -p "$dir"
    if ! ls -d "$dir/$package"-[0-9]*/ >/dev/null 2>&1; then
        (cd "$dir" && apt-get source -qq "$package" >/dev/null 2>&1) ||
            { echo "windows-build: apt-get source $package failed" >&2; return 1; }
    fi
    ls -d "$dir/$package"-[0-9]*/ | head -n 1 | sed 's:/$::'
}

# cmake_library NAME SOURCE-SUBDIR CMAKE-OPTIONS...: configures, builds and installs one library.
cmake_library() {
    local name=$1 subdir=$2
    shift 2
    local source build=$WINDOWS_CACHE/build/$name
    source=$(debian_source "$name")
    cmake -S "$source/$subdir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$WINDOWS_PREFIX" \
        -DCMAKE_PREFIX_PATH="$WINDOWS_PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1
    nice cmake --build "$build" -j "$WINDOWS_JOBS" >>"$build.log" 2>&1
    cmake --install "$build" >>"$build.log" 2>&1
}

# zlib's static library alone: Debian's source lacks the resource file of the DLL.
build_zlib() {
    local source build=$WINDOWS_CACHE/build/zlib
    source=$(debian_source zlib)
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" >"$build.log" 2>&1
    nice cmake --build "$build" --target zlibstatic -j "$WINDOWS_JOBS" >>"$build.log" 2>&1
    mkdir -p "$WINDOWS_PREFIX/include" "$WINDOWS_PREFIX/lib"
    cp "$source/zlib.h" "$build/zconf.h" "$WINDOWS_PREFIX/include/"
    cp "$build/libzlibstatic.a" "$WINDOWS_PREFIX/lib/libz.a"
}
# Debian's patches test XML_DTD for 1, as its own (autotools) configuration defines it.
build_expat() {
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$(debian_source expat)/expat/expat_config.h.cmake"
    cmake_library expat expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
        -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
}
build_libzip() {
    cmake_library libzip . -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOC=OFF -DZLIB_LIBRARY="$WINDOWS_PREFIX/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$WINDOWS_PREFIX/include"
    static_pkg_config libzip ZIP_STATIC
}
# static_pkg_config NAME DEFINE: a pkg-config file whose plain use links the static library whole.
static_pkg_config() {
    local file=$WINDOWS_PREFIX/lib/pkgconfig/$1.pc private
    private=$(sed -n 's/^Libs.private://p' "$file")
    sed -i -e "s|^Libs:.*|& $private|" -e "s|^Cflags:.*|& -D$2|" "$file"
}
# libcurl speaks TLS through Schannel, the platform's own (no OpenSSL).
build_curl() {
    cmake_library curl . -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
        -DUSE_NGHTTP2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF \
        -DCURL_ZSTD=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_ZLIB=ON -DENABLE_UNICODE=ON \
        -DZLIB_LIBRARY="$WINDOWS_PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$WINDOWS_PREFIX/include"
}
build_googletest() { cmake_library googletest . -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON; }
# The tests write their workbooks with libxlsxwriter.
build_libxlsxwriter() {
    cmake_library libxlsxwriter . -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF \
        -DZLIB_LIBRARY="$WINDOWS_PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$WINDOWS_PREFIX/include"
}

# SQLite, for the run journal: the amalgamation made by SQLite's own build from Debian's source
# (its generators need tclsh), then compiled alone into a static library.
build_sqlite3() {
    local source build=$WINDOWS_CACHE/build/sqlite3
    source=$(debian_source sqlite3) && mkdir -p "$build" &&
        (cd "$build" && "$source/configure" && nice make sqlite3.c) >"$build.log" 2>&1 &&
        x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_OMIT_LOAD_EXTENSION -c "$build/sqlite3.c" \
            -o "$build/sqlite3.o" >>"$build.log" 2>&1 &&
        mkdir -p "$WINDOWS_PREFIX/include" "$WINDOWS_PREFIX/lib" &&
        x86_64-w64-mingw32-ar rcs "$WINDOWS_PREFIX/lib/libsqlite3.a" "$build/sqlite3.o" &&
        cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$WINDOWS_PREFIX/include/"
}

# run_step COMMAND...: runs the shell function COMMAND of this file in a shell of its own that
# stops at its first failing command (a function called as the left side of || would carry on
# past a failure, as bash turns -e off there).
run_step() {
    bash -euo pipefail -c 'source "$0" && "$@"' "${BASH_SOURCE[0]}" "$@"
}

# timed_step LABEL STAMP COMMAND...: runs COMMAND unless STAMP exists, and records what it took.
timed_step() {
    local label=$1 stamp=$2
    shift 2
    if [ -e "$stamp" ]; then
        WINDOWS_SUMMARY+=("$label: cached in $WINDOWS_CACHE")
        return 0
    fi
    echo "windows-build: building $label (log: $WINDOWS_CACHE/build/$label.log)"
    local start=$SECONDS
    run_step "$@" || { echo "windows-build: $label failed; see its log" >&2; return 1; }
    touch "$stamp"
    WINDOWS_SUMMARY+=("$label: built in $((SECONDS - start)) s")
}

build_windows_libraries() {
    mkdir -p "$WINDOWS_CACHE/build" "$WINDOWS_PREFIX"
    local name
    for name in zlib expat libzip curl googletest libxlsxwriter sqlite3; do
        timed_step "$name" "$WINDOWS_PREFIX/.built-$name" "build_$name" || return 1
    done
}

# Qt's base modules as DLLs (Core, Gui, Widgets, Network for the single running copy's local
# socket, Test and the platform plugins), from Debian's source of the same version as the host's
# Qt, whose tools (moc, rcc, uic) the build runs. Debian leaves out the tablet header (wintab), so
# tablet events are off; OpenGL stays on, as the Windows platform plugin of this version does not
# build without it.
build_qt() {
    local source build=$WINDOWS_CACHE/build/qt6-base
    source=$(debian_source qt6-base)
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$WINDOWS_QT" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=ON -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_openssl=OFF -DFEATURE_mimetype_database=OFF -DFEATURE_system_zlib=OFF \
        -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_icu=OFF \
        -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_tabletevent=OFF >"$build.log" 2>&1
    nice cmake --build "$build" -j "$WINDOWS_JOBS" >>"$build.log" 2>&1
    cmake --install "$build" >>"$build.log" 2>&1
}

build_windows_qt() {
    mkdir -p "$WINDOWS_CACHE/build"
    timed_step qt6-base "$WINDOWS_QT/.built" build_qt
}

# build_windows_project WITH-WINDOW: configures and builds the project for Windows, with the site
# values of WINDOWS_CMAKE_OPTIONS alone (those of an earlier configure are dropped first).
build_windows_project() {
    local window=OFF qt_path=()
    if [ "$1" -eq 1 ]; then
        window=ON
        qt_path=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
    fi
    local start=$SECONDS
    PKG_CONFIG_LIBDIR=$WINDOWS_PREFIX/lib/pkgconfig PKG_CONFIG_PATH= \
        cmake -S . -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DCMAKE_PREFIX_PATH="$WINDOWS_PREFIX;$WINDOWS_QT" "${qt_path[@]}" \
        -U 'PRICE_UPDATER_*' -DPRICE_UPDATER_WINDOW=$window -DPRICE_UPDATER_BENCHMARKS=OFF \
        "${WINDOWS_CMAKE_OPTIONS[@]}" >/dev/null
    nice cmake --build "$WINDOWS_BUILD" -j "$WINDOWS_JOBS"
    WINDOWS_SUMMARY+=("project ($WINDOWS_BUILD, window $window): built in $((SECONDS - start)) s")
}

# The machine's own test servers on loopback, for the download tests under Wine, with the
# certificates that price-server of the native build (build/, which scripts/test makes) writes:
# one trusted, one signed by another CA, one for another host; and for the revocation check one
# revoked by the CA's list, which a plain HTTP server on loopback serves, and one whose list is
# on a loopback port where nothing answers.
start_windows_price_servers() {
    local server=build/tools/price-server/price-server
    if [ ! -x "$server" ]; then
        WINDOWS_SUMMARY+=("download tests: skipped, no native $server (run scripts/test first)")
        return 0
    fi
    source scripts/lib/ports.sh
    WINDOWS_SERVER_DIR=$(mktemp -d /tmp/price-updater-windows-server.XXXXXX)
    local list_port unanswered_port
    list_port=$(free_port) && unanswered_port=$(free_port) || return 1
    "$server" --make-certificate "$WINDOWS_SERVER_DIR" \
        --revocation-list "http://127.0.0.1:$list_port/ca.crl" \
        --unanswered-revocation-list "http://127.0.0.1:$unanswered_port/ca.crl" >/dev/null
    start_revocation_list_server "$list_port" || return 1
    local served=$PWD/tests/xlsx/fuzz/seeds/valid-numbers.xlsx
    export PRICE_SERVER_PATH=/upload/R14Izi.xlsx
    export PRICE_SERVER_URL PRICE_SERVER_UNTRUSTED_URL PRICE_SERVER_WRONG_HOST_URL
    export PRICE_SERVER_REVOKED_URL PRICE_SERVER_OFFLINE_REVOCATION_URL
    start_price_server PRICE_SERVER_URL server "$served" &&
        start_price_server PRICE_SERVER_UNTRUSTED_URL untrusted "$served" &&
        start_price_server PRICE_SERVER_WRONG_HOST_URL wrong-host "$served" &&
        start_price_server PRICE_SERVER_REVOKED_URL revoked "$served" &&
        start_price_server PRICE_SERVER_OFFLINE_REVOCATION_URL offline-revocation "$served" ||
        return 1
    PRICE_SERVER_FILE=$(windows_path "$served")
    PRICE_SERVER_CA=$(windows_path "$WINDOWS_SERVER_DIR/ca.pem")
    export PRICE_SERVER_FILE PRICE_SERVER_CA
}

# start_revocation_list_server PORT: the test CA's revocation list at /ca.crl, over plain HTTP on
# 127.0.0.1:PORT, as a CA's distribution point serves it.
start_revocation_list_server() {
    python3 -m http.server --bind 127.0.0.1 --directory "$WINDOWS_SERVER_DIR" "$1" \
        >"$WINDOWS_SERVER_DIR/revocation-list.out" 2>&1 &
    WINDOWS_SERVER_PIDS+=($!)
    source scripts/lib/wait.sh
    local probe='import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)'
    wait_until --alive $! 10 python3 -c "$probe" "$1" 2>/dev/null ||
        { echo "windows-build: the revocation list's server did not start" >&2; return 1; }
}

# start_price_server VARIABLE CERTIFICATE FILE: serves FILE with CERTIFICATE(.pem, -key.pem) and
# sets VARIABLE to the server's address (by host name: Schannel matches no IP address).
start_price_server() {
    local out=$WINDOWS_SERVER_DIR/$2.out port="" tries
    build/tools/price-server/price-server --certificate "$WINDOWS_SERVER_DIR/$2.pem" \
        --key "$WINDOWS_SERVER_DIR/$2-key.pem" --serve "$PRICE_SERVER_PATH" "$3" >"$out" 2>&1 &
    WINDOWS_SERVER_PIDS+=($!)
    for tries in $(seq 50); do
        port=$(awk '/^listening/ {print $2}' "$out")
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "windows-build: price-server ($2) did not start" >&2; return 1; }
    printf -v "$1" 'https://localhost:%s' "$port"
}

stop_windows_price_servers() {
    local pid
    for pid in "${WINDOWS_SERVER_PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    WINDOWS_SERVER_PIDS=()
    [ -n "${WINDOWS_SERVER_DIR:-}" ] && rm -rf "$WINDOWS_SERVER_DIR"
    WINDOWS_SERVER_DIR=""
}

# sheet-dump.exe under Wine gives the same table as the native sheet-dump on the reader's
# workbooks, in the C locale (Wine's en-US): the dates differ, as the platform writes them.
compare_sheet_dumps() {
    local native=build/tools/sheet-dump/sheet-dump workbook differ=0 same=0
    [ -x "$native" ] || { WINDOWS_SUMMARY+=("sheet-dump: not compared, no native $native"); return 0; }
    # valid-corner.xlsx is left out: its table (16384 columns by 1048578 rows) prints gigabytes.
    for workbook in tests/xlsx/fuzz/seeds/{valid-numbers,valid-strings,valid-types,bad-index}.xlsx; do
        if diff <(LC_ALL=C "$native" "$workbook" 2>&1) \
            <(LC_ALL=C "$WINDOWS_WINE" "$WINDOWS_BUILD/tools/sheet-dump/sheet-dump.exe" "$workbook" 2>&1 | tr -d '\r') \
            >"$WINDOWS_CACHE/sheet-dump-$(basename "$workbook").diff"; then
            same=$((same + 1))
        else
            differ=$((differ + 1))
            echo "windows-build: sheet-dump differs on $workbook:"
            sed 's/^/    /' "$WINDOWS_CACHE/sheet-dump-$(basename "$workbook").diff"
        fi
    done
    WINDOWS_SUMMARY+=("sheet-dump.exe: same output as on Linux for $same workbooks, different for $differ")
}

# run_windows_tests WITH-WINDOW [ctest options]: every test of the Windows build under Wine, with
# the throw-away PostgreSQL server and the test server running natively on loopback.
run_windows_tests() {
    local window=$1
    shift
    export WINEPREFIX=$WINDOWS_CACHE/wine WINEDEBUG=-all
    # Qt's DLLs and the compiler's runtime DLLs that they and Qt's plugins load.
    if [ "$window" -eq 1 ]; then
        local runtime
        runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
        WINEPATH="$(windows_path "$WINDOWS_QT/bin");$(windows_path /usr/x86_64-w64-mingw32/lib)"
        export WINEPATH="$WINEPATH;$(windows_path "$runtime")"
    fi
    [ -d "$WINEPREFIX" ] || "$WINDOWS_WINE" wineboot -i >/dev/null 2>&1
    source scripts/lib/postgres.sh
    trap 'stop_windows_price_servers; stop_test_postgres' EXIT
    start_test_postgres
    start_windows_price_servers
    local start=$SECONDS status=0
    local skip=()
    [ "$window" -eq 1 ] && skip=(-E "$WINDOWS_WINE_WINDOW_FAILURES")
    # Now and then a Wine process dies at its exit after the test passed (glibc's loader asserts in
    # dl-fini.c, 'ns != LM_ID_BASE || i == nloaded'): a failed test is run once more.
    ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j "$WINDOWS_JOBS" --repeat until-pass:2 \
        "${skip[@]}" "$@" || status=$?
    WINDOWS_SUMMARY+=("tests under Wine: $((SECONDS - start)) s, ctest status $status")
    if [ "$window" -eq 1 ] && [ $# -eq 0 ]; then run_windows_display_tests || status=1; fi
    compare_sheet_dumps
    stop_windows_price_servers
    return $status
}

# The window tests whose modal box never returns on the offscreen platform under Wine run on Qt's
# Windows platform on an X server of our own, in a prefix of the build's own: Wine's desktop
# keeps the display it started with, so the prefix is never shared with a run on another display.
WINDOWS_WINE_DISPLAY_TESTS='MessageBoxTest.EveryWayOfDismissingTheBoxReturnsFromIt:ErrorBoxTest.AnErrorEscapingAHandlerIsShownAndTheProgramCarriesOn'

run_windows_display_tests() {
    source scripts/lib/x11.sh
    local log=$PWD/$WINDOWS_BUILD/display-tests.log start=$SECONDS status=0
    start_xvfb 1024x768x24 "$WINDOWS_BUILD/display-tests-xvfb.log" || return 1
    (
        export WINEPREFIX=$PWD/$WINDOWS_BUILD/wine-display LC_ALL=C
        unset QT_QPA_PLATFORM
        "$WINDOWS_WINESERVER" -k 2>/dev/null || true
        [ -d "$WINEPREFIX" ] || "$WINDOWS_WINE" wineboot -i >/dev/null 2>&1
        timeout 300 "$WINDOWS_WINE" "$WINDOWS_BUILD/tests/app/app_window_test.exe" \
            --gtest_filter="$WINDOWS_WINE_DISPLAY_TESTS" || status=$?
        "$WINDOWS_WINESERVER" -k 2>/dev/null || true
        exit $status
    ) >"$log" 2>&1 || status=$?
    kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    unset DISPLAY
    [ $status -eq 0 ] || { echo "windows-build: the window tests on a display failed:" && cat "$log"; } >&2
    WINDOWS_SUMMARY+=("window tests on Qt's Windows platform on Xvfb (the two modal boxes): $((SECONDS - start)) s, status $status")
    return $status
}

# The path Wine gives a path of this machine: its root folder is drive Z:.
windows_path() {
    local path=${1//\//\\}
    echo "Z:$path"
}

# The window tests that fail under Wine (Wine 8.0, the offscreen platform), left out of the run:
# a message box laid out with Wine's fonts is lower than three lines; the offscreen screen of the
# small-screen test is not the one its configuration file names; two modal boxes never return
# (those two run on a display instead: run_windows_display_tests).
WINDOWS_WINE_WINDOW_FAILURES='^(MessageBoxTest\.ALongTextWrapsWithinHalfTheScreenAlignedToTheLeft|SmallScreen\.QT_SCALE_FACTOR=2|MessageBoxTest\.EveryWayOfDismissingTheBoxReturnsFromIt|ErrorBoxTest\.AnErrorEscapingAHandlerIsShownAndTheProgramCarriesOn)$'

# print_windows_summary WITH-WINDOW
print_windows_summary() {
    echo "windows-build: summary"
    printf '  %s\n' "${WINDOWS_SUMMARY[@]}" "${WINDOWS_NOT_RUN[@]}"
    if [ "$1" -eq 1 ]; then
        echo "  not built: the window tests with the test server in their process (start-up, busy window, program faults: they serve cut-short, stalled and trickled bodies and count requests, which the native server does not) and the update-run test: the server needs OpenSSL; the diagnostic lines' test runs against the native server"
        echo "  left out of the offscreen run under Wine (they fail or hang there): ${WINDOWS_WINE_WINDOW_FAILURES//\\/}; the two modal boxes run on Qt's Windows platform on Xvfb instead, the message box's height with Wine's fonts and the small screen's configuration file stay out"
    else
        echo "  not built: the window (app/) and its tests: Qt for Windows is built only with --with-window (about 50 minutes of CPU, once)"
    fi
}

# What the Windows build does not run under Wine, and why.
WINDOWS_NOT_RUN=(
    "skipped under Wine: DownloadFromServer.TestCaIsNotInTheSystemStore: without a CA file Wine's Schannel accepts a certificate of any CA (the CA file itself is taken, and a wrong CA or host refused)"
    "not run under Wine: the download tests with the server in the test's process (tests/net/DownloadTest, PriceServerToolTest): the server needs OpenSSL and cpp-httplib, which are not built for Windows; DownloadFromServerTest runs against the native server instead"
    "not run under Wine: sheet-dump's own test (SheetDumpTest runs it through a POSIX shell); the script compares its output with the native one instead"
    "not run under Wine: the Linux locale tests (C library locales); the Windows locale tests run instead"
)
