# The Debian package: cpack -G DEB in the build folder makes
# inicrypt_<version>_<arch>.deb holding everything "cmake --install" puts
# in place (the programs, the manual page, the shell completions, the desktop
# entry and icon, and the libraries with their CMake package), under /usr.
# Its dependencies come from the binaries themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_NAME inicrypt)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "inicrypt developers <inicrypt@localhost>")
# The long description; the summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "inicrypt enciphers INI files in place: every byte is XORed with a mask
from the password and its position, so programs holding the password read
them line by line. It brings a window (inicrypt-gui, Chinese user
interface), a command line (inicrypt) and the core as static C++ libraries
with a CMake package. The format hides values from casual eyes only.")
# One package with every component, installed under /usr.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
