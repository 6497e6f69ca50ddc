# Checks cmake/generate_resource_table.cmake: the tables it writes for a
# script with strings and binary resources of every kind of type, a file found
# in a search directory, and the line it names for each script it refuses.
#
# cmake -DSOURCE_DIR=<top of the sources> -DWORK_DIR=<scratch directory> -P check_resource_table.cmake
cmake_minimum_required(VERSION 3.25)

set(here ${SOURCE_DIR}/tests/resource_table)
set(generator ${SOURCE_DIR}/cmake/generate_resource_table.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/generated)
file(WRITE ${WORK_DIR}/generated/late.bin "late")

# Runs the generator on an rc script of the given text; sets status, output
# (the generated source) and messages.
function(generate text)
  file(WRITE ${WORK_DIR}/case.rc "${text}")
  foreach(f script.rgs empty.bin bytes.bin)
    configure_file(${here}/${f} ${WORK_DIR}/${f} COPYONLY)
  endforeach()
  file(REMOVE ${WORK_DIR}/case.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -DRC_FILE=${WORK_DIR}/case.rc -DOUTPUT=${WORK_DIR}/case.cpp
      -DPREFIX=kCase -DHEADER=case.h -DSOURCE_NAME=case.rc "-DSEARCH_DIRS=${WORK_DIR}/nowhere|${WORK_DIR}/generated"
      -P ${generator}
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
  set(output "")
  if(EXISTS ${WORK_DIR}/case.cpp)
    file(READ ${WORK_DIR}/case.cpp output)
  endif()
  set(status "${result}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
  set(messages "${errors}" PARENT_SCOPE)
endfunction()

# CMake wraps long messages at spaces, so white space is compared as one blank.
function(expect_in text part what)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " part "${part}")
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: expected\n  ${part}\nin\n${text}")
  endif()
endfunction()

# A script with everything.
generate("LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US
101 REGISTRY \"script.rgs\"
7 registry \"bytes.bin\"
1 TYPELIB \"late.bin\"
2 RCDATA \"empty.bin\"
3 0300 \"bytes.bin\"
STRINGTABLE
BEGIN
    5, \"five\"
END
")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a good script was refused:\n${messages}")
endif()
expect_in("${output}" "{5, \"five\"}," "strings")
expect_in("${output}" "{\"REGISTRY\", 101, kBinary0, 11}," "a named type")
expect_in("${output}" "{\"REGISTRY\", 7, kBinary1, 4}," "a type name in lower case")
expect_in("${output}" "{\"TYPELIB\", 1, kBinary2, 4}," "a file of a search directory")
expect_in("${output}" "{\"#10\", 2, kBinary3, 0}," "RCDATA and an empty file")
expect_in("${output}" "{\"#300\", 3, kBinary4, 4}," "a numbered type")
expect_in("${output}" "0x00,0x01,0xfe,0xff," "the bytes")
expect_in("${output}" "0x48,0x4b,0x43,0x52,0x20,0x7b,0x20,0x41,0x20,0x7d,0x0a," "the script's bytes")
expect_in("${output}" "kCaseStrings, kCaseStringCount, kBinaries, sizeof(kBinaries) / sizeof(kBinaries[0])}"
  "the module's tables")

# Without binary resources the table is empty, not missing.
generate("STRINGTABLE\nBEGIN\n 1 \"one\"\nEND\n")
expect_in("${output}" "kCaseStrings, kCaseStringCount, kBinaries, 0}" "no binary resources")

# Scripts that are refused, and the line each names.
set(refusals
  "missing file|1 REGISTRY \"absent.rgs\"|case.rc:1: absent.rgs is not beside the script"
  "twice|1 REGISTRY \"script.rgs\"\n1 registry \"bytes.bin\"|case.rc:2: resource REGISTRY 1 is defined twice"
  "ID 0|0 REGISTRY \"script.rgs\"|case.rc:1: resource IDs are 1 to 65535, not 0"
  "ID too large|65536 REGISTRY \"script.rgs\"|case.rc:1: resource IDs are 1 to 65535, not 65536"
  "backslash path|1 REGISTRY \"sub\\\\script.rgs\"|case.rc:1: a resource file name uses '/'"
  "no quotes|\n1 REGISTRY script.rgs|case.rc:2: expected STRINGTABLE")
foreach(refusal IN LISTS refusals)
  string(REPLACE "|" ";" fields "${refusal}")
  list(GET fields 0 what)
  list(GET fields 1 text)
  list(GET fields 2 expected)
  string(REPLACE "\\n" "\n" text "${text}")
  generate("${text}\n")
  if(status EQUAL 0)
    message(FATAL_ERROR "${what}: accepted")
  endif()
  expect_in("${messages}" "${expected}" "${what}")
endforeach()
