# Installs the core into a fresh prefix, then configures, builds and runs the
# consumer project against it; then adds the test doubles (the component
# host_testing) and checks that the package offers them. Run with cmake -P; every -D below is required:
#   BUILD_DIR  the build tree to install from
#   WORK_DIR   a folder of the test's own (emptied first)
#   SOURCE_DIR the consumer project
#   GENERATOR, CXX_COMPILER, BUILD_TYPE, CXX_FLAGS, LINKER_FLAGS, LAUNCHER
#              as in the build tree, so that its libraries link
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumer ${WORK_DIR}/consumer)
file(REMOVE_RECURSE ${WORK_DIR})

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component development)

# The installed targets link no GUI toolkit.
file(GLOB_RECURSE target_files ${prefix}/*/inicryptTargets*.cmake)
if(NOT target_files)
  message(FATAL_ERROR "no inicryptTargets.cmake under ${prefix}")
endif()
foreach(f IN LISTS target_files)
  file(READ ${f} text)
  if(text MATCHES "Qt[0-9]*::")
    message(FATAL_ERROR "${f} links Qt")
  endif()
endforeach()

# Configures the project in source into binary against the prefix.
function(configure what source binary)
  run("configure ${what}" ${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
endfunction()

configure("the consumer" ${SOURCE_DIR} ${consumer})

# The package was found in the prefix, not in the source or build tree.
file(STRINGS ${consumer}/CMakeCache.txt found REGEX "^inicrypt_DIR:")
string(FIND "${found}" "${prefix}/" at)
if(NOT at GREATER -1)
  message(FATAL_ERROR "inicrypt found elsewhere: ${found}")
endif()

run("build" ${CMAKE_COMMAND} --build ${consumer})
run("consumer" ${consumer}/consumer ${WORK_DIR}/config.ini)
if(NOT output MATCHES "^ok")
  message(FATAL_ERROR "consumer said: ${output}")
endif()

# The examples (examples/), built against the same prefix and run: a value
# set in a new file (UTF-8 names), read back, and every pair walked.
if(EXAMPLES_DIR)
  set(examples ${WORK_DIR}/examples)
  configure("the examples" ${EXAMPLES_DIR} ${examples})
  run("build the examples" ${CMAKE_COMMAND} --build ${examples})
  set(file ${WORK_DIR}/example.ini)
  run("set_value" ${examples}/set_value ${file} pw 服务器 端口 9090)
  run("set_value" ${examples}/set_value ${file} pw 服务器 名字 甲)
  run("read_value" ${examples}/read_value ${file} pw 服务器 端口)
  if(NOT output STREQUAL "9090\n")
    message(FATAL_ERROR "read_value said: ${output}")
  endif()
  run("walk_pairs" ${examples}/walk_pairs ${file} pw)
  if(NOT output STREQUAL "服务器\t端口\t9090\n服务器\t名字\t甲\n")
    message(FATAL_ERROR "walk_pairs said: ${output}")
  endif()
endif()

# The test doubles: not in the component development, a component of their own.
if(EXISTS ${prefix}/include/inicrypt/host/faulty_host.h)
  message(FATAL_ERROR "the component development holds the test doubles")
endif()
run("install host_testing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  --component host_testing)
if(NOT EXISTS ${prefix}/include/inicrypt/host/faulty_host.h)
  message(FATAL_ERROR "the component host_testing holds no host/faulty_host.h")
endif()
run("configure with host_testing" ${CMAKE_COMMAND} ${consumer} -DINICRYPT_EXPECT_TESTING=ON)
