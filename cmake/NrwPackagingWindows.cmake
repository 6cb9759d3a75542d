# The Windows installer (NSIS, Debian's makensis), included by NrwPackaging.cmake: the component
# `runtime` of the Windows build into "Program Files\nrw" (or the folder the user picks, /D= for
# a silent install), with a Start-menu folder and an uninstaller that removes what it put there.
#
# `nrwhost serve` is not available on Windows, so the Start-menu entry opens a command prompt
# in the installed folder, nrwhost on its PATH, with the program's help; a second one opens the
# README. Windows brings odbc32.dll, the one ODBC DLL nrwhost.exe links; the GCC runtime DLLs,
# nrw.dll and the plug-in DLL are in the installed bin folder, the fonts in share\nrw\fonts.

set(CPACK_GENERATOR NSIS)
# Only what runs: the API headers and the CMake package are for plug-ins built with GCC on Linux.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};nrw;runtime;/")
set(CPACK_PACKAGE_INSTALL_DIRECTORY nrw)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "nrw")
set(CPACK_NSIS_PACKAGE_NAME "nrw ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "nrw ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer (the program is x64 only), Unicode, so that folder names with any letter
# install and uninstall.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_UNINSTALL_NAME "Desinstalar")
# The copyright grants no licence to agree to: no licence page.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)

# The prompt's script sets the PATH and shows the help; the README opens in Notepad.
install(PROGRAMS "${PROJECT_SOURCE_DIR}/packaging/windows/nrw-prompt.cmd"
        DESTINATION ${CMAKE_INSTALL_BINDIR})
set(NRW_NSIS_PROMPT "$SMPROGRAMS\\$STARTMENU_FOLDER\\nrwhost (prompt de comando).lnk")
set(NRW_NSIS_README "$SMPROGRAMS\\$STARTMENU_FOLDER\\Leia-me do nrw.lnk")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  CreateShortCut \"${NRW_NSIS_PROMPT}\" \"$SYSDIR\\cmd.exe\" '/k \"$INSTDIR\\bin\\nrw-prompt.cmd\"'
  CreateShortCut \"${NRW_NSIS_README}\" \"$WINDIR\\notepad.exe\" '\"$INSTDIR\\share\\doc\\nrw\\README.md\"'")
string(REPLACE "$STARTMENU_FOLDER" "$MUI_TEMP" CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete \"${NRW_NSIS_PROMPT}\"
  Delete \"${NRW_NSIS_README}\"")
# The installer keeps its settings under Software\<vendor>\<key>; the uninstaller removes that
# key and then the vendor's, when nothing else is in it.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegKey SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")
