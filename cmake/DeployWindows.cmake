# SPDX-License-Identifier: MIT

# Script mode, run by the windows_zip target: lays out NAME/ under WORK with
# FILES beside the program and each of PLUGINS in the folder of its kind
# (platforms/, styles/, imageformats/), strips them and packs OUT.
cmake_minimum_required(VERSION 3.25)

set(dir ${WORK}/${NAME})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${dir})
file(COPY ${FILES} DESTINATION ${dir})
foreach(plugin ${PLUGINS})
  get_filename_component(kind ${plugin} DIRECTORY)
  get_filename_component(kind ${kind} NAME)
  file(COPY ${plugin} DESTINATION ${dir}/${kind})
endforeach()

file(GLOB_RECURSE binaries ${dir}/*.exe ${dir}/*.com ${dir}/*.dll)
foreach(binary ${binaries})
  execute_process(COMMAND ${STRIP} --strip-unneeded ${binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip ${NAME}
  WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)
