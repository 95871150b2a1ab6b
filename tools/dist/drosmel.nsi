; The setup program of drosmel, built by tools/dist/make_dist.sh.
; makensis -DVERSION=1.6 -DSTAGE64=<64-bit package folder> -DSTAGE32=<32-bit package folder> -DOUTFILE=<setup.exe>
;
; drosmel resolves \lum\start, \lum\log and the example alarm.job against its
; current directory, so its shortcuts start it in the root of the Windows
; drive, where the sibling programs keep \lum.
;
; Silent install: /S, with /AUTOSTART to start drosmel at every logon, and
; /D=folder (last, unquoted) for another installation folder.

Unicode true
; A 32-bit setup runs on both; it installs the build that fits the Windows.
Target x86-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"
!include "FileFunc.nsh"

!define APP "Kelbrin Alarm Watchdir"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\drosmel"
!define COPYRIGHT "Copyright (C) 2026 Kelbrin"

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

Page directory
Page custom AutoStartPage AutoStartPageLeave
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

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
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${If} ${Errors}
    StrCpy $AutoStart 0
  ${Else}
    StrCpy $AutoStart 1
  ${EndIf}
FunctionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Function AutoStartPage
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "drosmel watches its folder only while it runs. On an alarm server it is usually started at every logon."
  Pop $0
  ${NSD_CreateCheckbox} 0 32u 100% 12u "Start ${APP} at logon"
  Pop $AutoStartBox
  ${If} $AutoStart == 1
    ${NSD_Check} $AutoStartBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function AutoStartPageLeave
  ${NSD_GetState} $AutoStartBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AutoStart 1
  ${Else}
    StrCpy $AutoStart 0
  ${EndIf}
FunctionEnd

Section "drosmel"
  SetShellVarContext all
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
  ; look for it: made with the six defaults when missing (an existing one is
  ; left as it is), and open to the local Users group (S-1-5-32-545), whose
  ; members cannot write the Windows directory otherwise.
  ${IfNot} ${FileExists} "$WINDIR\drosmel.ini"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "WatchDir" "\lum\start"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "WatchFile" "*.job"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "DoneDir" "\lum\start\done"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "ErrorDir" "\lum\start\error"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "WatchTimeout" "2"
    WriteINIStr "$WINDIR\drosmel.ini" "Config" "ShowMaxItems" "500"
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$WINDIR\drosmel.ini" /grant *S-1-5-32-545:M'
  Pop $0

  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; A shortcut's working directory is the output path at the time it is
  ; made: the root of the Windows drive. SetOutPath drops a trailing
  ; backslash, and a bare "C:" would mean that drive's current directory,
  ; so the root is given as "C:\.".
  StrCpy $0 "$WINDIR" 3
  SetOutPath "$0."
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortCut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\drosmel.exe"
  CreateShortCut "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk" "$INSTDIR\uninstall.exe"
  ${If} $AutoStart == 1
    CreateShortCut "$SMSTARTUP\${APP}.lnk" "$INSTDIR\drosmel.exe"
  ${Else}
    Delete "$SMSTARTUP\${APP}.lnk"
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kelbrin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\drosmel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program's own data stays: the settings file drosmel.ini in the Windows
; directory and everything under \lum belong to the user and the sibling
; programs.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMSTARTUP\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"

  Delete "$INSTDIR\drosmel.exe"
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
SectionEnd
