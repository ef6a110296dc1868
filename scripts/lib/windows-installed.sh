# The installed-program test, sourced by scripts/windows-build --test-installer: the installer of a
# test site on this machine, in a fresh Wine prefix, installs over an older version, runs the
# whole job in the installed program's window (Qt's windows platform on Xvfb with openbox, an
# SQLite pharmacy through Wine's ODBC bridge, the native price server reached as localhost through
# the user's proxy setting) and uninstalls.
source scripts/lib/ports.sh
source scripts/lib/x11.sh

WINDOWS_INSTALLED_PACKAGES=(openbox xvfb xdotool x11-utils sqlite3 python3)
WINDOWS_SITE=$PWD/$WINDOWS_BUILD/installed-site
WINDOWS_SITE_WORKBOOK_PATH=/upload/R14Izi-14-2-2021.xlsx
WINDOWS_UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\price-updater'
WINDOWS_SITE_PIDS=()

# The site's values, fixed before the build: its database, the workbook's address on a port kept
# from the last run while it is free, and the test CA.
prepare_installed_test_site() {
    install_missing_packages "${WINDOWS_INSTALLED_PACKAGES[@]}"
    local server=build/tools/price-server/price-server port
    [ -x "$server" ] || { echo "windows-build: no native $server (run scripts/test first)" >&2; return 1; }
    mkdir -p "$WINDOWS_SITE/certificates"
    [ -f "$WINDOWS_SITE/certificates/ca.pem" ] ||
        "$server" --make-certificate "$WINDOWS_SITE/certificates" >/dev/null
    port=$(free_port "$(cat "$WINDOWS_SITE/port" 2>/dev/null)")
    echo "$port" >"$WINDOWS_SITE/port"
    [ -n "${WINDOWS_SIGN_CERT:-}" ] || make_test_signing_certificate
    WINDOWS_CMAKE_OPTIONS+=(
        "-DPRICE_UPDATER_CONNECTION=Driver=SQLite3;Database=$WINDOWS_SITE/pharmacy.sqlite"
        "-DPRICE_UPDATER_WORKBOOK_URL=https://localhost:$port$WINDOWS_SITE_WORKBOOK_PATH"
        "-DPRICE_UPDATER_CA_BUNDLE=$(windows_path "$WINDOWS_SITE/certificates/ca.pem")")
}

# Without --sign the test site's installer is signed with a throw-away self-signed certificate.
make_test_signing_certificate() {
    local folder=$WINDOWS_SITE/signing
    mkdir -p "$folder"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=price-updater test signing" \
        -addext extendedKeyUsage=codeSigning -keyout "$folder/key.pem" -out "$folder/cert.pem" \
        2>/dev/null
    WINDOWS_SIGN_CERT=$folder/cert.pem WINDOWS_SIGN_KEY=$folder/key.pem
}

site_fail() {
    echo "windows-build: installed program: $*" >&2
    return 1
}

# site_check MESSAGE COMMAND...: COMMAND's success, or MESSAGE as the test's failure.
site_check() {
    local message=$1
    shift
    "$@" || site_fail "$message"
}

site_wine() { "$WINDOWS_WINE" "$@"; }
site_installed() { echo "$WINEPREFIX/drive_c/Program Files/price-updater"; }
site_shortcut() {
    echo "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$(program_caption).lnk"
}
# site_registry NAME: the value NAME of the program's Add/Remove Programs entry.
site_registry() {
    site_wine reg query "$WINDOWS_UNINSTALL_KEY" /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$1" '$1 == name {print $3}'
}

# site_install INSTALLER: a silent install, waited for to its end.
site_install() {
    site_wine "$1" /S || site_fail "$(basename "$1") /S ended with $?" || return 1
    "$WINDOWS_WINESERVER" -w
}

# An installer of an older version with a file that the current one no longer has: installing the
# current one over it must leave none of the older files.
install_older_version() {
    local old=$WINDOWS_SITE/older
    rm -rf "$old" && mkdir -p "$old"
    cp -r "$WINDOWS_BUILD/installer/stage" "$old/stage"
    echo "left by the older version" >"$old/stage/obsolete.txt"
    make_nsis_installer "$old/stage" 0.1 "$old/setup.exe" '-XSetCompressor /FINAL zlib'
    site_install "$old/setup.exe" || return 1
    site_check "the older version is not registered" test "$(site_registry DisplayVersion)" = 0.1
}

