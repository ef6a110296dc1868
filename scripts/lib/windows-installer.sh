# The Windows installer, sourced by scripts/windows-build after the Windows build: the install
# rules' programs with the DLLs and Qt plugins they load, stripped, optionally signed, in one
# NSIS installer.
source scripts/lib/program.sh

WINDOWS_INSTALLER_PACKAGES=(nsis osslsigncode)
WINDOWS_MINGW=x86_64-w64-mingw32

# The DLLs that `file` imports by name, one a line.
windows_imports() {
    "$WINDOWS_MINGW-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'
}

# Where a DLL that is not the system's is found: Qt's, and the compiler's runtime. Prints nothing
# for a DLL of the system.
windows_dll_source() {
    local runtime
    runtime=$(dirname "$("$WINDOWS_MINGW-g++-posix" -print-libgcc-file-name)")
    find "$WINDOWS_QT/bin" "$runtime" "/usr/$WINDOWS_MINGW/lib" -maxdepth 1 -iname "$1" \
        -print -quit 2>/dev/null || true
}

# stage_windows_install STAGE: what the install rules install, with every DLL that it imports
# (and they in turn) beside the programs, stripped.
stage_windows_install() {
    local stage=$1 queue file dll source
    rm -rf "$stage"
    cmake --install "$WINDOWS_BUILD" --prefix "$stage" >/dev/null
    mapfile -t queue < <(find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \))
    while [ ${#queue[@]} -gt 0 ]; do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        for dll in $(windows_imports "$file"); do
            [ -n "$(find "$stage" -maxdepth 1 -iname "$dll")" ] && continue
            source=$(windows_dll_source "$dll")
            [ -n "$source" ] || continue
            cp "$source" "$stage/"
            queue+=("$stage/$(basename "$source")")
        done
    done
    find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \) \
        -exec "$WINDOWS_MINGW-strip" --strip-unneeded {} +
}

# The uninstaller's Delete lines for each file that STAGE holds.
uninstall_file_lines() {
    local stage=$1 path
    (cd "$stage" && find . -type f | sort) | while read -r path; do
        path=${path#./}
        echo "Delete \"\$INSTDIR\\${path//\//\\}\""
    done
}

# The uninstaller's RMDir lines for each folder in STAGE, deepest first.
uninstall_folder_lines() {
    local stage=$1 path
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r path; do
        path=${path#./}
        echo "RMDir \"\$INSTDIR\\${path//\//\\}\""
    done
}

# sign_windows_file FILE: signs FILE in place with WINDOWS_SIGN_CERT and WINDOWS_SIGN_KEY and
# checks the signature against that certificate.
sign_windows_file() {
    osslsigncode sign -certs "$WINDOWS_SIGN_CERT" -key "$WINDOWS_SIGN_KEY" -h sha256 \
        -n "VORA price updater" -in "$1" -out "$1.signed" >/dev/null
    mv "$1.signed" "$1"
    osslsigncode verify -CAfile "$WINDOWS_SIGN_CERT" -in "$1" >/dev/null ||
        { echo "windows-build: the signature of $1 does not verify" >&2; return 1; }
}

windows_project_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WINDOWS_BUILD/CMakeCache.txt"
}

# make_nsis_installer STAGE VERSION OUTFILE [makensis options]: the installer of what STAGE holds.
make_nsis_installer() {
    local stage=$1 version=$2 outfile=$3 folder
    shift 3
    folder=$(dirname "$stage")  # beside the stage: the uninstall lines, the log
    uninstall_file_lines "$stage" >"$folder/uninstall-files.nsh"
    uninstall_folder_lines "$stage" >"$folder/uninstall-folders.nsh"
    local sign=()
    if [ -n "${WINDOWS_SIGN_CERT:-}" ]; then  # makensis runs it on the uninstaller it writes
        cat >"$folder/sign-uninstaller" <<SCRIPT
#!/usr/bin/env bash
set -euo pipefail
cd '$PWD'
source scripts/lib/windows-installer.sh
WINDOWS_SIGN_CERT='$WINDOWS_SIGN_CERT' WINDOWS_SIGN_KEY='$WINDOWS_SIGN_KEY'
sign_windows_file "\$1"
SCRIPT
        chmod +x "$folder/sign-uninstaller"
        sign=("-DSIGN=$folder/sign-uninstaller")
    fi
    makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$stage" \
        "-DARABIC_NAME=$(program_caption)" \
        "-DFILES=$folder/uninstall-files.nsh" "-DFOLDERS=$folder/uninstall-folders.nsh" "-DSIZE_KB=$(du -sk "$stage" | cut -f1)" \
        "-DRESOURCES=$PWD/resources" "-DOUTFILE=$outfile" "${sign[@]}" "$@" \
        resources/windows/installer.nsi >"$folder/makensis.log" 2>&1 ||
        { echo "windows-build: makensis failed; see $folder/makensis.log" >&2; return 1; }
}

# build_windows_installer: $WINDOWS_BUILD/price-updater-<version>-setup.exe; signed when
# WINDOWS_SIGN_CERT and WINDOWS_SIGN_KEY name a certificate and its key.
build_windows_installer() {
    local start=$SECONDS folder=$WINDOWS_BUILD/installer version file
    mkdir -p "$folder"
    version=$(windows_project_version)
    WINDOWS_INSTALLER=$PWD/$WINDOWS_BUILD/price-updater-$version-setup.exe
    stage_windows_install "$PWD/$folder/stage"
    if [ -n "${WINDOWS_SIGN_CERT:-}" ]; then
        for file in "$folder"/stage/*.exe; do sign_windows_file "$file"; done
    fi
    make_nsis_installer "$PWD/$folder/stage" "$version" "$WINDOWS_INSTALLER"
    [ -z "${WINDOWS_SIGN_CERT:-}" ] || sign_windows_file "$WINDOWS_INSTALLER"
    local signed=unsigned
    [ -z "${WINDOWS_SIGN_CERT:-}" ] || signed="signed and verified"
    WINDOWS_SUMMARY+=("installer $WINDOWS_INSTALLER: $(du -h "$WINDOWS_INSTALLER" | cut -f1), $(find "$folder/stage" -type f | wc -l) files of $(du -sh "$folder/stage" | cut -f1), $signed, made in $((SECONDS - start)) s")
}
