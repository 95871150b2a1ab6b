; The setup program of drosmel, built by tools/dist/make_dist.sh.
; makensis -DVERSION=1.6 -DSTAGE64=<64-bit package folder> -DSTAGE32=<32-bit package folder> -DOUTFILE=<setup.exe>
;
; drosmel resolves \lum\start, \lum\log and the example alarm.job against its
; current directory, so its shortcuts start it in the root of the drive that
; holds \lum: the Windows drive unless the administrator names another.
;
; Silent install: /S, with /AUTOSTART or /NOAUTOSTART to start drosmel at
; every logon or not, /LUMDRIVE=D: for the drive of \lum, /NORESTART to
; leave stopped the drosmel that an upgrade ended, and /D=folder (last,
; unquoted) for another installation folder. An upgrade keeps what is
; installed: the logon start as it is, and the drive of \lum remembered in
; the uninstall key. Any other switch is refused before anything changes.
;
; A drosmel that runs while its files are replaced or removed is asked to
; end first, by its own Exit command, and only when it answers; the setup
; starts each one it ended again, as its shortcut starts it. Exit codes of
; both programs: 0 done, 1 cancelled by the user, 2 a file could not be
; written or removed, 3 drosmel still runs, 4 a wrong switch.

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
; How long running drosmel windows are given to end, and how long one is
; given to answer before it counts as not answering.
!define CLOSE_WAIT_MS 10000
!define ANSWER_WAIT_MS 1000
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
; The drosmels this run ended, to be started again: for each, the access
; token of its process ("0" when it could not be had), each followed by a
; blank.
Var Ended
Var NoRestart

Page directory
Page custom OptionsPage OptionsPageLeave
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Asks every drosmel of this session to end by its own Exit command (IDOK,
; as its Exit button sends it) and waits for each process to end, at most
; CLOSE_WAIT_MS in all. A drosmel is found by its main window's title, as
; drosmel finds a running instance, and by its dialog class, so that a
; folder window of that name is not taken for one. None is asked until
; every one can end now: a disabled drosmel window shows a dialog of its
; own (Settings, About) and would end only once the user closes it, and
; one that does not answer within ANSWER_WAIT_MS (hung, or stopped) would
; find the Exit waiting whenever it answers again, long after the setup
; gave up. So a run that gives up before asking leaves every drosmel
; running as it was. The setup keeps the access token of each drosmel that
; ended in $Ended, to start it again as it ran.
; Pushes 0 when no drosmel is left, 1 while one shows a dialog, 2 while one
; does not answer, 3 when one was asked and did not end in time. Uses $R0
; to $R9.
!macro DEFINE_CLOSE_DROSMEL PREFIX
Function ${PREFIX}CloseDrosmel
  System::Call 'kernel32::GetTickCount() i .R9'
  IntOp $R9 $R9 + ${CLOSE_WAIT_MS}

  ; Until every drosmel window is enabled and answers, or the time is up.
  ${Do}
    StrCpy $R1 0
    StrCpy $R0 0
    ${Do}
      FindWindow $R0 "#32770" "${APP}" "" $R0
      ${If} $R0 <> 0
      ${AndIf} $R1 = 0
        System::Call 'user32::IsWindowEnabled(p R0) i .R2'
        ${If} $R2 = 0
          StrCpy $R1 1
        ${Else}
          ; WM_NULL asks nothing; SMTO_ABORTIFHUNG.
          System::Call 'user32::SendMessageTimeout(p R0, i 0, p 0, p 0, i 2, i ${ANSWER_WAIT_MS}, *p .R3) p .R2'
          ${IfThen} $R2 = 0 ${|} StrCpy $R1 2 ${|}
        ${EndIf}
      ${EndIf}
    ${LoopUntil} $R0 = 0
    ${If} $R1 = 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::GetTickCount() i .R2'
    IntOp $R2 $R9 - $R2
    ${If} $R2 <= 0
      ${If} $R1 = 1
        DetailPrint "${APP} shows a dialog and cannot end now"
      ${Else}
        DetailPrint "${APP} does not answer; it has not been asked to end"
      ${EndIf}
      Push $R1
      Return
    ${EndIf}
    Sleep 250
  ${Loop}

  ; Every window, its process and (for the setup) its token first, then
  ; each is asked in turn and waited for: asking changes the list of
  ; windows.
  StrCpy $R3 0
  StrCpy $R0 0
  ${Do}
    FindWindow $R0 "#32770" "${APP}" "" $R0
    ${If} $R0 <> 0
      System::Call 'user32::GetWindowThreadProcessId(p R0, *i .R4)'
      ; SYNCHRONIZE, enough to wait for the end, and
      ; PROCESS_QUERY_LIMITED_INFORMATION for the token.
      System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i R4) p .R5'
      ${If} $R5 = 0
        System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R4) p .R5'
      ${EndIf}
      StrCpy $R8 0
      !if "${PREFIX}" == ""
        ${If} $R5 <> 0
          ; TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY
          System::Call 'advapi32::OpenProcessToken(p R5, i 0xB, *p .R8) i .R7'
          ${IfThen} $R7 = 0 ${|} StrCpy $R8 0 ${|}
        ${EndIf}
      !endif
      Push $R0
      Push $R5
      Push $R8
      IntOp $R3 $R3 + 1
    ${EndIf}
  ${LoopUntil} $R0 = 0

  StrCpy $R6 0
  StrCpy $R1 0
  ${DoWhile} $R3 > 0
    Pop $R8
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
        ${If} $R7 = 0
          !if "${PREFIX}" == ""
            StrCpy $Ended "$Ended$R8 "
            StrCpy $R8 0
          !endif
        ${Else}
          StrCpy $R6 1
        ${EndIf}
      ${Else}
        ; Waited for by its window below.
        IntOp $R1 $R1 + 1
      ${EndIf}
    ${EndIf}
    ${If} $R8 <> 0
      System::Call 'kernel32::CloseHandle(p R8)'
    ${EndIf}
    ${If} $R5 <> 0
      System::Call 'kernel32::CloseHandle(p R5)'
    ${EndIf}
  ${Loop}
  ${If} $R6 <> 0
    DetailPrint "${APP} did not end"
    Push 3
    Return
  ${EndIf}

  ; A window whose process could not be opened is waited for by itself.
  ${Do}
    FindWindow $R0 "#32770" "${APP}"
    ${If} $R0 = 0
      !if "${PREFIX}" == ""
        ${DoWhile} $R1 > 0
          StrCpy $Ended "$Ended0 "
          IntOp $R1 $R1 - 1
        ${Loop}
      !endif
      Push 0
      Return
    ${EndIf}
    System::Call 'kernel32::GetTickCount() i .R2'
    IntOp $R2 $R9 - $R2
    ${If} $R2 <= 0
      DetailPrint "${APP} did not end"
      Push 3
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
  ${If} $0 = 1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${APP} is still running and cannot end now: it shows a dialog, such as its Settings.$\r$\n$\r$\nClose it and press Retry, or Cancel to stop; no file has been changed." \
      /SD IDCANCEL IDRETRY retry_close
  ${ElseIf} $0 = 2
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${APP} does not answer, so it has not been asked to end; it runs on as it was.$\r$\n$\r$\nPress Retry once its window answers again, or Cancel to stop; no file has been changed." \
      /SD IDCANCEL IDRETRY retry_close
  ${ElseIf} $0 = 3
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${APP} is still running: it was asked to end and did not end within 10 seconds.$\r$\n$\r$\nClose it and press Retry, or Cancel to stop; no file has been changed." \
      /SD IDCANCEL IDRETRY retry_close
  ${EndIf}
  ${If} $0 <> 0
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

