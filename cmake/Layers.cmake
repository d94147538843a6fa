# SPDX-License-Identifier: MIT
#
# One target per folder, each linking only the layers below it, and a check
# the build runs over every file of a layer: each `#include "folder/X.h"` of
# the project's own must name the layer itself or one below it. A header
# included by its bare name, or one from a layer above, fails the build.

set(TANDEMO_FOLDERS app Tandemomain cli run loopback library text realtime)

# The window unit's headers that know nothing of Qt, which the layers below
# the faces may include; its other headers are the window's.
set(TANDEMO_UNIT_HEADERS
  Tandemomain/SharedState.h
  Tandemomain/WireCallback.h
  Tandemomain/ChannelCursor.h
  Tandemomain/ClockCaption.h
  Tandemomain/DeviceEntry.h
  Tandemomain/TestLog.h
  Tandemomain/TestPlan.h
  Tandemomain/StreamParameters.h)

# tandemo_layer(TARGET FOLDER STATIC|INTERFACE SOURCES...
#               [HEADERS what the layer offers above it; default FOLDER/*.h]
#               [BELOW the layers it links])
function(tandemo_layer target folder kind)
  cmake_parse_arguments(PARSE_ARGV 3 LAYER "" "" "HEADERS;BELOW")
  set(sources ${LAYER_UNPARSED_ARGUMENTS})
  if(LAYER_HEADERS)
    set(offers ${LAYER_HEADERS})
  else()
    set(offers "${folder}/")
  endif()
  set_property(GLOBAL PROPERTY TANDEMO_OFFERS_${target} "${offers}")

  if(kind STREQUAL "INTERFACE")
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${LAYER_BELOW})
    return()
  endif()
  add_library(${target} ${kind} ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${LAYER_BELOW})

  # What this layer's files may include: what it offers and what every
  # layer below offers.
  set(allowed ${offers})
  foreach(below IN LISTS LAYER_BELOW)
    get_property(below_offers GLOBAL PROPERTY TANDEMO_OFFERS_${below})
    list(APPEND allowed ${below_offers})
  endforeach()
  set(checked)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cpp|h)$")
      list(APPEND checked ${PROJECT_SOURCE_DIR}/${source})
    endif()
  endforeach()
  foreach(header IN LISTS offers)
    if(header MATCHES "/$")
      file(GLOB folder_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header}*.h)
      list(APPEND checked ${folder_headers})
    else()
      list(APPEND checked ${PROJECT_SOURCE_DIR}/${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES checked)
  set(rules ${CMAKE_BINARY_DIR}/layers/${target}.cmake)
  file(WRITE ${rules}
    "set(LAYER ${target})\nset(FILES \"${checked}\")\nset(ALLOWED \"${allowed}\")\n"
    "set(FOLDERS \"${TANDEMO_FOLDERS}\")\n")
  set(stamp ${CMAKE_BINARY_DIR}/layers/${target}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSTAMP=${stamp}
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${checked} ${rules} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
