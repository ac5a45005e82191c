@echo off
rem Registers the Zirok OPOS driver from this folder. Run as administrator:
rem the OPOS device entries live in HKEY_LOCAL_MACHINE.
rem Each step is checked with "if errorlevel": Wine's cmd runs a "||" branch
rem even after a command that succeeded.
cd /d "%~dp0"
rem SvcFiscal first: the service object's type library imports it.
regsvr32 /s "%~dp0SvcFiscal.dll"
if errorlevel 1 goto failed
regsvr32 /s "%~dp0SvcCommon.dll"
if errorlevel 1 goto failed
regsvr32 /s "%~dp0Zirok.dll"
if errorlevel 1 goto failed
echo The Zirok OPOS driver is registered (device name Zirok).
exit /b 0
:failed
echo Registration failed. Run install.cmd as administrator.
exit /b 1
