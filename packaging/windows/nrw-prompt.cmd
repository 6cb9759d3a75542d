@echo off
rem The prompt of the Start-menu entry: nrwhost on the PATH, the user folder current.
set "PATH=%~dp0;%PATH%"
cd /d "%USERPROFILE%"
nrwhost --version
nrwhost --help
