# Fails the build when the code uses a message number that the string table
# does not define, naming the number: a missing text would otherwise surface
# only at run time, as an empty description.
#
#   cmake -DMESSAGES=<errors/messages.h> -DRC_FILE=<script.rc> -DSTAMP=<file written on success>
#         -P check_message_numbers.cmake
#
# The numbers are those of the message table's rows ("MessageRaise Name{101, ...")
# and of its texts without a raise ("UINT Name = 117;").
cmake_minimum_required(VERSION 3.25)
foreach(var MESSAGES RC_FILE STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_message_numbers.cmake: ${var} is not set")
  endif()
endforeach()

# The numbers that group `group` of `pattern` captures in the lines of `file`.
function(numbers_in file pattern group out)
  file(STRINGS "${file}" lines REGEX "${pattern}")
  set(numbers "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${pattern}" found "${line}")
    math(EXPR number "${CMAKE_MATCH_${group}}")
    list(APPEND numbers ${number})
  endforeach()
  set(${out} "${numbers}" PARENT_SCOPE)
endfunction()

numbers_in("${MESSAGES}" "(MessageRaise|UINT)[ \t]+[A-Za-z0-9_]+[ \t]*({|=)[ \t]*([0-9]+)" 3 used)
if(NOT used)
  # Guards the check itself: a reworded table must not pass by matching nothing.
  message(FATAL_ERROR "${MESSAGES}: no message numbers found; update cmake/check_message_numbers.cmake")
endif()
numbers_in("${RC_FILE}" "^[ \t]*([0-9]+)[ \t]*,?[ \t]*\"" 1 defined)

list(REMOVE_DUPLICATES used)
set(missing "")
foreach(id IN LISTS used)
  if(NOT id IN_LIST defined)
    list(APPEND missing ${id})
  endif()
endforeach()
if(missing)
  string(REPLACE ";" ", " missing "${missing}")
  message(FATAL_ERROR "${RC_FILE} has no text for message ${missing}, which ${MESSAGES} uses")
endif()
file(WRITE "${STAMP}" "${used}\n")
