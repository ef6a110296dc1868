; The Windows installer: the staged programs with the DLLs and Qt plugins they load, under
; Program Files for every user of the machine, a Start Menu shortcut, an uninstaller and an
; Add/Remove Programs entry. scripts/windows-build runs makensis with these defines:
;   VERSION   the project's version ("14.0")
;   ARABIC_NAME the program's Arabic name, its window's caption: the shortcut's and the entry's
;   STAGE     the folder that holds what is installed
;   FILES     a file of the uninstaller's Delete lines for what STAGE holds
;   FOLDERS   a file of its RMDir lines for the folders in STAGE, deepest first
;   SIZE_KB   what STAGE holds, in KiB
;   RESOURCES the project's resources/ folder
;   OUTFILE   the installer to write
;   SIGN      (optional) a command that signs the file it is given in place
; Installing over an installed copy runs its uninstaller first, in place, so that an upgrade
; leaves no file of the older version behind. /S installs and uninstalls silently.
;
; Neither ever leaves two builds or files nothing removes: while one of the three programs runs
; from the folder (of any user: a running program's file cannot be opened for writing), they ask
; to close it (Retry, or Cancel with nothing changed); silently they end with status 3 and change
; nothing, unless /CLOSE is given: then the window program of this user is asked to end as the
; end of the session asks it (its run stops after the batch being sent, no box is shown), and
; they go on once it has ended. A file that cannot be written stops the install (no Ignore).
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
AllowSkipFiles off
!ifdef SIGN
    !uninstfinalize '"${SIGN}" "%1"' = 0  ; the uninstaller is signed as it is written
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include x64.nsh

!define PROGRAM "price-updater"
!define VENDOR "VORA"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PROGRAM}"
!define SHORTCUT "$SMPROGRAMS\${ARABIC_NAME}.lnk"
; The status of a silent run that found a program running, or could not replace or remove a file.
!define STATUS_PROGRAM_RUNS 3
!define STATUS_FILES_LEFT 4
; How long an ended window program may take to finish the batch it is sending, in tenths of a second.
!define END_WAIT_TENTHS 1200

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
; The vendor's banners beside the welcome and finish pages (scripts/make-artwork draws it).
!define MUI_WELCOMEFINISHPAGE_BITMAP "${RESOURCES}/windows/installer-side.bmp"
!define MUI_ABORTWARNING
; Interactively the running copies are looked for as the installer's window is made, just
; before the first page, so that a program started while the language box was open is found too.
!define MUI_CUSTOMFUNCTION_GUIINIT InstallerWindowShown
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

LangString ProgramRuns ${LANG_ENGLISH} "$R9 is running (the price updater or one of its tools, perhaps for another user). Close it, then press Retry. Cancel leaves everything as it is."
LangString ProgramRuns ${LANG_ARABIC} "البرنامج $R9 يعمل الآن (برنامج تحديث الاسعار او احدى ادواته، ربما لمستخدم آخر). اغلقه ثم اضغط «اعادة المحاولة». «الغاء» يترك كل شيء كما هو."
LangString OlderNotRemoved ${LANG_ENGLISH} "The installed version could not be removed; nothing was changed."
LangString OlderNotRemoved ${LANG_ARABIC} "تعذرت ازالة النسخة المثبتة؛ لم يتغير شيء."
LangString FilesLeft ${LANG_ENGLISH} "Some files in $INSTDIR could not be removed. The uninstaller stays there for another try."
LangString FilesLeft ${LANG_ARABIC} "تعذرت ازالة بعض الملفات في $INSTDIR. يبقى برنامج الازالة هناك لمحاولة اخرى."

Var endAsked  ; "1" once the window program was asked to end

