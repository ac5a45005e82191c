@echo off
rem Registers the Zirok OPOS driver from this folder. Run as administrator:
rem the OPOS device entries live in HKEY_LOCAL_MACHINE.
cd /d "%~dp0"
rem SvcFiscal first: the service object's type library imports it.
for %%d in (SvcFiscal.dll SvcCommon.dll Zirok.dll) do (
  regsvr32 /s "%~dp0%%d" || goto failed
)
echo The Zirok OPOS driver is registered (device name Zirok).
exit /b 0
:failed
echo Registration failed. Run install.cmd as administrator.
exit /b 1
