# The installed-program test, sourced by scripts/windows-build --test-installer: the installer of a
# test site on this machine, in a fresh Wine prefix, installs over an older version, runs the
# whole job in the installed program's window (Qt's windows platform on Xvfb with openbox, an
# SQLite pharmacy through Wine's ODBC bridge, the native price server reached as localhost through
# the user's proxy setting) and uninstalls.
source scripts/lib/ports.sh
source scripts/lib/x11.sh

WINDOWS_INSTALLED_PACKAGES=(openbox xvfb xdotool x11-utils sqlite3 python3 locales)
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

# arabic_system COMMAND...: COMMAND with the user interface language of an Arabic Windows (Wine
# takes it from the locale, made here for the test alone as the machine may have none).
arabic_system() {
    local locales=$WINDOWS_SITE/locales
    mkdir -p "$locales"
    [ -d "$locales/ar_SA.UTF-8" ] || localedef -i ar_SA -f UTF-8 "$locales/ar_SA.UTF-8" ||
        site_fail "localedef could not make the Arabic locale" || return 1
    # Bash itself warns that it cannot set that locale; the programs it starts can.
    LOCPATH=$locales LC_ALL=ar_SA.UTF-8 "$@"
}

# An installer of an older version with a file that the current one no longer has: installing the
# current one over it must leave none of the older files. It installs on an Arabic system, whose
# language the installer takes (an upgrade keeps it).
install_older_version() {
    local old=$WINDOWS_SITE/older
    rm -rf "$old" && mkdir -p "$old"
    cp -r "$WINDOWS_BUILD/installer/stage" "$old/stage"
    echo "left by the older version" >"$old/stage/obsolete.txt"
    make_nsis_installer "$old/stage" 0.1 "$old/setup.exe" '-XSetCompressor /FINAL zlib'
    arabic_system site_install "$old/setup.exe" || return 1
    site_check "the older version is not registered" test "$(site_registry DisplayVersion)" = 0.1 &&
        site_check "the installer on an Arabic system took $(site_registry InstallerLanguage), not Arabic (1025)" \
            test "$(site_registry InstallerLanguage)" = 1025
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

# The installed window program answers --version and --help on standard output, and --version in
# the console of cmd.exe that it is started from (a pseudo-terminal; the console's cursor moves
# are left out of what it shows).
check_program_answers() {
    local folder version bat=$WINDOWS_SITE/version.bat shown
    folder=$(site_installed)
    version="price-updater $(windows_project_version)"
    site_check "price-updater.exe --version printed something else than $version" \
        test "$(site_wine "$folder/price-updater.exe" --version | tr -d '\r')" = "$version" &&
        site_check "price-updater.exe --help printed no usage" \
            eval 'site_wine "$folder/price-updater.exe" --help | grep -q "^Usage: price-updater"' ||
        return 1
    printf '@"C:\\Program Files\\price-updater\\price-updater.exe" --version\r\n' >"$bat"
    shown=$(script -qc "$WINDOWS_WINE cmd /c $(windows_path "$bat" | sed 's/\\/\\\\/g')" /dev/null |
        sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r')
    site_check "price-updater.exe --version showed no version in cmd.exe's console: $shown" \
        grep -q "price-updater.*$(windows_project_version)" <<<"$shown"
}

# installed_digest: one digest of every file in the install's folder.
installed_digest() {
    (cd "$(site_installed)" && find . -type f -print0 | sort -z | xargs -0 sha256sum) | sha256sum |
        cut -d' ' -f1
}

# start_installed_program LOG: the installed window program from its folder, its output in LOG;
# sets SITE_PID and SITE_WINDOW once its window shows.
start_installed_program() {
    (cd "$(site_installed)" && exec "$WINDOWS_WINE" price-updater.exe) >"$1" 2>&1 &
    SITE_PID=$!
    SITE_WINDOW=$(wait_for_window 120 "$SITE_PID" "^$(program_caption)\$") ||
        site_fail "no window appeared: $(cat "$1")"
}

# site_status COMMAND...: prints COMMAND's exit status.
site_status() {
    local status=0
    "$@" >/dev/null 2>&1 || status=$?
    echo "$status"
}

# window_texts: every visible window's caption and texts, one window a line (window-text.exe).
window_texts() {
    site_wine "$PWD/$WINDOWS_BUILD/tools/window-text/window-text.exe" 2>/dev/null | tr -d '\r'
}

# uninstall_in_place ARGUMENTS...: prints the status of the uninstaller run where it is (_?=, which
# must stand unquoted at the end: through a batch file), rather than that of the copy it starts.
uninstall_in_place() {
    local bat=$WINDOWS_SITE/uninstall-in-place.bat
    printf '@"C:\\Program Files\\price-updater\\uninstall.exe" %s _?=C:\\Program Files\\price-updater\r\n@exit /b %%ERRORLEVEL%%\r\n' \
        "$*" >"$bat"
    site_status site_wine cmd /c "$(windows_path "$bat")"
}

# site_unchanged WHAT DIGEST: the install's files are those of DIGEST, its entry and shortcut there.
site_unchanged() {
    site_check "$1 changed the installed files" test "$(installed_digest)" = "$2" &&
        site_check "$1 removed the entry" test "$(site_registry DisplayVersion)" != "" &&
        site_check "$1 removed the shortcut" test -f "$(site_shortcut)"
}

# With the installed program open, an install over it and its uninstaller change nothing:
# silently they end with status 3; interactively they ask to close it (the box read by its text)
# and Cancel leaves everything. With /CLOSE the program ends as at the end of the session, with
# status 0 and no box, and the silent install goes on.
check_open_program_blocks() {
    local before status setup box log=$WINDOWS_SITE/open-program.log
    before=$(installed_digest)
    start_installed_program "$log" || return 1
    status=$(site_status site_wine "$WINDOWS_INSTALLER" /S)
    site_check "setup.exe /S beside the open program ended with $status, not 3" \
        test "$status" = 3 && site_unchanged "setup.exe /S" "$before" || return 1
    status=$(uninstall_in_place /S)
    site_check "uninstall.exe /S beside the open program ended with $status, not 3" \
        test "$status" = 3 && site_unchanged "uninstall.exe /S" "$before" || return 1

    "$WINDOWS_WINE" "$WINDOWS_INSTALLER" >/dev/null 2>&1 &
    setup=$!
    site_check "no box says that price-updater.exe runs: $(window_texts)" \
        wait_until --alive "$setup" 60 eval 'window_texts | grep -q "price-updater.exe"' &&
        box=$(wait_for_window 10 "$setup" .) || return 1
    save_window root "$WINDOWS_SITE/running-copy-box.png" >/dev/null
    # Pressed from the Windows side (a key typed on the X side may reach the program's window
    # first), again until the installer has ended.
    local window_text=$PWD/$WINDOWS_BUILD/tools/window-text/window-text.exe
    site_check "the installer did not end at its box's Cancel: $(window_texts)" wait_until 30 eval \
        'site_wine "$window_text" --press Cancel >/dev/null 2>&1; ! kill -0 "$setup" 2>/dev/null' ||
        return 1
    status=0
    wait "$setup" || status=$?
    site_check "the installer cancelled at the box ended with $status, not 3" test "$status" = 3 &&
        site_unchanged "the cancelled installer" "$before" || return 1

    status=$(site_status site_wine "$WINDOWS_INSTALLER" /S /CLOSE)
    site_check "setup.exe /S /CLOSE ended with $status" test "$status" = 0 || return 1
    # A box would keep it open: it ends by itself, without one.
    site_check "the program did not end at /CLOSE: $(cat "$log")" \
        wait_until 60 eval '! kill -0 "$SITE_PID" 2>/dev/null' || return 1
    status=0
    wait "$SITE_PID" || status=$?
    site_check "the program ended at /CLOSE with $status: $(cat "$log")" test "$status" = 0 &&
        check_installed "$(windows_project_version)"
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
            site_install "$WINDOWS_INSTALLER" && check_installed "$version" && check_program_answers &&
            run_installed_program && check_open_program_blocks &&
            site_wine "$(site_installed)/uninstall.exe" /S && check_uninstalled
    } || status=1
    stop_site_services
    "$WINDOWS_WINESERVER" -k 2>/dev/null || true
    WINDOWS_SUMMARY+=("installed program under Wine (an Arabic system, upgrade, the whole job, the program open during an install and an uninstall, uninstall): $((SECONDS - start)) s, $([ $status -eq 0 ] && echo passed || echo FAILED)")
    return $status
}
