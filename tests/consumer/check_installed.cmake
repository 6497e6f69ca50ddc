# Installs the build tree into a fresh prefix and checks what a third party
# gets: every installed binary finds its libraries through $ORIGIN-relative
# RUNPATHs only, and no installed file names the build or source tree.
#
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DLIBDIR=lib -DREADELF=readelf
#       -P check_installed.cmake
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
