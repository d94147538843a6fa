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
set(TANDEMO_ICON_SIZES 16 32 48 64 128 256)

install(TARGETS tandemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES packaging/${TANDEMO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${TANDEMO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size IN LISTS TANDEMO_ICON_SIZES)
  install(FILES forms/icons/tandemo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TANDEMO_APP_ID}.png)
endforeach()
# The licence, where Debian keeps each package's.
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tandemo)
install(FILES forms/tandemo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TANDEMO_APP_ID}.svg)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tandemo)
set(CPACK_PACKAGE_VENDOR "The Tandemo developers")
set(CPACK_PACKAGE_CONTACT "The Tandemo developers <tandemo@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-duplex audio test through PortAudio")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/tandemo/tandemo")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary above makes the first line of the package description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tandemo tells you whether full-duplex audio works on an audio interface. \
Pick a PortAudio host API, an input and an output device and press Test: \
in four buffer layouts every input buffer is copied bit for bit to the \
output, while a log and a stream clock show what happens.")
include(CPack)
