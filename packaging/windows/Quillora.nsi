; The setup for users: a per-user install, without administrator rights, into
; %LOCALAPPDATA%\Programs\Quillora. Built by the windows preset's package target,
; which passes the defines below (see cmake/WindowsInstallers.cmake).
;   PRODUCT_NAME VERSION VERSION_QUAD MAKER COPYRIGHT APP_ID
;   PROGRAM_FILE LOADER_FILE CLOSE_HELPER_FILE ICON_FILE SIDE_IMAGE MSI_UPGRADE_CODE OUT_FILE
; and, in a signed build, SIGNING_INCLUDE.

Unicode true
; NSIS makes a 32-bit setup by default, and the program is 64-bit only.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

; A signed build names its signing commands here: the uninstaller is signed
; before it is packed (so the one the setup writes carries the signature), and
; the setup once it is written.
!ifdef SIGNING_INCLUDE
!include "${SIGNING_INCLUDE}"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define UNINSTALLER "Desinstalar Quillora.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
; The runtime's client keys, per machine (its 32-bit view) and per user; pv is its version.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; The page the program itself sends a user to when the runtime is missing.
!define RUNTIME_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
; How long a running program is given to close its windows and end.
!define CLOSE_SECONDS 30

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
; An earlier install, wherever it went (/D=), is replaced in place.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${MAKER}"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_IMAGE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE_IMAGE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quillora.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(FinishRun)"

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.KeepDataPage un.KeepDataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "PortugueseBR"
!include texts-pt-BR.nsh

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalação do ${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "OriginalFilename" "${PRODUCT_NAME}-${VERSION}-x64-setup.exe"

Var RemoveUserData
Var RemoveUserDataBox

; Ends a running copy of the installed program before its files are touched: the
; user is asked (a silent run goes ahead), the program's windows are asked to
; close, so that it keeps its window state, and nothing is replaced until it has
; ended. When it does not end, the run stops with nothing changed.
!macro CLOSE_RUNNING_PROGRAM prefix
Function ${prefix}CloseRunningProgram
  InitPluginsDir
  ; The helper is the setup's own business, not a file of the program.
  SetDetailsPrint none
  File "/oname=$PLUGINSDIR\close_program.exe" "${CLOSE_HELPER_FILE}"
  SetDetailsPrint both
  nsExec::Exec '"$PLUGINSDIR\close_program.exe" check "$INSTDIR\Quillora.exe"'
  Pop $0
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDOK IDOK close
  Abort
  close:
  nsExec::Exec '"$PLUGINSDIR\close_program.exe" close "$INSTDIR\Quillora.exe" ${CLOSE_SECONDS}'
  Pop $0
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramStillRunning)" /SD IDCANCEL IDRETRY close
  Abort
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_PROGRAM ""
!insertmacro CLOSE_RUNNING_PROGRAM "un."

; The new file goes in under its own name first; the old one stays beside it
; until the new one is in place, and comes back if that fails.
!macro PUT_IN_PLACE name
  Delete "$INSTDIR\${name}.antigo"
  ClearErrors
  ${If} ${FileExists} "$INSTDIR\${name}"
    Rename "$INSTDIR\${name}" "$INSTDIR\${name}.antigo"
  ${EndIf}
  ${IfNot} ${Errors}
    Rename "$INSTDIR\${name}.novo" "$INSTDIR\${name}"
    ${If} ${Errors}
      Rename "$INSTDIR\${name}.antigo" "$INSTDIR\${name}"
      SetErrors
    ${EndIf}
  ${EndIf}
!macroend

