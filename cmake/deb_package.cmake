# The Debian packages: `cpack -G DEB` in a RelWithDebInfo build folder makes,
# for /usr, one package per install component (cmake/install_rules.cmake):
#   inicrypt_<version>_<arch>.deb         cli          the command line; no Qt
#   inicrypt-gui_<version>_<arch>.deb     gui          the window
#   libinicrypt-dev_<version>_<arch>.deb  development  headers, static libraries,
#                                                      CMake and pkg-config files
# The programs in them are stripped, their debug symbols kept apart in
# debug/usr/lib/debug/.build-id/ of the build folder (cmake/debian_strip.cmake).
# The test doubles' component is in none of them. Dependencies come from the
# binaries (dpkg-shlibdeps). Configure with -DCMAKE_INSTALL_PREFIX=/usr, so
# that the libraries go to Debian's multiarch folder (/usr/lib/<triplet>).
# A native package: the version is the project's, its changelog
# packaging/debian/changelog.in. Checked by tests/package/check_deb.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${INICRYPT_PACKAGE_COMPONENTS})  # cmake/unix_install.cmake
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${INICRYPT_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not CPack's own -dbgsym packages: CMake 3.25 writes their md5sums with
# the paths of its staging folder, which dpkg and lintian refuse.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_strip.cmake)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${INICRYPT_PACKAGE_NAME_cli})
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_DESCRIPTION
  "command line to encipher and decipher INI configuration files
inicrypt enciphers INI files in place: every byte is XORed with a mask
taken from the password and the byte's position, so that programs holding
the password read and edit them line by line. The format hides values from
casual eyes only; it is no protection against an attacker.
.
This package holds the command line, inicrypt, for scripts and machines
without a display: it enciphers, deciphers, lists, reads and sets values,
and edits a file in an editor. It needs no graphical toolkit.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME ${INICRYPT_PACKAGE_NAME_gui})
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION utils)
# The window's open-file dialog takes its Chinese texts from Qt's own
# translations.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS
  "inicrypt (= ${PROJECT_VERSION}), qt6-translations-l10n")
set(CPACK_DEBIAN_GUI_DESCRIPTION
  "window to encipher and decipher INI configuration files
inicrypt enciphers INI files in place: every byte is XORed with a mask
taken from the password and the byte's position, so that programs holding
the password read and edit them line by line. The format hides values from
casual eyes only; it is no protection against an attacker.
.
This package holds the desktop window, inicrypt-gui, with a Chinese user
interface: it enciphers a chosen INI file into config.ini and deciphers one
into a plain file, under a password.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${INICRYPT_PACKAGE_NAME_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "C++ libraries to read and write enciphered INI files
inicrypt enciphers INI files in place: every byte is XORed with a mask
taken from the password and the byte's position, so that programs holding
the password read and edit them line by line. The format hides values from
casual eyes only; it is no protection against an attacker.
.
This package holds the core as static C++20 libraries with their headers:
the cipher, files by number, line editing, INI reading and writing and the
plain profile service. Programs find them with CMake (find_package) or
pkg-config (inicrypt.pc).")

include(CPack)
