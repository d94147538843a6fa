# SPDX-License-Identifier: MIT

# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model). TANDEMO_WINDOWS_DEPS names the folder script/windows-deps filled;
# its prefixes are searched for Qt, PortAudio and GoogleTest. Programs built
# here run on Linux through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_tandemo_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_tandemo_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tandemo_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_tandemo_triple}-windres)
set(CMAKE_AR ${_tandemo_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_tandemo_triple}-gcc-ranlib-posix CACHE FILEPATH "")

find_program(_tandemo_wine NAMES wine wine64)
if(_tandemo_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_tandemo_wine})
endif()

# The Windows Qt runs the host's Qt tools (moc, uic, rcc), which must be of
# the same version: Debian's, found through its CMake folder.
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
file(GLOB _tandemo_host_qt /usr/lib/*-linux-gnu/cmake/Qt6HostInfo)
if(NOT QT_HOST_PATH_CMAKE_DIR AND _tandemo_host_qt)
  list(GET _tandemo_host_qt 0 _tandemo_host_qt)
  get_filename_component(QT_HOST_PATH_CMAKE_DIR ${_tandemo_host_qt} DIRECTORY)
endif()

# The prefixes script/windows-deps built, listed in its prefixes.cmake.
if(NOT TANDEMO_WINDOWS_DEPS)
  if(DEFINED ENV{TANDEMO_WINDOWS_CACHE})
    set(TANDEMO_WINDOWS_DEPS $ENV{TANDEMO_WINDOWS_CACHE})
  else()
    set(TANDEMO_WINDOWS_DEPS /var/cache/tandemo-windows)
  endif()
endif()
if(NOT DEFINED TANDEMO_WINDOWS_PREFIXES AND EXISTS ${TANDEMO_WINDOWS_DEPS}/prefixes.cmake)
  include(${TANDEMO_WINDOWS_DEPS}/prefixes.cmake)
endif()
# Try-compile projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TANDEMO_WINDOWS_DEPS TANDEMO_WINDOWS_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${_tandemo_triple} ${TANDEMO_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the Windows libraries.
set(_tandemo_pc_path)
foreach(prefix ${TANDEMO_WINDOWS_PREFIXES})
  list(APPEND _tandemo_pc_path ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" _tandemo_pc_path "${_tandemo_pc_path}")
set(ENV{PKG_CONFIG_LIBDIR} "${_tandemo_pc_path}")
set(ENV{PKG_CONFIG_PATH} "")