check_installed() {
    local folder program
    folder=$(site_installed)
    site_check "no price-updater.exe in $folder" test -f "$folder/price-updater.exe" &&
        site_check "the upgrade left a file of the older version" test ! -e "$folder/obsolete.txt" &&
        site_check "no Start Menu shortcut $(site_shortcut)" test -f "$(site_shortcut)" &&
        site_check "Add/Remove Programs does not show version $1" \
            test "$(site_registry DisplayVersion)" = "$1" &&
        site_check "no publisher in Add/Remove Programs" test "$(site_registry Publisher)" = VORA &&
        site_check "no size in Add/Remove Programs" test "$(site_registry EstimatedSize)" != 0x0 ||
        return 1
    for program in "$folder"/*.exe; do
        site_check "$(basename "$program") is not signed with $WINDOWS_SIGN_CERT" \
            osslsigncode verify -CAfile "$WINDOWS_SIGN_CERT" -in "$program" >/dev/null || return 1
    done
}

check_uninstalled() {
    "$WINDOWS_WINESERVER" -w
    site_check "the uninstaller left $(ls "$(site_installed)" 2>/dev/null)" test ! -e "$(site_installed)" &&
        site_check "the uninstaller left the shortcut" test ! -e "$(site_shortcut)" &&
        site_check "the uninstaller left the registry entry" \
            eval '! site_wine reg query "$WINDOWS_UNINSTALL_KEY" >/dev/null 2>&1'
}

# The user's Internet Options name the loopback proxy for every address (<-loopback>: localhost too).
set_user_proxy() {
    local settings
    settings=$(python3 -c '
import struct, sys
proxy, bypass = sys.argv[1].encode(), b"<-loopback>;*.example"
print((struct.pack("<III", 0x46, 0, 3) + struct.pack("<I", len(proxy)) + proxy +
       struct.pack("<I", len(bypass)) + bypass + bytes(36)).hex())' "127.0.0.1:$1")
    site_wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
        /v DefaultConnectionSettings /t REG_BINARY /d "$settings" /f >/dev/null
}

# start_site_process NAME COMMAND...: COMMAND in the background, its output in NAME.out; waits for
# its "listening N" line and sets SITE_PORT to N.
start_site_process() {
    local name=$1 out=$WINDOWS_SITE/$1.out
    shift
    "$@" >"$out" 2>&1 &
    WINDOWS_SITE_PIDS+=($!)
    wait_until --alive $! 10 grep -q '^listening' "$out" ||
        site_fail "$name did not start: $(cat "$out")" || return 1
    SITE_PORT=$(awk '/^listening/ {print $2; exit}' "$out")
}

start_site_services() {
    build/tools/demo-data/demo-data "$WINDOWS_SITE/pharmacy.sqlite" "$WINDOWS_SITE/R14Izi.xlsx" \
        "$WINDOWS_SITE/expected-prices.csv" >/dev/null
    start_site_process price-server build/tools/price-server/price-server \
        --certificate "$WINDOWS_SITE/certificates/server.pem" \
        --key "$WINDOWS_SITE/certificates/server-key.pem" --port "$(cat "$WINDOWS_SITE/port")" \
        --serve "$WINDOWS_SITE_WORKBOOK_PATH" "$WINDOWS_SITE/R14Izi.xlsx" || return 1
    : >"$WINDOWS_SITE/proxy.log"
    start_site_process proxy python3 scripts/lib/connect-proxy.py "$WINDOWS_SITE/proxy.log" || return 1
    WINDOWS_SITE_PROXY_PORT=$SITE_PORT
    start_xvfb 1024x768x24 "$WINDOWS_SITE/xvfb.log" || return 1
    WINDOWS_SITE_PIDS+=("$XVFB_PID")
    openbox >"$WINDOWS_SITE/openbox.log" 2>&1 &
    WINDOWS_SITE_PIDS+=($!)
}

stop_site_services() {
    local pid
    for pid in "${WINDOWS_SITE_PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    WINDOWS_SITE_PIDS=()
}

# The materials whose prices are not the workbook's (of those the database knows).
wrong_prices() {
    sqlite3 "$WINDOWS_SITE/pharmacy.sqlite" <<SQL
create temp table expected (matnum text, price1 text, salp text);
.import --csv --skip 1 '$WINDOWS_SITE/expected-prices.csv' expected
select count(*) from expected e join mat00 n using (matnum)
 where n.price1 is null or n.salp is null or abs(n.price1 - cast(e.price1 as real)) > 0.0005
    or abs(n.salp - cast(e.salp as real)) > 0.0005;
SQL
}

# press_update_button PID WINDOW: clicks the button until a message box shows (the button is
# enabled only once the window has the workbook) and sets SITE_BOX to the box.
press_update_button() {
    local x y
    read -r x y < <(button_centre)
    SITE_BOX=""
    for _ in 1 2 3 4 5; do
        xdotool mousemove --window "$2" "$x" "$y" click 1
        SITE_BOX=$(wait_for_window 20 "$1" "^$(program_title)\$" "$2") && return 0
    done
    site_fail "no message box after the button: $(cat "$WINDOWS_SITE/program.log")"
}

# The installed program from its folder: the window shows, the workbook arrives in the user's
# local application data, the button writes every price, the success box shows, the workbook is
# gone after close and the program ends with 0.
run_installed_program() {
    local workbook pid window log=$WINDOWS_SITE/program.log
    workbook="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/price-updater/$(local_workbook_name)"
    (cd "$(site_installed)" && exec "$WINDOWS_WINE" price-updater.exe) >"$log" 2>&1 &
    pid=$!
    window=$(wait_for_window 120 "$pid" "^$(program_caption)\$") ||
        site_fail "no window appeared: $(cat "$log")" || return 1
    site_check "no workbook at $workbook" wait_until --alive "$pid" 120 test -f "$workbook" &&
        press_update_button "$pid" "$window" || return 1
    save_window root "$WINDOWS_SITE/message.png" >/dev/null
    site_check "$(wrong_prices) materials do not hold the workbook's prices" \
        test "$(wrong_prices)" = 0 &&
        site_check "the run stopped: $(cat "$log")" eval '! grep -q "update:" "$log"' || return 1
    xdotool key --window "$SITE_BOX" Return
    site_check "the box stayed" \
        wait_until 10 eval '! first_window "$pid" "^$(program_title)\$" "$window" >/dev/null' &&
        close_window "$pid" "$window" &&
        site_check "the workbook is still there after close" test ! -e "$workbook" &&
        site_check "the download did not go through the user's proxy" \
            grep -q "^localhost:$(cat "$WINDOWS_SITE/port")\$" "$WINDOWS_SITE/proxy.log"
}

test_installed_program() {
    local start=$SECONDS status=0 version
    version=$(windows_project_version)
    export WINEPREFIX=$WINDOWS_SITE/wine WINEDEBUG=-all
    unset WINEPATH QT_QPA_PLATFORM
    rm -rf "$WINEPREFIX"
    trap 'stop_site_services; stop_windows_price_servers; stop_test_postgres 2>/dev/null || true' EXIT
    # The prefix is made on the display: Wine's desktop keeps the display driver it started with.
    {
        start_site_services && "$WINDOWS_WINE" wineboot -i >/dev/null 2>&1 &&
            set_user_proxy "$WINDOWS_SITE_PROXY_PORT" && install_older_version &&
            site_install "$WINDOWS_INSTALLER" && check_installed "$version" &&
            run_installed_program &&
            site_wine "$(site_installed)/uninstall.exe" /S && check_uninstalled
    } || status=1
    stop_site_services
    "$WINDOWS_WINESERVER" -k 2>/dev/null || true
    WINDOWS_SUMMARY+=("installed program under Wine (upgrade, the whole job, uninstall): $((SECONDS - start)) s, $([ $status -eq 0 ] && echo passed || echo FAILED)")
    return $status
}
