# What `cmake --install` puts in place besides the libraries, and in which
# component (one component per Debian package, cmake/deb_package.cmake):
#   cli          inicrypt, its manual page, the shell completions, the docs
#   gui          inicrypt-gui, its manual page, the desktop entry, the icons
#   development  the headers, the static libraries, the CMake package and
#                the pkg-config file inicrypt.pc
#   host_testing the test doubles (host/faulty_host.h, host/memory_host.h,
#                inicrypt::host_testing); installed only when asked for:
#                cmake --install BUILD --component host_testing
# Included before the folders that install, so that they can call the
# functions below.

if(NOT WIN32)
  find_program(INICRYPT_GZIP gzip REQUIRED)
endif()

# inicrypt_install_man(<page> <component>): the manual page <page> (a path
# relative to the calling folder, e.g. inicrypt.1) compressed with gzip -9n
# (no name or time stamp inside, so each build gives the same bytes) and
# installed into man/man<section>.
function(inicrypt_install_man page component)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${name})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
  set(compressed ${copy}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${INICRYPT_GZIP} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(man-${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endfunction()

# inicrypt_link_order(<var>): the installed libraries (every inicrypt_library
# but the test doubles) in the order a linker needs them, each before the
# libraries it links, for the pkg-config file. Called once every library
# exists.
function(inicrypt_link_order var)
  get_property(left GLOBAL PROPERTY INICRYPT_PACKAGE_LIBRARIES)
  set(order "")
  while(left)
    set(next "")
    foreach(candidate IN LISTS left)
      # A library that none of the others still left links comes first.
      set(linked FALSE)
      foreach(other IN LISTS left)
        get_target_property(links ${other} LINK_LIBRARIES)
        foreach(link IN LISTS links)
          if(TARGET ${link})
            get_target_property(aliased ${link} ALIASED_TARGET)
            if(aliased)
              set(link ${aliased})
            endif()
          endif()
          if(link STREQUAL candidate)
            set(linked TRUE)
          endif()
        endforeach()
      endforeach()
      if(NOT linked)
        set(next ${candidate})
        break()
      endif()
    endforeach()
    if(NOT next)
      message(FATAL_ERROR "the libraries link each other in a circle: ${left}")
    endif()
    list(APPEND order ${next})
    list(REMOVE_ITEM left ${next})
  endwhile()
  set(${var} ${order} PARENT_SCOPE)
endfunction()
