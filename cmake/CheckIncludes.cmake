# SPDX-License-Identifier: MIT
#
# cmake -DRULES=<layer rules> -DSTAMP=<file> -P CheckIncludes.cmake
#
# Fails when a file of the layer includes a project header by its bare name
# or from a layer above it. RULES sets LAYER, FILES, ALLOWED (folder
# prefixes ending in "/", or single headers) and FOLDERS (the project's).

cmake_minimum_required(VERSION 3.25)
include(${RULES})
set(faults)
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(number 0)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    # Made by the build from the window's description.
    if(included MATCHES "^ui_")
      continue()
    endif()
    if(NOT included MATCHES "/")
      list(APPEND faults "${file}: \"${included}\" is not included by its folder")
      continue()
    endif()
    string(REGEX REPLACE "/.*$" "" folder "${included}")
    if(NOT folder IN_LIST FOLDERS)
      continue()
    endif()
    set(ok FALSE)
    foreach(entry IN LISTS ALLOWED)
      if(entry MATCHES "/$")
        string(FIND "${included}" "${entry}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      elseif(included STREQUAL entry)
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      list(APPEND faults "${file}: \"${included}\" is above ${LAYER}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  list(JOIN ALLOWED ", " allowed)
  message(FATAL_ERROR "Includes against the direction of the layers:\n  ${text}\n"
    "${LAYER} may include only ${allowed}")
endif()
file(TOUCH ${STAMP})