; The first switch of the parameters $R9 that the program does not know, in
; $R0, or "" when it knows them all. KNOWN names the switches, each between
; blanks; one that takes a value is named with its "=" ("/LUMDRIVE="). The
; names are compared in any letter case, as GetOptions reads them; /D= and
; _?=, with everything after them, are taken off the parameters by NSIS
; itself. Uses $R1 to $R6.
!macro DEFINE_UNKNOWN_SWITCH PREFIX KNOWN
Function ${PREFIX}UnknownSwitch
  StrCpy $R0 ""
  StrCpy $R1 $R9
  ${Do}
    ${Do}
      StrCpy $R2 $R1 1
      ${If} $R2 != " "
        ${Break}
      ${EndIf}
      StrCpy $R1 $R1 "" 1
    ${Loop}
    ${If} $R1 == ""
      Return
    ${EndIf}
    ; The switch, up to its blank; its name, up to its "=".
    StrCpy $R3 0
    StrCpy $R4 ""
    ${Do}
      IntOp $R3 $R3 + 1
      StrCpy $R2 $R1 1 $R3
      ${If} $R2 == "="
      ${AndIf} $R4 == ""
        IntOp $R4 $R3 + 1
      ${EndIf}
      ${If} $R2 == " "
      ${OrIf} $R2 == ""
        ${Break}
      ${EndIf}
    ${Loop}
    StrCpy $R2 $R1 $R3
    StrCpy $R1 $R1 "" $R3
    ${If} $R4 == ""
      StrCpy $R4 " $R2 "
    ${Else}
      StrCpy $R4 $R2 $R4
      StrCpy $R4 " $R4 "
    ${EndIf}
    StrLen $R5 $R4
    StrCpy $R6 0
    ${Do}
      StrCpy $R3 " ${KNOWN} " $R5 $R6
      ${If} $R3 == $R4
        ${Break}
      ${EndIf}
      ${If} $R3 == ""
        StrCpy $R0 $R2
        Return
      ${EndIf}
      IntOp $R6 $R6 + 1
    ${Loop}
  ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_UNKNOWN_SWITCH "" "/S /NCRC /AUTOSTART /NOAUTOSTART /NORESTART /LUMDRIVE="
!insertmacro DEFINE_UNKNOWN_SWITCH "un." "/S /NCRC"

