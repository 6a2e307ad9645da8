# The zip for Windows users, made by `cpack` (or the `package` target) in a
# build for Windows (a MinGW-w64 toolchain file): the programs, statically
# linked so that they need nothing besides the system's own DLLs, with the
# README, SECURITY.md and the licence when the repository has one (LICENSE,
# LICENSE.txt or LICENSE.md: each is taken when it is there at packaging
# time). Included from the top CMakeLists.txt after the front ends.
set(zip_component windows_zip)
if(TARGET inicrypt)
  install(TARGETS inicrypt RUNTIME DESTINATION . COMPONENT ${zip_component})
endif()
if(TARGET inicrypt-gui)
  install(TARGETS inicrypt-gui RUNTIME DESTINATION . COMPONENT ${zip_component})
endif()
install(FILES README.md SECURITY.md DESTINATION . COMPONENT ${zip_component})
install(FILES LICENSE LICENSE.txt LICENSE.md DESTINATION . COMPONENT ${zip_component} OPTIONAL)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(zip_platform win32)
else()
  set(zip_platform win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME inicrypt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME inicrypt-${PROJECT_VERSION}-${zip_platform})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${zip_component})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
