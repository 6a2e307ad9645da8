# The zip for Windows users, made by `cpack` (or the `package` target) in a
# build for Windows (a MinGW-w64 toolchain file): the programs, statically
# linked so that they need nothing besides the system's own DLLs, each with
# its version information; the README as README.txt, the licence and
# SECURITY.md. Included from the top CMakeLists.txt after the front ends.
# tests/package/check_zip.sh checks it (tools/test-windows.sh runs it).

# inicrypt_version_resource(<target> <description>): the version
# information (cmake/version.rc.in) compiled into the program <target>.
function(inicrypt_version_resource target description)
  set(INICRYPT_RC_NAME ${target})
  set(INICRYPT_RC_FILE ${target}.exe)
  set(INICRYPT_RC_DESCRIPTION ${description})
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# Plain text for Windows' own editors: CR LF line ends, and a UTF-8
# byte-order mark, without which Notepad before Windows 10 reads the Chinese
# texts in the system's code page.
function(inicrypt_windows_text source destination)
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 bom)
  file(WRITE ${destination} "${bom}${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${source})
endfunction()

set(zip_component windows_zip)
if(TARGET inicrypt)
  inicrypt_version_resource(inicrypt "inicrypt command line: encipher and decipher INI files")
  install(TARGETS inicrypt RUNTIME DESTINATION . COMPONENT ${zip_component})
endif()
if(TARGET inicrypt-gui)
  inicrypt_version_resource(inicrypt-gui "inicrypt window: encipher and decipher INI files")
  install(TARGETS inicrypt-gui RUNTIME DESTINATION . COMPONENT ${zip_component})
endif()
set(zip_texts ${PROJECT_BINARY_DIR}/zip_texts)
inicrypt_windows_text(README.md ${zip_texts}/README.txt)
inicrypt_windows_text(LICENSE ${zip_texts}/LICENSE)
install(FILES ${zip_texts}/README.txt ${zip_texts}/LICENSE SECURITY.md DESTINATION .
  COMPONENT ${zip_component})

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