; FIRST_RUNNING UN: a function that sets $R9 to the first of the three programs in $INSTDIR that
; runs, or to "", and one that waits for every one of them to end, asking (or, with /CLOSE, ending)
; as the head of this file says. For the installer (UN empty) and the uninstaller (UN "un.").
!macro RUNNING_COPIES UN
Function ${UN}FirstRunningProgram
    Push $0
    StrCpy $R9 ""
    ${ForEach} $1 1 3 + 1
        ${Select} $1
            ${Case} 1
                StrCpy $2 "price-updater.exe"
            ${Case} 2
                StrCpy $2 "price-check.exe"
            ${Case} 3
                StrCpy $2 "price-history.exe"
        ${EndSelect}
        ${If} $R9 == ""
        ${AndIf} ${FileExists} "$INSTDIR\$2"
            ClearErrors
            FileOpen $0 "$INSTDIR\$2" a
            ${If} ${Errors}
                StrCpy $R9 $2
            ${Else}
                FileClose $0
            ${EndIf}
        ${EndIf}
    ${Next}
    Pop $0
FunctionEnd

; Asks this user's window program to end as the end of the session does, and waits for it.
Function ${UN}EndWindowProgram
    StrCpy $endAsked "1"
    System::Call 'user32::FindWindowW(p 0, w "${ARABIC_NAME}") p .r0'
    ${If} $0 P<> 0
        System::Call 'user32::SendMessageTimeoutW(p r0, i ${WM_QUERYENDSESSION}, p 0, p 1, i 2, i 10000, *p .r1)'
    ${EndIf}
    ${ForEach} $1 1 ${END_WAIT_TENTHS} + 1
        Call ${UN}FirstRunningProgram
        ${IfThen} $R9 != "price-updater.exe" ${|} ${Break} ${|}
        Sleep 100
    ${Next}
FunctionEnd

Function ${UN}CloseRunningCopies
    ${Do}
        Call ${UN}FirstRunningProgram
        ${IfThen} $R9 == "" ${|} ${Break} ${|}
        ${GetParameters} $0
        ClearErrors
        ${GetOptions} $0 "/CLOSE" $1
        ${If} $R9 == "price-updater.exe"
        ${AndIfNot} ${Errors}
        ${AndIf} $endAsked != "1"
            Call ${UN}EndWindowProgram
            ${Continue}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRuns)" /SD IDCANCEL IDRETRY +3
        SetErrorLevel ${STATUS_PROGRAM_RUNS}
        Quit
    ${Loop}
FunctionEnd
!macroend
!insertmacro RUNNING_COPIES ""
!insertmacro RUNNING_COPIES "un."

; The language box's choice is the system's user interface language: Arabic on an Arabic
; system, English elsewhere; an upgrade keeps the language of the install.
Function SystemLanguage
    System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
    IntOp $0 $0 & 0x3FF  ; the primary language
    ${If} $0 = 0x01
        StrCpy $LANGUAGE ${LANG_ARABIC}
    ${Else}
        StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${EndIf}
FunctionEnd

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
    Call SystemLanguage
    !insertmacro MUI_LANGDLL_DISPLAY
    ${If} ${Silent}
        Call CloseRunningCopies
    ${EndIf}
FunctionEnd

Function InstallerWindowShown
    Call CloseRunningCopies
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    !insertmacro MUI_UNGETLANGUAGE
    Call un.CloseRunningCopies
FunctionEnd

Section "Install"
    ; Again: a program may have been started while the pages were shown.
    Call CloseRunningCopies
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ; _?= runs it where it is and waits for it; it then leaves only itself.
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR' $0
        ${If} $0 != 0
            MessageBox MB_OK|MB_ICONSTOP "$(OlderNotRemoved)" /SD IDOK
            SetErrorLevel ${STATUS_FILES_LEFT}
            Quit
        ${EndIf}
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
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallerLanguage" $LANGUAGE
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there is removed: a folder the user chose keeps its other files.
; A file that cannot be removed keeps the uninstaller, the shortcut and the entry for another try.
Section "Uninstall"
    Call un.CloseRunningCopies
    ClearErrors
    !include "${FILES}"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(FilesLeft)" /SD IDOK
        SetErrorLevel ${STATUS_FILES_LEFT}
        Quit
    ${EndIf}
    !include "${FOLDERS}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "${SHORTCUT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
