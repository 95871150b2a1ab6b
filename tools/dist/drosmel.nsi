; The setup program of drosmel, built by tools/dist/make_dist.sh.
; makensis -DVERSION=1.6 -DSTAGE64=<64-bit package folder> -DSTAGE32=<32-bit package folder> -DOUTFILE=<setup.exe>
;
; drosmel resolves \lum\start, \lum\log and the example alarm.job against its
; current directory, so its shortcuts start it in the root of the drive that
; holds \lum: the Windows drive unless the administrator names another.
;
; Silent install: /S, with /AUTOSTART or /NOAUTOSTART to start drosmel at
; every logon or not, /LUMDRIVE=D: for the drive of \lum, and /D=folder
; (last, unquoted) for another installation folder. An upgrade keeps what
; is installed: the logon start as it is, and the drive of \lum remembered
; in the uninstall key.
;
; A drosmel that runs while its files are replaced or removed is asked to
; end first, by its own Exit command. Exit codes of both programs: 0 done,
; 1 cancelled by the user, 2 a file could not be written or removed, 3
; drosmel still runs, 4 a wrong switch.

Unicode true
; A 32-bit setup runs on both; it installs the build that fits the Windows.
Target x86-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
; A file that cannot be replaced stops the setup: Retry or Cancel, never a
; skipped file; a silent run stops with exit code 2.
AllowSkipFiles off

!include "x64.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define APP "Kelbrin Alarm Watchdir"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\drosmel"
!define COPYRIGHT "Copyright (C) 2026 Kelbrin"
; How long running drosmel windows are given to end.
!define CLOSE_WAIT_MS 10000
!define EXIT_STILL_RUNNING 3
!define EXIT_WRONG_SWITCH 4

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Kelbrin\drosmel"
ShowInstDetails show

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "CompanyName" "Kelbrin"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

Var AutoStart
Var AutoStartBox
Var LumDrive
Var LumDriveField

Page directory
Page custom OptionsPage OptionsPageLeave
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Asks every drosmel of this session to end by its own Exit command (IDOK,
; as its Exit button sends it) and waits for each process to end, at most
; CLOSE_WAIT_MS in all. A drosmel is found by its main window's title, as
; drosmel finds a running instance, and by its dialog class, so that a
; folder window of that name is not taken for one. While a drosmel window
; is disabled it shows a dialog of its own (Settings, About) and would end
; only once the user closes it: then none is asked yet, so that a setup
; which gives up leaves every drosmel running as it was.
; Pushes 0 when no drosmel is left, else 1. Uses $R0 to $R9.
!macro DEFINE_CLOSE_DROSMEL PREFIX
Function ${PREFIX}CloseDrosmel
  System::Call 'kernel32::GetTickCount() i .R9'
  IntOp $R9 $R9 + ${CLOSE_WAIT_MS}

  ; Until no drosmel window is disabled, or the time is up.
  ${Do}
    StrCpy $R1 0
    StrCpy $R0 0
    ${Do}
      FindWindow $R0 "#32770" "${APP}" "" $R0
      ${If} $R0 <> 0
        System::Call 'user32::IsWindowEnabled(p R0) i .R2'
        ${IfThen} $R2 = 0 ${|} StrCpy $R1 1 ${|}
      ${EndIf}
    ${LoopUntil} $R0 = 0
    ${If} $R1 = 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::GetTickCount() i .R2'
    IntOp $R2 $R9 - $R2
    ${If} $R2 <= 0
      DetailPrint "${APP} shows a dialog and cannot end now"
      Push 1
      Return
    ${EndIf}
    Sleep 250
  ${Loop}

  ; Every window and its process first, then each is asked in turn and
  ; waited for: asking changes the list of windows.
  StrCpy $R3 0
  StrCpy $R0 0
  ${Do}
    FindWindow $R0 "#32770" "${APP}" "" $R0
    ${If} $R0 <> 0
      System::Call 'user32::GetWindowThreadProcessId(p R0, *i .R4)'
      ; SYNCHRONIZE: enough to wait for the end.
      System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R4) p .R5'
      Push $R0
      Push $R5
      IntOp $R3 $R3 + 1
    ${EndIf}
  ${LoopUntil} $R0 = 0

  StrCpy $R6 0
  ${DoWhile} $R3 > 0
    Pop $R5
    Pop $R0
    IntOp $R3 $R3 - 1
    ${If} $R6 = 0
      DetailPrint "Asking ${APP} to end"
      System::Call 'user32::PostMessage(p R0, i ${WM_COMMAND}, p 1, p 0)'
      System::Call 'kernel32::GetTickCount() i .R2'
      IntOp $R2 $R9 - $R2
      ${If} $R2 < 0
        StrCpy $R2 0
      ${EndIf}
      ${If} $R5 <> 0
        System::Call 'kernel32::WaitForSingleObject(p R5, i R2) i .R7'
        ${IfThen} $R7 <> 0 ${|} StrCpy $R6 1 ${|}
      ${EndIf}
    ${EndIf}
    ${If} $R5 <> 0
      System::Call 'kernel32::CloseHandle(p R5)'
    ${EndIf}
  ${Loop}
  ${If} $R6 <> 0
    DetailPrint "${APP} did not end"
    Push 1
    Return
  ${EndIf}

  ; A window whose process could not be opened is waited for by itself.
  ${Do}
    FindWindow $R0 "#32770" "${APP}"
    ${If} $R0 = 0
      Push 0
      Return
    ${EndIf}
    System::Call 'kernel32::GetTickCount() i .R2'
    IntOp $R2 $R9 - $R2
    ${If} $R2 <= 0
      DetailPrint "${APP} did not end"
      Push 1
      Return
    ${EndIf}
    Sleep 250
  ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_DROSMEL ""
