; The Windows installer: Kestrel under Program Files, a Start-menu entry for the desktop
; program, an uninstaller with its entry in "Apps & features", and kestrel-cli on PATH when
; chosen. ./x package makes it from the files the zip holds:
;   makensis -DVERSION=1.0.0 -DSTAGE=<installed files> -DICON=<kestrel.ico> -DOUTFILE=<setup.exe> kestrel.nsi
; Silent: setup.exe /S [/ADDTOPATH] [/D=C:\Other\Folder]; uninstall.exe /S.
Unicode true
Target amd64-unicode  ; the programs are 64-bit, and so is the installer (runs without 32-bit support)

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include StrFunc.nsh
!include WinMessages.nsh

!define NAME "Kestrel"
!define PUBLISHER "the Kestrel developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrel"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; NSIS holds no longer string than this (its NSIS_MAX_STRLEN, 1024, less the NUL): a PATH
; that is, or would become, longer would come back cut short, and writing it back would lose
; the rest of it. Such a PATH is left as it is.
!define MAX_TEXT 1023

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrel.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

${StrStr}
${UnStrStr}
${UnStrRep}

Section "Kestrel (required)" SecProgram
  SectionIn RO
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\kestrel.exe"
  File "${STAGE}\kestrel-cli.exe"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\kestrel.exe" "" "$INSTDIR\kestrel.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Off unless chosen: a desktop program's installer leaves the system-wide search path alone
; unless asked; whoever scripts kestrel-cli ticks it (or gives /ADDTOPATH).
Section /o "kestrel-cli on PATH (all users)" SecPath
  SetRegView 64
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 $0
  StrLen $2 "$INSTDIR"
  IntOp $1 $1 + $2
  IntOp $1 $1 + 2  ; the ';' on either side while it is looked for
  ${If} $1 >= ${MAX_TEXT}
    DetailPrint "PATH is too long to be changed safely: kestrel-cli was not added to it"
    MessageBox MB_ICONEXCLAMATION|MB_OK "PATH is too long to be changed safely: kestrel-cli was not added to it.$\r$\nStart it as $\"$INSTDIR\kestrel-cli.exe$\"." /SD IDOK
    Goto done
  ${EndIf}
  ${StrStr} $2 ";$0;" ";$INSTDIR;"
  ${If} $2 != ""
    DetailPrint "PATH has $INSTDIR already"
    Goto done
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR"
  ${Else}
    StrCpy $2 $0 1 -1
    ${If} $2 == ";"
      StrCpy $0 "$0$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
  ${EndIf}
  WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $0
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  DetailPrint "PATH: $INSTDIR added"
  done:
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ADDTOPATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  ; PATH loses every entry that is this folder, and nothing else.
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 $0
  IntOp $1 $1 + 2  ; the ';' on either side while it is looked for
  ${If} $1 < ${MAX_TEXT}
    ${UnStrStr} $2 ";$0;" ";$INSTDIR;"
    ${If} $2 != ""
      ${UnStrRep} $2 ";$0;" ";$INSTDIR;" ";"
      StrCpy $2 $2 "" 1   ; the ';' put before it
      StrCpy $2 $2 -1     ; and after it
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $2
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${EndIf}
  ${Else}
    DetailPrint "PATH is too long to be changed safely: take $INSTDIR out of it by hand"
  ${EndIf}

  ; The folder goes last: whoever waits for a silent uninstall (which goes on in a copy of the
  ; uninstaller after uninstall.exe has ended) may take it as the sign that all is done.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\kestrel.exe"
  Delete "$INSTDIR\kestrel-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"  ; only when empty: files a user put there stay
SectionEnd
