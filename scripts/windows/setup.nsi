; The Zirok OPOS driver's setup program. On 64-bit Windows it installs both
; builds, each in its own folder and registered by the regsvr32 of its own
; word size, so 32-bit applications find the 32-bit service object and 64-bit
; ones the 64-bit one; on 32-bit Windows the 32-bit build. Each DLL's own
; registration writes its classes and the default Zirok device keys, keeping
; a technician's settings on a reinstall. The uninstaller removes only what
; setup installed: the registrations, the named files, the folders when
; empty, and its entry among the installed programs.
;
; makensis -DVERSION=x.y.z.w -DX86=FOLDER -DX64=FOLDER -DOUTFILE=FILE setup.nsi
; With -DONLY64 (and no X86) it makes a 64-bit setup of the 64-bit build
; alone, for machines that cannot run 32-bit code to test the same steps.

Unicode true
!ifdef ONLY64
  Target amd64-unicode
!endif

!include LogicLib.nsh
!include x64.nsh

!define NAME "Zirok OPOS"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZirokOPOS"
; SvcFiscal first: the service object's type library imports it; removal in
; the reverse order.
!define DLLS "SvcFiscal.dll SvcCommon.dll Zirok.dll"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
InstallDir "$PROGRAMFILES\${NAME}"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Failed

; The DLLs register into HKEY_LOCAL_MACHINE: without administrator rights
; they would fail one by one, so setup says so at once and stops.
!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "${NAME} setup needs administrator rights: start it again with $\"Run as administrator$\"." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
!macroend

; regsvr32 of one DLL by the regsvr32 of the DLL's word size; a failure is
; shown and counted, and the other steps still run.
!macro Regsvr REGSVR FLAGS FILE
  StrCpy $0 "not started"
  ExecWait '"${REGSVR}" /s ${FLAGS} "${FILE}"' $0
  ${If} $0 != 0
    DetailPrint "regsvr32 ${FLAGS} ${FILE} failed ($0)"
    IntOp $Failed $Failed + 1
  ${EndIf}
!macroend

; The files of one build into FOLDER, registered by REGSVR.
!macro InstallBuild FROM FOLDER REGSVR
  SetOutPath "${FOLDER}"
  File "${FROM}\Zirok.dll"
  File "${FROM}\SvcFiscal.dll"
  File "${FROM}\SvcCommon.dll"
  File "${FROM}\Quillog.dll"
  File "${FROM}\COMDLL.DLL"
  !insertmacro Regsvr "${REGSVR}" "" "${FOLDER}\SvcFiscal.dll"
  !insertmacro Regsvr "${REGSVR}" "" "${FOLDER}\SvcCommon.dll"
  !insertmacro Regsvr "${REGSVR}" "" "${FOLDER}\Zirok.dll"
!macroend

; Only the files setup put there: anything a technician added stays, and
; so does the folder then.
!macro RemoveBuild FOLDER REGSVR
  ${If} ${FileExists} "${FOLDER}\Zirok.dll"
    !insertmacro Regsvr "${REGSVR}" "/u" "${FOLDER}\Zirok.dll"
    !insertmacro Regsvr "${REGSVR}" "/u" "${FOLDER}\SvcCommon.dll"
    !insertmacro Regsvr "${REGSVR}" "/u" "${FOLDER}\SvcFiscal.dll"
  ${EndIf}
  Delete "${FOLDER}\Zirok.dll"
  Delete "${FOLDER}\SvcFiscal.dll"
  Delete "${FOLDER}\SvcCommon.dll"
  Delete "${FOLDER}\Quillog.dll"
  Delete "${FOLDER}\COMDLL.DLL"
  RMDir "${FOLDER}"
!macroend

Function .onInit
  !insertmacro RequireAdmin
  StrCpy $Failed 0
  ${If} ${RunningX64}
    ; The 64-bit registry view for the uninstall entry, where the system's
    ; list of installed programs reads it.
    SetRegView 64
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro RequireAdmin
  StrCpy $Failed 0
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "Install"
  ; The system's own regsvr32 of each word size: a 32-bit setup sees the
  ; 64-bit System32 only with the file-system redirection off.
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
!ifndef ONLY64
    !insertmacro InstallBuild "${X86}" "$PROGRAMFILES32\${NAME}" "$WINDIR\SysWOW64\regsvr32.exe"
!endif
    !insertmacro InstallBuild "${X64}" "$PROGRAMFILES64\${NAME}" "$WINDIR\System32\regsvr32.exe"
    ${EnableX64FSRedirection}
    StrCpy $INSTDIR "$PROGRAMFILES64\${NAME}"
  ${Else}
!ifdef ONLY64
    MessageBox MB_ICONSTOP|MB_OK "This setup is for 64-bit Windows." /SD IDOK
    SetErrorLevel 2
    Quit
!else
    !insertmacro InstallBuild "${X86}" "$PROGRAMFILES32\${NAME}" "$SYSDIR\regsvr32.exe"
    StrCpy $INSTDIR "$PROGRAMFILES32\${NAME}"
!endif
  ${EndIf}

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Zirok"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ${If} $Failed != 0
    MessageBox MB_ICONSTOP|MB_OK "${NAME}: $Failed registration steps failed; see the details." /SD IDOK
    SetErrorLevel 1
  ${EndIf}
SectionEnd

Section "Uninstall"
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    !insertmacro RemoveBuild "$PROGRAMFILES64\${NAME}" "$WINDIR\System32\regsvr32.exe"
!ifndef ONLY64
    !insertmacro RemoveBuild "$PROGRAMFILES32\${NAME}" "$WINDIR\SysWOW64\regsvr32.exe"
!endif
    ${EnableX64FSRedirection}
  ${Else}
    !insertmacro RemoveBuild "$PROGRAMFILES32\${NAME}" "$SYSDIR\regsvr32.exe"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${If} $Failed != 0
    MessageBox MB_ICONSTOP|MB_OK "${NAME}: $Failed removal steps failed; see the details." /SD IDOK
    SetErrorLevel 1
  ${EndIf}
SectionEnd
