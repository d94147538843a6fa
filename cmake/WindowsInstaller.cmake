# SPDX-License-Identifier: MIT

# Script mode, run by the windows_setup target: makes the installer OUT from
# the program folder PROGRAM (the zip's folder) with makensis and NSI
# (forms/tandemo.nsi). The uninstaller deletes exactly the files of PROGRAM,
# listed here into WORK/remove.nsh, and the folders they were in.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${PROGRAM} ${PROGRAM}/*)
list(SORT files)
set(remove "; The files the installer puts into $INSTDIR, made by WindowsInstaller.cmake.\n")
set(folders)
foreach(file ${files})
  string(REPLACE "/" "\\" windows_path "${file}")
  string(APPEND remove "Delete \"$INSTDIR\\${windows_path}\"\n")
  get_filename_component(folder ${file} DIRECTORY)
  if(folder)
    list(APPEND folders ${folder})
  endif()
endforeach()
# Deepest first, so that each folder is empty when it goes.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
  string(REPLACE "/" "\\" windows_path "${folder}")
  string(APPEND remove "RMDir \"$INSTDIR\\${windows_path}\"\n")
endforeach()
file(WRITE ${WORK}/remove.nsh "${remove}")

file(REMOVE ${OUT})
execute_process(
  COMMAND ${MAKENSIS} -V2 -NOCD
    -DVERSION=${VERSION} -DPROGRAM=${PROGRAM} -DREMOVE=${WORK}/remove.nsh
    -DICON=${ICON} -DLICENSE=${LICENSE} -DOUTFILE=${OUT} ${NSI}
  COMMAND_ERROR_IS_FATAL ANY)
