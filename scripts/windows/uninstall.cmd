@echo off
rem Removes the Zirok OPOS driver's registration, its device entries and their
rem settings included. Run as administrator. A failed step does not stop the
rem others: as much as can go, goes.
rem Each step is checked with "if errorlevel": Wine's cmd runs a "||" branch
rem even after a command that succeeded.
cd /d "%~dp0"
set failed=0
regsvr32 /s /u "%~dp0Zirok.dll"
if errorlevel 1 set failed=1
regsvr32 /s /u "%~dp0SvcCommon.dll"
if errorlevel 1 set failed=1
regsvr32 /s /u "%~dp0SvcFiscal.dll"
if errorlevel 1 set failed=1
if "%failed%"=="1" goto failed
echo The Zirok OPOS driver is unregistered; the files may now be deleted.
exit /b 0
:failed
echo Removal failed. Run uninstall.cmd as administrator.
exit /b 1
