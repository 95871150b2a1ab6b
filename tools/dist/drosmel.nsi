; The setup program of drosmel, built by tools/dist/make_dist.sh.
; makensis -DVERSION=1.6 -DSTAGE=<folder with the zip's files> -DOUTFILE=<setup.exe>
;
; drosmel resolves \lum\start, \lum\log and the example alarm.job against its
; current directory, so the Start-menu shortcut starts it in the root of the
; Windows drive, where the sibling programs keep \lum.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"

!define APP "Kelbrin Alarm Watchdir"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\drosmel"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kelbrin\drosmel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "drosmel"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\drosmel.exe"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\examples"
  File "${STAGE}\examples\*.job"

  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut's working directory is the output path at the time it is
  ; made: the root of the Windows drive. SetOutPath drops a trailing
  ; backslash, and a bare "C:" would mean that drive's current directory,
  ; so the root is given as "C:\.".
  StrCpy $0 "$WINDIR" 3
  SetOutPath "$0."
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortCut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\drosmel.exe"
  CreateShortCut "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk" "$INSTDIR\uninstall.exe"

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
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"

  Delete "$INSTDIR\drosmel.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\examples\alarm.job"
  Delete "$INSTDIR\examples\qro.job"
  Delete "$INSTDIR\examples\lum.job"
  Delete "$INSTDIR\examples\php.job"
  RMDir "$INSTDIR\examples"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\Kelbrin"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