; Starts every drosmel this run ended again, as its Start-menu shortcut
; starts it: the installed program, in the root of the drive of \lum. Each
; runs with the access token of the drosmel it replaces, so that the user's
; drosmel does not get the rights of a setup that runs elevated; where that
; token cannot be had or used, it runs as the setup runs. Nothing is
; started with /NORESTART. Uses $R0 to $R8.
Function RestartDrosmel
  ${Do}
    ${If} $Ended == ""
      Return
    ${EndIf}
    StrCpy $R1 0
    ${Do}
      StrCpy $R2 $Ended 1 $R1
      ${If} $R2 == " "
      ${OrIf} $R2 == ""
        ${Break}
      ${EndIf}
      IntOp $R1 $R1 + 1
    ${Loop}
    StrCpy $R0 $Ended $R1
    IntOp $R1 $R1 + 1
    StrCpy $Ended $Ended "" $R1

    StrCpy $R3 0
    ${If} $NoRestart = 1
      StrCpy $R3 2
    ${ElseIf} $R0 <> 0
      ; MAXIMUM_ALLOWED, SecurityImpersonation, TokenPrimary.
      System::Call 'advapi32::DuplicateTokenEx(p R0, i 0x02000000, p 0, i 2, i 1, *p .R4) i .R2'
      ${If} $R2 <> 0
        ; STARTUPINFOW (68 bytes in a 32-bit process), PROCESS_INFORMATION.
        System::Call '*(i 68, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0) p .R5'
        System::Call '*(i 0, i 0, i 0, i 0) p .R6'
        StrCpy $R7 '"$INSTDIR\drosmel.exe"'
        StrCpy $R8 "$LumDrive\"
        System::Call 'advapi32::CreateProcessWithTokenW(p R4, i 0, w "$INSTDIR\drosmel.exe", w R7, i 0, p 0, w R8, p R5, p R6) i .R2'
        ${If} $R2 <> 0
          StrCpy $R3 1
          System::Call '*$R6(i .R7, i .R8, i, i)'
          System::Call 'kernel32::CloseHandle(p R7)'
          System::Call 'kernel32::CloseHandle(p R8)'
        ${EndIf}
        System::Free $R5
        System::Free $R6
        System::Call 'kernel32::CloseHandle(p R4)'
      ${EndIf}
    ${EndIf}
    ${If} $R0 <> 0
      System::Call 'kernel32::CloseHandle(p R0)'
    ${EndIf}
    ${If} $R3 = 0
      ; Exec starts a program in the output path; see the shortcuts.
      SetOutPath "$LumDrive\."
      ClearErrors
      Exec '"$INSTDIR\drosmel.exe"'
      ${IfNot} ${Errors}
        StrCpy $R3 1
      ${EndIf}
    ${EndIf}
    ${If} $R3 = 1
      DetailPrint "${APP} has been started again in $LumDrive\"
    ${ElseIf} $R3 = 2
      DetailPrint "${APP} has not been started again (/NORESTART)"
    ${Else}
      DetailPrint "${APP} could not be started again: start it from the Start menu"
    ${EndIf}
  ${Loop}
FunctionEnd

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

; A switch the program does not know stops it before it changes anything,
; with EXIT_WRONG_SWITCH: a typo must not install without what it asked for.
!macro REFUSE_UNKNOWN_SWITCH PREFIX SWITCHES
  ${GetParameters} $R9
  Call ${PREFIX}UnknownSwitch
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONSTOP "Unknown switch $R0; nothing has been changed.$\r$\n$\r$\nThe switches are ${SWITCHES}." /SD IDOK
    SetErrorLevel ${EXIT_WRONG_SWITCH}
    Abort
  ${EndIf}
!macroend

Function .onInit
  !insertmacro REFUSE_UNKNOWN_SWITCH "" "/S, /AUTOSTART, /NOAUTOSTART, /NORESTART, /LUMDRIVE=D: and /D=folder (last, unquoted)"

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
  ${GetOptions} $R9 "/NORESTART" $0
  ${If} ${Errors}
    StrCpy $NoRestart 0
  ${Else}
    StrCpy $NoRestart 1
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
  !insertmacro REFUSE_UNKNOWN_SWITCH "un." "/S and _?=folder (last, unquoted)"
  ; _?= names the installed folder: any other folder holds no uninstaller,
  ; and nothing would be removed. (A quoted folder never gets here: NSIS
  ; itself refuses it, with exit code 2.)
  ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR is not the folder of an installed ${APP}; nothing has been removed.$\r$\n$\r$\nName the folder with _?= last and unquoted." /SD IDOK
    SetErrorLevel ${EXIT_WRONG_SWITCH}
    Abort
  ${EndIf}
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

  ; Last, so that the page's last line says it.
  Call RestartDrosmel
SectionEnd

; A setup that stops after it ended a drosmel (a file that cannot be
; replaced, another drosmel that does not end) starts it again as well:
; a setup never leaves the alarms undispatched.
Function .onInstFailed
  Call RestartDrosmel
FunctionEnd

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
