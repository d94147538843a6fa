# SPDX-License-Identifier: MIT

# The Windows zip: tandemo.exe with the Qt libraries and plugins it loads and
# the MinGW runtime, stripped, in a folder tandemo-<version>-win64 packed as
# tandemo-<version>-win64.zip in the build folder. Made at build time so that
# the test under Wine only reads it; script/package-windows hands it out.

set(TANDEMO_ZIP_NAME tandemo-${PROJECT_VERSION}-win64)
set(TANDEMO_ZIP ${CMAKE_BINARY_DIR}/${TANDEMO_ZIP_NAME}.zip)

set(runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "The MinGW runtime library ${dll} is missing")
  endif()
  list(APPEND runtime_dlls ${path})
endforeach()

# Windows' platform, its native style, and the icon format: without qico the
# window's icon stays empty.
set(qt_libs Qt6::Core Qt6::Gui Qt6::Widgets)
set(qt_plugins Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin Qt6::QICOPlugin)
set(files $<TARGET_FILE:tandemo> $<TARGET_FILE:tandemo_console>)
foreach(lib ${qt_libs})
  list(APPEND files $<TARGET_FILE:${lib}>)
endforeach()
set(plugins)
foreach(plugin ${qt_plugins})
  list(APPEND plugins $<TARGET_FILE:${plugin}>)
endforeach()

add_custom_command(
  OUTPUT ${TANDEMO_ZIP}
  COMMAND ${CMAKE_COMMAND}
    -DNAME=${TANDEMO_ZIP_NAME} -DOUT=${TANDEMO_ZIP}
    -DWORK=${CMAKE_BINARY_DIR}/zip -DSTRIP=${CMAKE_STRIP}
    "-DFILES=${files};${runtime_dlls}" "-DPLUGINS=${plugins}"
    -P ${CMAKE_CURRENT_LIST_DIR}/DeployWindows.cmake
  DEPENDS tandemo tandemo_console ${CMAKE_CURRENT_LIST_DIR}/DeployWindows.cmake
  COMMENT "Packing ${TANDEMO_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${TANDEMO_ZIP})

# The installer: the same folder, installed for all users into Program Files
# with a Start menu entry and an uninstaller (forms/tandemo.nsi), as
# tandemo-<version>-win64-setup.exe beside the zip.
find_program(TANDEMO_MAKENSIS makensis)
if(NOT TANDEMO_MAKENSIS)
  message(FATAL_ERROR "makensis is missing: script/bootstrap windows installs it (nsis)")
endif()
set(TANDEMO_SETUP ${CMAKE_BINARY_DIR}/${TANDEMO_ZIP_NAME}-setup.exe)
add_custom_command(
  OUTPUT ${TANDEMO_SETUP}
  COMMAND ${CMAKE_COMMAND}
    -DMAKENSIS=${TANDEMO_MAKENSIS} -DNSI=${PROJECT_SOURCE_DIR}/forms/tandemo.nsi
    -DPROGRAM=${CMAKE_BINARY_DIR}/zip/${TANDEMO_ZIP_NAME} -DVERSION=${PROJECT_VERSION}
    -DICON=${PROJECT_SOURCE_DIR}/forms/tandemo.ico -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
    -DOUT=${TANDEMO_SETUP} -DWORK=${CMAKE_BINARY_DIR}/setup
    -P ${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake
  DEPENDS ${TANDEMO_ZIP} ${PROJECT_SOURCE_DIR}/forms/tandemo.nsi
    ${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake
  COMMENT "Making ${TANDEMO_ZIP_NAME}-setup.exe"
  VERBATIM)
add_custom_target(windows_setup ALL DEPENDS ${TANDEMO_SETUP})
