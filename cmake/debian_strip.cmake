# Run by cpack (CPACK_PRE_BUILD_SCRIPTS, cmake/deb_package.cmake) once it has
# installed the packages' files into its staging folder; strips them the way
# Debian's dh_strip does:
# - each program's debug symbols go to a file of their own, named by the
#   program's build ID as in Debian's -dbgsym packages,
#     <package folder>/debug/usr/lib/debug/.build-id/<xx>/<rest>.debug
#   (copy the tree under / for gdb to find them), and the program keeps a
#   link to that file;
# - the programs lose every symbol and the .comment and .note sections;
# - the static libraries lose their debug sections, .comment and .note.
if(NOT IS_DIRECTORY "${CPACK_PACKAGE_DIRECTORY}" OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  message(FATAL_ERROR "run by cpack only")
endif()
find_program(strip NAMES strip REQUIRED)
find_program(objcopy NAMES objcopy REQUIRED)
find_program(readelf NAMES readelf REQUIRED)
set(debug_root "${CPACK_PACKAGE_DIRECTORY}/debug/usr/lib/debug/.build-id")
file(REMOVE_RECURSE ${CPACK_PACKAGE_DIRECTORY}/debug)  # of an earlier run

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE libraries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a")
foreach(library IN LISTS libraries)
  run(${strip} --strip-debug --remove-section=.comment --remove-section=.note
      --enable-deterministic-archives ${library})
endforeach()

file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
foreach(program IN LISTS programs)
  file(READ ${program} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  run(env LC_ALL=C ${readelf} -n ${program})
  if(NOT output MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${program} has no build ID")
  endif()
  set(debug_file "${debug_root}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  get_filename_component(debug_folder ${debug_file} DIRECTORY)
  file(MAKE_DIRECTORY ${debug_folder})
  run(${objcopy} --only-keep-debug --compress-debug-sections ${program} ${debug_file})
  file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  run(${strip} --remove-section=.comment --remove-section=.note ${program})
  run(${objcopy} --add-gnu-debuglink=${debug_file} ${program})
endforeach()
