# The Windows installer (CPack's NSIS generator, makensis of Debian's nsis):
# everything the install rules put in the zip, into Program Files of the
# installer's own width, an optional PATH entry for bin\, Start menu entries
# and an uninstaller that takes all of it away. Silent with /S; a silent
# install adds the PATH entry only when given /ADD_TO_PATH.
# The NSIS lines below reach CPack as written.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY rk7153)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_NSIS_PACKAGE_NAME "RK7153 driver ${PROJECT_VERSION} (${RK7153_WINDOWS_WIDTH})")
set(CPACK_NSIS_DISPLAY_NAME "${CPACK_NSIS_PACKAGE_NAME}")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
  # On 64-bit Windows this is Program Files (x86).
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_CONTACT "${RK7153_PACKAGE_CONTACT}")
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)

# The PATH choice of the options page, made from the command line for a
# silent install: the page's answers are read from this file afterwards.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS [=[
  StrCpy $R1 0
  rk7153_path_scan:
    StrCpy $R2 $CMDLINE 12 $R1
    StrCmp $R2 "" rk7153_path_done
    StrCmp $R2 "/ADD_TO_PATH" rk7153_path_add
    IntOp $R1 $R1 + 1
    Goto rk7153_path_scan
  rk7153_path_add:
    WriteINIStr "$PLUGINSDIR\NSIS.InstallOptions.ini" "Field 2" "State" "0"
    WriteINIStr "$PLUGINSDIR\NSIS.InstallOptions.ini" "Field 3" "State" "1"
    WriteINIStr "$PLUGINSDIR\NSIS.InstallOptions.ini" "Field 4" "State" "0"
  rk7153_path_done:
]=])
# Start menu: the API reference, a terminal session and the simulator on
# the port the Windows page's examples use.
set(CPACK_NSIS_MENU_LINKS "share/doc/rk7153/html/index.html" "RK7153 API reference")
set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\RK7153 terminal.lnk" "$INSTDIR\bin\rk7153.exe" "term"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\RK7153 simulator.lnk" "$INSTDIR\bin\rk7153-sim.exe" "--listen 127.0.0.1:5025"
]=])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete "$SMPROGRAMS\$MUI_TEMP\RK7153 terminal.lnk"
  Delete "$SMPROGRAMS\$MUI_TEMP\RK7153 simulator.lnk"
]=])
