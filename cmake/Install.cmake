# SPDX-License-Identifier: MIT

# Install rules and the Debian package.
#
# The program goes to bin/, and the desktop integration goes under one
# reverse-DNS id: the menu entry, the icon in the hicolor theme at every size
# forms/icons holds plus the scalable artwork, and the AppStream metainfo.
# `cpack -G DEB` (script/package and the packaging test) turns the same
# install tree into a .deb whose Depends come from the libraries the binary
# links (dpkg-shlibdeps).

include(GNUInstallDirs)

set(TANDEMO_APP_ID io.github.tandemo.Tandemo)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-duplex audio test through PortAudio")

# Compresses Source into the build's Output as Debian wants it: at the best
# level, without a name or time stamp, so that a build repeats itself.
function(tandemo_gzip output source)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  add_custom_target(tandemo_${output} ALL DEPENDS ${output})
endfunction()
set(TANDEMO_ICON_SIZES 16 32 48 64 128 256)

install(TARGETS tandemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's notes in the program are of no use installed; Debian's own
# packages drop them as dh_strip does.
if(CMAKE_OBJCOPY)
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
    --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tandemo\"
    COMMAND_ERROR_IS_FATAL ANY)")
endif()

install(FILES packaging/${TANDEMO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${TANDEMO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size IN LISTS TANDEMO_ICON_SIZES)
  install(FILES forms/icons/tandemo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TANDEMO_APP_ID}.png)
endforeach()
# The licence, the changelog and the README, where Debian keeps each
# package's; Debian's tools want the changelog compressed.
install(FILES packaging/copyright README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tandemo)
tandemo_gzip(changelog.gz ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tandemo)

# The manual page is made from the program's --help by help2man, so that the
# two say the same; the SEE ALSO section comes from packaging/tandemo.h2m.
find_program(TANDEMO_HELP2MAN help2man)
if(TANDEMO_HELP2MAN)
  add_custom_command(OUTPUT tandemo.1
    COMMAND ${TANDEMO_HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
            "--name=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}"
            --include=${CMAKE_CURRENT_SOURCE_DIR}/packaging/tandemo.h2m
            --output=tandemo.1 $<TARGET_FILE:tandemo>
    DEPENDS tandemo packaging/tandemo.h2m
    COMMENT "Making the manual page from tandemo --help")
  tandemo_gzip(tandemo.1.gz ${CMAKE_CURRENT_BINARY_DIR}/tandemo.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tandemo.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man not found: the install has no manual page "
                  "(script/bootstrap package installs it)")
endif()

# Bash completion, where bash-completion loads it when tandemo is first
# completed.
install(FILES packaging/tandemo.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tandemo)

# What lintian is told to pass over, each with its reason.
install(FILES packaging/tandemo.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tandemo)
install(FILES forms/tandemo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TANDEMO_APP_ID}.svg)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandemo)
set(CPACK_PACKAGE_VENDOR "The Tandemo developers")
set(CPACK_PACKAGE_CONTACT "The Tandemo developers <tandemo@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/tandemo/tandemo")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary above makes the first line of the package description; the
# lines here are the rest, each within Debian's 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tandemo tells you whether full-duplex audio works on an audio interface.
In its window, pick a PortAudio host API, an input and an output device
and press Test: in four buffer layouts every input buffer is copied bit
for bit to the output, while a log and a stream clock show what happens.
.
From the command line, without a display, tandemo --list lists the host
APIs and devices and tandemo --check runs the same test and gives a
verdict in text or JSON with an exit status, for scripts and remote
machines; with --loopback it measures a loop from output to input.")
include(CPack)
