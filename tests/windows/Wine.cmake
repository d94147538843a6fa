# SPDX-License-Identifier: MIT

# The tests of a Windows build run under Wine through wine-run beside this
# file, in the build's own Wine prefix, with the Windows Qt and the MinGW
# runtime on the DLL search path. Included before the tests are declared.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

set(_tandemo_dll_dirs)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE _tandemo_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_tandemo_dir ${_tandemo_dll} DIRECTORY)
  list(APPEND _tandemo_dll_dirs ${_tandemo_dir})
endforeach()
list(PREPEND _tandemo_dll_dirs "$<TARGET_FILE_DIR:Qt6::Core>")
string(REPLACE ";" ":" TANDEMO_WINE_PATH "${_tandemo_dll_dirs}")

# What every test under Wine needs in its environment. Wine hands no QT_
# variable to the program; WINEQT_ ones arrive without their prefix.
set(TANDEMO_WINE_ENV
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wine"
  "TANDEMO_WINE_PATH=${TANDEMO_WINE_PATH}"
  "WINEQT_QPA_PLATFORM=offscreen")

# Gives every test declared so far in the calling folder that environment.
function(tandemo_wine_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${TANDEMO_WINE_ENV})
  set_property(TEST ${tests} PROPERTY TIMEOUT 300)
endfunction()