!insertmacro DEFINE_CLOSE_DROSMEL "un."

; Every drosmel of this session has ended, or the run stops here with
; EXIT_STILL_RUNNING; an interactive run offers to try again.
!macro STOP_DROSMEL PREFIX
  retry_close:
  Call ${PREFIX}CloseDrosmel
  Pop $0
  ${If} $0 <> 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${APP} is still running and could not end within 10 seconds (it may show a dialog, such as its Settings).$\r$\n$\r$\nClose it and press Retry, or Cancel to stop; no file has been changed." \
      /SD IDCANCEL IDRETRY retry_close
    SetErrorLevel ${EXIT_STILL_RUNNING}
    Abort "${APP} is still running; no file has been changed."
  ${EndIf}
!macroend

; The event source "drosmel" of the Application log: its messages are the
; message table in the installed drosmel.exe, of all three types (error,
; warning, information). drosmel reports its events without it too; the
; event viewer then shows their texts without their sentences.
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\drosmel"
!macro REGISTER_EVENT_SOURCE
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\drosmel.exe"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7
!macroend
!macro REMOVE_EVENT_SOURCE
  DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
!macroend

; $0 as a drive letter with its colon ("D:"), from "d", "D:" or "D:\", when
; that drive exists; else "".
Function NormaliseDrive
  StrCpy $1 $0 1
  StrCpy $2 $0 "" 1
  StrCpy $0 ""
  ${If} $2 != ""
  ${AndIf} $2 != ":"
  ${AndIf} $2 != ":\"
    Return
  ${EndIf}
  ; StrCmp ignores case: the loop finds the capital letter.
  StrCpy $3 0
  ${Do}
    StrCpy $4 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" 1 $3
    ${If} $4 == ""
      Return
    ${EndIf}
    ${If} $4 == $1
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  ; DRIVE_NO_ROOT_DIR (1) and DRIVE_UNKNOWN (0): no such drive.
  System::Call 'kernel32::GetDriveType(t "$4:\") i .r5'
  ${If} $5 > 1
    StrCpy $0 "$4:"
  ${EndIf}
FunctionEnd

Function .onInit
  ; /D= has set $INSTDIR before this runs; only the default is moved.
  ${If} ${RunningX64}
    SetRegView 64
    ${If} $INSTDIR == "$PROGRAMFILES\Kelbrin\drosmel"
      StrCpy $INSTDIR "$PROGRAMFILES64\Kelbrin\drosmel"
    ${EndIf}
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\Kelbrin\drosmel"
    StrCpy $INSTDIR $0
  ${EndIf}

  ; What is installed stays unless a switch says otherwise: the logon start
  ; as the common Startup folder has it, the drive of \lum as the uninstall
  ; key remembers it (the Windows drive for a first installation).
  SetShellVarContext all
  ${If} ${FileExists} "$SMSTARTUP\${APP}.lnk"
    StrCpy $AutoStart 1
  ${Else}
    StrCpy $AutoStart 0
  ${EndIf}
  ReadRegStr $LumDrive HKLM "${UNINSTALL_KEY}" "LumDrive"
  ${If} $LumDrive == ""
    StrCpy $LumDrive $WINDIR 2
  ${EndIf}

  ${GetParameters} $R9
  ClearErrors
  ${GetOptions} $R9 "/AUTOSTART" $0
  ${IfNot} ${Errors}
    StrCpy $AutoStart 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R9 "/NOAUTOSTART" $0
  ${IfNot} ${Errors}
    ClearErrors
    ${GetOptions} $R9 "/AUTOSTART" $0
    ${IfNot} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "/AUTOSTART and /NOAUTOSTART cannot both be given." /SD IDOK
      SetErrorLevel ${EXIT_WRONG_SWITCH}
      Abort
    ${EndIf}
    StrCpy $AutoStart 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R9 "/LUMDRIVE=" $0
  ${IfNot} ${Errors}
    StrCpy $LumDrive $0
  ${EndIf}
  ; The page tells an interactive run; a silent one stops before it changes
  ; anything.
  ${If} ${Silent}
    StrCpy $0 $LumDrive
    Call NormaliseDrive
    ${If} $0 == ""
      SetErrorLevel ${EXIT_WRONG_SWITCH}
      Abort
    ${EndIf}
    StrCpy $LumDrive $0
  ${EndIf}
FunctionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Function OptionsPage
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "drosmel watches its folder only while it runs. On an alarm server it is usually started at every logon, for every user who logs on."
  Pop $0
  ${NSD_CreateCheckbox} 0 28u 100% 12u "Start ${APP} at logon"
  Pop $AutoStartBox
  ${If} $AutoStart = 1
    ${NSD_Check} $AutoStartBox
  ${EndIf}
  ${NSD_CreateLabel} 0 56u 100% 24u "drosmel works on the drive that holds \lum (its watch folder, archives and log); its shortcuts start it in that drive's root."
  Pop $0
  ${NSD_CreateLabel} 0 84u 70u 12u "Drive of \lum:"
  Pop $0
  ${NSD_CreateText} 72u 82u 24u 12u $LumDrive
  Pop $LumDriveField
  nsDialogs::Show
FunctionEnd

Function OptionsPageLeave
  ${NSD_GetState} $AutoStartBox $0
  ${If} $0 = ${BST_CHECKED}
    StrCpy $AutoStart 1
  ${Else}
    StrCpy $AutoStart 0
  ${EndIf}
  ${NSD_GetText} $LumDriveField $0
  StrCpy $6 $0
  Call NormaliseDrive
  ${If} $0 == ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "There is no drive $\"$6$\". Give the letter of the drive that holds \lum, such as C: or D:."
    Abort
  ${EndIf}
  StrCpy $LumDrive $0
FunctionEnd

Section "drosmel"
  SetShellVarContext all
  !insertmacro STOP_DROSMEL ""

  ; The program first: when it cannot be replaced (a drosmel that still
  ; runs in another session holds it), nothing else has changed.
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "${STAGE64}\drosmel.exe"
  ${Else}
    File "${STAGE32}\drosmel.exe"
  ${EndIf}
  File "${STAGE64}\README.txt"
  File "${STAGE64}\CHANGES.txt"
  SetOutPath "$INSTDIR\examples"
  File "${STAGE64}\examples\*.job"

  ; The settings file in the Windows directory, where drosmel and other tools
  ; look for it: made with the six defaults when missing, and open to the
  ; local Users group (S-1-5-32-545), whose members cannot write the Windows
  ; directory otherwise. An existing one is left as it is, its rights too,
  ; which an administrator may have narrowed.
  ${IfNot} ${FileExists} "$WINDIR\drosmel.ini"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "WatchDir" "\lum\start"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "WatchFile" "*.job"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "DoneDir" "\lum\start\done"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "ErrorDir" "\lum\start\error"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "WatchTimeout" "2"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "ShowMaxItems" "500"
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$WINDIR\drosmel.ini" /grant *S-1-5-32-545:M'
    Pop $0
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; A shortcut's working directory is the output path at the time it is
  ; made: the root of the drive of \lum. SetOutPath drops a trailing
  ; backslash, and a bare "D:" would mean that drive's current directory,
  ; so the root is given as "D:\.".
  SetOutPath "$LumDrive\."
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortCut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\drosmel.exe"
  CreateShortCut "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk" "$INSTDIR\uninstall.exe"
  ${If} $AutoStart = 1
    CreateShortCut "$SMSTARTUP\${APP}.lnk" "$INSTDIR\drosmel.exe"
  ${Else}
    Delete "$SMSTARTUP\${APP}.lnk"
  ${EndIf}

  ; The installed folder's size in KiB, as Apps & features shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kelbrin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\drosmel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "LumDrive" "$LumDrive"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro REGISTER_EVENT_SOURCE
SectionEnd

; The program's own data stays: the settings file drosmel.ini in the Windows
; directory and everything under \lum belong to the user and the sibling
; programs.
Section "Uninstall"
  SetShellVarContext all
  !insertmacro STOP_DROSMEL "un."

  ; The program first: while a drosmel in another session holds it, nothing
  ; is removed.
  retry_delete:
  ClearErrors
  Delete "$INSTDIR\drosmel.exe"
  ${If} ${Errors}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "$INSTDIR\drosmel.exe could not be removed: ${APP} may still run in another session.$\r$\n$\r$\nClose it there and press Retry, or Cancel to stop; nothing has been removed." \
      /SD IDCANCEL IDRETRY retry_delete
    SetErrorLevel 2
    Abort "$INSTDIR\drosmel.exe could not be removed; nothing has been removed."
  ${EndIf}

  Delete "$SMSTARTUP\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"

  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\CHANGES.txt"
  Delete "$INSTDIR\examples\alarm.job"
  Delete "$INSTDIR\examples\qro.job"
  Delete "$INSTDIR\examples\lum.job"
  Delete "$INSTDIR\examples\php.job"
  RMDir "$INSTDIR\examples"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\Kelbrin"
  RMDir "$PROGRAMFILES\Kelbrin"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro REMOVE_EVENT_SOURCE
SectionEnd
