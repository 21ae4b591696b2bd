; Windows installer: the unpacked zip's folder into Program Files, a
; Start-menu entry for the window (or the command-line program when the
; package has no window), and an uninstaller.
; makensis -DVERSION=.. -DSTAGE=folder -DOUTFILE=setup.exe -DICON=icon.ico installer.nsi
; A 64-bit installer for 64-bit programs (and one that a 64-bit-only Wine can run).
Target amd64-unicode
!define NAME "CVN Modbus Device Scanner"
Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Corvana Sensors AG\Device Scanner"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  ; Installed for every user of the PC, so the Start-menu entry is too.
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${NAME}"
  IfFileExists "$INSTDIR\devicescanner.exe" 0 +3
    CreateShortcut "$SMPROGRAMS\${NAME}\${NAME}.lnk" "$INSTDIR\devicescanner.exe" "" "$INSTDIR\devicescanner.exe" 0
    Goto +2
    CreateShortcut "$SMPROGRAMS\${NAME}\${NAME} (command line).lnk" "$SYSDIR\cmd.exe" '/k cd /d "$INSTDIR" && devicescanner-cli.exe --help'
  CreateShortcut "$SMPROGRAMS\${NAME}\Uninstall.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\DeviceScanner" "DisplayName" "${NAME}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\DeviceScanner" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\DeviceScanner" "UninstallString" '"$INSTDIR\Uninstall.exe"'
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${NAME}\*.lnk"
  RMDir "$SMPROGRAMS\${NAME}"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\DeviceScanner"
SectionEnd
