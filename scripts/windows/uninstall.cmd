@echo off
rem Removes the Zirok OPOS driver's registration, its device entries and their
rem settings included. Run as administrator.
cd /d "%~dp0"
set failed=0
for %%d in (Zirok.dll SvcCommon.dll SvcFiscal.dll) do (
  regsvr32 /s /u "%~dp0%%d" || set failed=1
)
if "%failed%"=="1" (
  echo Removal failed. Run uninstall.cmd as administrator.
  exit /b 1
)
echo The Zirok OPOS driver is unregistered; the files may now be deleted.
exit /b 0
