; The Windows installer: the staged programs with the DLLs and Qt plugins they load, under
; Program Files for every user of the machine, a Start Menu shortcut, an uninstaller and an
; Add/Remove Programs entry. scripts/windows-build runs makensis with these defines:
;   VERSION   the project's version ("14.0")
;   ARABIC_NAME the program's Arabic name, its window's caption: the shortcut's and the entry's
;   STAGE     the folder that holds what is installed
;   FILES     a file of the uninstaller's Delete and RMDir lines for what STAGE holds
;   SIZE_KB   what STAGE holds, in KiB
;   RESOURCES the project's resources/ folder
;   OUTFILE   the installer to write
;   SIGN      (optional) a command that signs the file it is given in place
; Installing over an installed copy runs its uninstaller first, in place, so that an upgrade
; leaves no file of the older version behind. /S installs and uninstalls silently.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!ifdef SIGN
    !uninstfinalize '"${SIGN}" "%1"' = 0  ; the uninstaller is signed as it is written
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh

!define PROGRAM "price-updater"
!define VENDOR "VORA"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PROGRAM}"
!define SHORTCUT "$SMPROGRAMS\${ARABIC_NAME}.lnk"

Name "${ARABIC_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PROGRAM}"
BrandingText "${VENDOR} ${PROGRAM} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "VORA price updater"
VIAddVersionKey /LANG=0 "CompanyName" "${VENDOR}"
VIAddVersionKey /LANG=0 "FileDescription" "Installs the VORA price updater"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${VENDOR}"

!define MUI_ICON "${RESOURCES}/windows/price-updater.ico"
!define MUI_UNICON "${RESOURCES}/windows/price-updater.ico"
!define MUI_ABORTWARNING
; The language chosen at install is the uninstaller's too.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Arabic"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "64-bit Windows is needed." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
    ; An installed copy is upgraded where it is.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
    !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "Install"
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ; _?= runs it where it is and waits for it; it then leaves only itself.
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
        Delete "$INSTDIR\uninstall.exe"
    ${EndIf}
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\price-updater.exe" "" "$INSTDIR\price-updater.exe" 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${ARABIC_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\price-updater.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there is removed: a folder the user chose keeps its other files.
Section "Uninstall"
    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "${SHORTCUT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
