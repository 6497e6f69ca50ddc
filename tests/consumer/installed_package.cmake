# What a third party gets: the build tree installed into a fresh prefix, in
# which every installed binary finds its libraries through $ORIGIN-relative
# RUNPATHs only and no installed file names the build or source tree; then a
# program of its own (tests/consumer), built against that prefix with
# find_package and with pkg-config, creates the object by its ProgID after
# quillform-regsvr has registered the installed module into a registry file of
# the test's own, and fails to once the tool has unregistered it.
#
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DLIBDIR=lib -DREADELF=readelf
#       -DCXX=c++ -DGENERATOR=Ninja [-DSANITIZE=address,undefined] [-DPKG_CONFIG=pkg-config]
#       -P installed_package.cmake
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

file(GLOB_RECURSE installed LIST_DIRECTORIES false ${prefix}/*)
foreach(file ${installed})
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} head LIMIT 4 HEX)
  if(head STREQUAL "7f454c46")
    execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "readelf failed on ${file}")
    endif()
    string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" paths "${dynamic}")
    foreach(entry ${paths})
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" list "${entry}")
      string(REPLACE ":" ";" list "${list}")
      foreach(dir ${list})
        if(NOT dir MATCHES "^\\$ORIGIN(/|$)")
          message(FATAL_ERROR "${file}: search path ${dir} is not relative to $ORIGIN")
        endif()
      endforeach()
      if(entry MATCHES "^\\(RPATH\\)")
        message(FATAL_ERROR "${file}: DT_RPATH instead of DT_RUNPATH")
      endif()
    endforeach()
  else()
    # Text (headers, package files); a binary's debug information names its
    # build directory, as it should.
    file(STRINGS ${file} mentions REGEX "${BUILD_DIR}|${SOURCE_DIR}")
    if(mentions)
      message(FATAL_ERROR "${file} names the build or source tree: ${mentions}")
    endif()
  endif()
endforeach()

foreach(expected
    include/quillform/quillform.h include/quillform/objbase.h
    ${LIBDIR}/libquillform-platform.so.0 ${LIBDIR}/quillform/Quillform.so
    ${LIBDIR}/cmake/Quillform/QuillformConfig.cmake
    ${LIBDIR}/cmake/Quillform/QuillformConfigVersion.cmake ${LIBDIR}/pkgconfig/quillform.pc)
  if(NOT EXISTS ${prefix}/${expected})
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
message(STATUS "installed tree in ${prefix} checked")

# The consumer, built as its own project against the installed package only.
set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/consumer -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
set(consumers ${WORK_DIR}/consumer/create_by_progid)

# The same program built with the flags pkg-config gives.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs quillform
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know quillform")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(${CXX} -std=c++20 ${flags} ${SOURCE_DIR}/tests/consumer/create_by_progid.cpp ${pc_flags}
  -Wl,-rpath,${prefix}/${LIBDIR} -o ${WORK_DIR}/create_by_progid_pc)
list(APPEND consumers ${WORK_DIR}/create_by_progid_pc)

set(ENV{QUILLFORM_REGISTRY} ${WORK_DIR}/registry/user.reg)
set(ENV{QUILLFORM_MACHINE_REGISTRY} ${WORK_DIR}/registry/machine.reg)
set(module ${prefix}/${LIBDIR}/quillform/Quillform.so)
run(${prefix}/bin/quillform-regsvr ${module})
file(READ $ENV{QUILLFORM_REGISTRY} registry)
string(FIND "${registry}" "${module}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the registry does not name the installed module:\n${registry}")
endif()
foreach(consumer ${consumers})
  run(${consumer})
endforeach()

run(${prefix}/bin/quillform-regsvr -u ${module})
foreach(consumer ${consumers})
  execute_process(COMMAND ${consumer} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    message(FATAL_ERROR "${consumer} created the object after unregistration")
  endif()
endforeach()
message(STATUS "consumers built, registered, created the object by ProgID and unregistered")