; The shortcut carries the program's application identity, so that the taskbar
; groups its windows under the shortcut. NSIS has no instruction for it: the
; shell link's property store is written through COM.
Function SetShortcutIdentity
  Pop $R0 ; the shortcut's path
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .R1) i .R9'
  ${If} $R9 <> 0
    Return
  ${EndIf}
  System::Call '$R1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .R2) i .R9' ; IPersistFile
  ${If} $R9 = 0
    System::Call '$R2->5(w R0, i 2) i .R9' ; Load, read and write
    ${If} $R9 = 0
      System::Call '$R1->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .R3) i .R9' ; IPropertyStore
      ${If} $R9 = 0
        ; PKEY_AppUserModel_ID, and a PROPVARIANT of VT_LPWSTR (31).
        System::Call '*(&g16 "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .R4'
        System::Call '*(&w64 "${APP_ID}") p .R5'
        System::Call '*(&i2 31, &i2 0, &i4 0, p R5, p 0) p .R6'
        System::Call '$R3->6(p R4, p R6) i .R9' ; SetValue
        ${If} $R9 = 0
          System::Call '$R3->7() i .R9' ; Commit
          System::Call '$R2->6(p 0, i 1) i .R9' ; Save
        ${EndIf}
        System::Free $R6
        System::Free $R5
        System::Free $R4
        System::Call '$R3->2()'
      ${EndIf}
    ${EndIf}
    System::Call '$R2->2()'
  ${EndIf}
  System::Call '$R1->2()'
FunctionEnd

; Present when either of the runtime's client keys names a version.
Function RuntimeIsInstalled
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${RUNTIME_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    Push 0
  ${Else}
    Push 1
  ${EndIf}
FunctionEnd

; Present when the MSI has installed the program for the whole machine: any version of
; it, found by the upgrade code they all share.
Function MachineInstallIsPresent
  System::Call 'msi::MsiEnumRelatedProductsW(w "${MSI_UPGRADE_CODE}", i 0, i 0, w .R0) i .R1'
  ${If} $R1 = 0
    Push 1
  ${Else}
    Push 0
  ${EndIf}
FunctionEnd

Function .onInit
  ; A copy per user beside the machine's would be a second entry and a second
  ; shortcut, and would stay behind when IT updates theirs.
  Call MachineInstallIsPresent
  Pop $0
  ${If} $0 == 1
    MessageBox MB_OK|MB_ICONSTOP "$(MachineInstallPresent)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call RuntimeIsInstalled
  Pop $0
  ${If} $0 == 0
    ; The runtime is Microsoft's to install; the setup only points the way.
    MessageBox MB_YESNO|MB_ICONINFORMATION "$(RuntimeMissing)" /SD IDNO IDNO done
    ExecShell "open" "${RUNTIME_PAGE}"
    done:
  ${EndIf}
FunctionEnd

Section "Quillora" SectionProgram
  SectionIn RO
  Call CloseRunningProgram
  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=Quillora.exe.novo" "${PROGRAM_FILE}"
  File "/oname=WebView2Loader.dll.novo" "${LOADER_FILE}"
  ${If} ${Errors}
    Delete "$INSTDIR\Quillora.exe.novo"
    Delete "$INSTDIR\WebView2Loader.dll.novo"
    MessageBox MB_OK|MB_ICONSTOP "$(CopyFailed)" /SD IDOK
    Abort
  ${EndIf}
  !insertmacro PUT_IN_PLACE "WebView2Loader.dll"
  !insertmacro PUT_IN_PLACE "Quillora.exe"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$(CopyFailed)" /SD IDOK
    Abort
  ${EndIf}
  Delete "$INSTDIR\Quillora.exe.antigo"
  Delete "$INSTDIR\WebView2Loader.dll.antigo"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortCut "${SHORTCUT}" "$INSTDIR\Quillora.exe" "" "$INSTDIR\Quillora.exe" 0 SW_SHOWNORMAL "" "$(ShortcutDescription)"
  Push "${SHORTCUT}"
  Call SetShortcutIdentity

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quillora.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.KeepDataPage
  !insertmacro MUI_HEADER_TEXT "$(UninstallTitle)" "$(UninstallSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 60u "$(UninstallWhat)"
  Pop $0
  ${NSD_CreateCheckbox} 0 70u 100% 12u "$(UninstallRemoveData)"
  Pop $RemoveUserDataBox
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.KeepDataPageLeave
  ${NSD_GetState} $RemoveUserDataBox $RemoveUserData
FunctionEnd

Section "Uninstall"
  Call un.CloseRunningProgram
  Delete "$INSTDIR\Quillora.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\Quillora.exe.novo"
  Delete "$INSTDIR\WebView2Loader.dll.novo"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: the folder may hold what the user put there.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} $RemoveUserData == ${BST_CHECKED}
    RMDir /r "$APPDATA\${APP_ID}"
    RMDir /r "$LOCALAPPDATA\${APP_ID}"
  ${EndIf}
SectionEnd
