# The files every Linux install holds besides the programs and libraries,
# in the components of cmake/install_rules.cmake: the docs of each package,
# the public headers of include/inicrypt and the pkg-config file. Included
# from the top CMakeLists.txt once every library exists.

# The Debian changelog, with the maintainer chosen at configure time
# (cmake/deb_package.cmake), compressed as gzip -9n like the manual pages.
set(INICRYPT_DEB_MAINTAINER "the inicrypt authors <maintainers@inicrypt.invalid>"
  CACHE STRING "The packages' maintainer, \"Name <address>\" (their Maintainer field and changelog)")
file(STRINGS packaging/debian/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^inicrypt \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog.in has no entry for version "
    "${PROJECT_VERSION} at its top: add one")
endif()
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(packaging/debian/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${INICRYPT_GZIP} -9nkf ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${changelog}.gz)

# The components of this build, each with its package's name: the
# front ends only when they are built (INICRYPT_BUILD_CLI, INICRYPT_BUILD_UI).
set(INICRYPT_PACKAGE_COMPONENTS development)
set(INICRYPT_PACKAGE_NAME_development libinicrypt-dev)
if(TARGET inicrypt)
  list(APPEND INICRYPT_PACKAGE_COMPONENTS cli)
  set(INICRYPT_PACKAGE_NAME_cli inicrypt)
endif()
if(TARGET inicrypt-gui)
  list(APPEND INICRYPT_PACKAGE_COMPONENTS gui)
  set(INICRYPT_PACKAGE_NAME_gui inicrypt-gui)
endif()

# Each package's /usr/share/doc/<package>: the licence (as Debian's copyright
# file) and the changelog; the command line's adds the README and
# SECURITY.md, which `inicrypt --help` names.
foreach(component IN LISTS INICRYPT_PACKAGE_COMPONENTS)
  install(FILES packaging/debian/copyright ${changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${INICRYPT_PACKAGE_NAME_${component}}
    COMPONENT ${component})
endforeach()
if(TARGET inicrypt)
  install(FILES README.md SECURITY.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/inicrypt
    COMPONENT cli)
endif()

# The public headers included as <inicrypt/...>, when the tree has them.
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/include/inicrypt)
  install(DIRECTORY include/inicrypt/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/inicrypt
    COMPONENT development FILES_MATCHING PATTERN "*.h")
endif()

# inicrypt.pc: the static libraries in link order, and the C library's
# threads. Its paths follow the file (${pcfiledir}), so the same file serves
# /usr, /usr/local and any --prefix.
inicrypt_link_order(libraries)
set(INICRYPT_PC_LIBS "")
foreach(library IN LISTS libraries)
  string(APPEND INICRYPT_PC_LIBS "-l${library} ")
endforeach()
string(APPEND INICRYPT_PC_LIBS "-pthread")
file(RELATIVE_PATH INICRYPT_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" INICRYPT_PC_TO_PREFIX ${INICRYPT_PC_TO_PREFIX})
configure_file(cmake/inicrypt.pc.in ${PROJECT_BINARY_DIR}/inicrypt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/inicrypt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
