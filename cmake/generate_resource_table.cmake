# Turns a resource script into the C++ tables a module registers with the
# platform's resource loader (include/quillform/module_resources.h): its
# STRINGTABLE entries, sorted by ID, and its binary resources with the bytes of
# the files they name.
#
#   cmake -DRC_FILE=<script.rc> -DOUTPUT=<table.cpp> -DPREFIX=<name prefix>
#         -DHEADER=<header declaring the tables> -DSOURCE_NAME=<script name written into the output>
#         [-DSEARCH_DIRS=<dir>|<dir>...] -P generate_resource_table.cmake
#
# defines <prefix>Strings, <prefix>StringCount and <prefix>Resources.
#
# The script may hold comments (//), preprocessor lines (#...), a LANGUAGE
# statement, STRINGTABLE ... BEGIN ... END blocks whose entries are
#   <id>[,] "<text>"
# one to a line, and binary resources, one to a line:
#   <id> <type> "<file>"
# where <type> is a name (REGISTRY, TYPELIB, ...; RCDATA is type 10) or a
# number. Files are found beside the script, then in SEARCH_DIRS (a generated
# file is found in the directory it is generated into); their names use '/'.
# Texts are printable ASCII; "" is a double quote, and \\ \n \r \t are the only
# backslash escapes.
cmake_minimum_required(VERSION 3.25)
foreach(var RC_FILE OUTPUT PREFIX HEADER SOURCE_NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "generate_resource_table.cmake: ${var} is not set")
  endif()
endforeach()
get_filename_component(rc_dir "${RC_FILE}" DIRECTORY)
set(search_dirs "${rc_dir}")
if(DEFINED SEARCH_DIRS)
  string(REPLACE "|" ";" extra_dirs "${SEARCH_DIRS}")
  list(APPEND search_dirs ${extra_dirs})
endif()

file(READ "${RC_FILE}" text)
# Lists split at ';' and treat '[', ']' and '\' specially: park those
# characters while the script is handled as a list of lines.
string(REPLACE "\\" "<qf-backslash>" text "${text}")
string(REPLACE ";" "<qf-semicolon>" text "${text}")
string(REPLACE "[" "<qf-open>" text "${text}")
string(REPLACE "]" "<qf-close>" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(state outside)
set(entries "")
set(ids "")
set(binaries "")
set(binary_keys "")
set(number 0)
foreach(raw IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(STRIP "${raw}" line)
  if(line STREQUAL "" OR line MATCHES "^//" OR line MATCHES "^#")
    continue()
  endif()
  set(where "${RC_FILE}:${number}")
  if(state STREQUAL "outside")
    if(line MATCHES "^STRINGTABLE([ \t].*)?$")
      set(state header)
      if(line MATCHES "[ \t](BEGIN|{)$")
        set(state inside)
      endif()
    elseif(line MATCHES "^([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*|[0-9]+)[ \t]+\"([^\"]+)\"$")
      set(id "${CMAKE_MATCH_1}")
      string(TOUPPER "${CMAKE_MATCH_2}" type)
      set(file_name "${CMAKE_MATCH_3}")
      math(EXPR id "${id}")
      if(id LESS 1 OR id GREATER 65535)
        message(FATAL_ERROR "${where}: resource IDs are 1 to 65535, not ${id}")
      endif()
      if(type STREQUAL "RCDATA")
        set(type "#10")
      elseif(type MATCHES "^[0-9]+$")
        math(EXPR type "${type}")
        set(type "#${type}")
      endif()
      if("${type}/${id}" IN_LIST binary_keys)
        message(FATAL_ERROR "${where}: resource ${type} ${id} is defined twice")
      endif()
      list(APPEND binary_keys "${type}/${id}")
      if(file_name MATCHES "<qf-")
        message(FATAL_ERROR "${where}: a resource file name uses '/' and no ';', '[' or ']'")
      endif()
      set(found "")
      foreach(dir IN LISTS search_dirs)
        if(EXISTS "${dir}/${file_name}" AND NOT IS_DIRECTORY "${dir}/${file_name}")
          set(found "${dir}/${file_name}")
          break()
        endif()
      endforeach()
      if(NOT found)
        message(FATAL_ERROR "${where}: ${file_name} is not beside the script nor in: ${SEARCH_DIRS}")
      endif()
      list(APPEND binaries "${type}|${id}|${found}")
    elseif(NOT line MATCHES "^LANGUAGE[ \t]")
      message(FATAL_ERROR "${where}: expected STRINGTABLE, found: ${line}")
    endif()
  elseif(state STREQUAL "header")
    if(NOT line MATCHES "^(BEGIN|{)$")
      message(FATAL_ERROR "${where}: expected BEGIN, found: ${line}")
    endif()
    set(state inside)
  elseif(line MATCHES "^(END|})$")
    set(state outside)
  elseif(line MATCHES "^([0-9]+)[ \t]*,?[ \t]*\"(.*)\"$")
    set(id "${CMAKE_MATCH_1}")
    set(body "${CMAKE_MATCH_2}")
    if(id GREATER 65535)
      message(FATAL_ERROR "${where}: string IDs are 16-bit, ${id} is too large")
    endif()
    math(EXPR id "${id}")  # drops leading zeros
    if(id IN_LIST ids)
      message(FATAL_ERROR "${where}: string ${id} is defined twice")
    endif()
    list(APPEND ids ${id})
    # Check the text: quotes only doubled, backslashes only in known escapes.
    string(REPLACE "\"\"" "" check "${body}")
    string(REPLACE "<qf-backslash><qf-backslash>" "" check "${check}")
    string(REGEX REPLACE "<qf-backslash>[nrt]" "" check "${check}")
    if(check MATCHES "\"|<qf-backslash>")
      message(FATAL_ERROR "${where}: a double quote must be doubled, and only \\\\ \\n \\r \\t may follow a backslash")
    endif()
    if(body MATCHES "[^ -~]")
      message(FATAL_ERROR "${where}: texts are printable ASCII here")
    endif()
    # The escapes that remain mean the same in C++; a doubled quote becomes \".
    string(REPLACE "\"\"" "<qf-backslash>\"" body "${body}")
    # Zero-padded IDs sort as numbers.
    string(LENGTH "${id}" digits)
    math(EXPR zeros "5 - ${digits}")
    string(REPEAT "0" ${zeros} padding)
    list(APPEND entries "${padding}${id}|    {${id}, \"${body}\"},")
  else()
    message(FATAL_ERROR "${where}: expected <id>, \"<text>\" or END, found: ${line}")
  endif()
endforeach()
if(NOT state STREQUAL "outside")
  message(FATAL_ERROR "${RC_FILE}: a STRINGTABLE block is not closed with END")
endif()

list(SORT entries)
set(rows "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9]+\\|" "" entry "${entry}")
  string(APPEND rows "${entry}\n")
endforeach()

# Each binary resource: its bytes as an array, sixteen to a line.
set(arrays "")
set(binary_rows "")
set(index 0)
foreach(binary IN LISTS binaries)
  string(REPLACE "|" ";" fields "${binary}")
  list(GET fields 0 type)
  list(GET fields 1 id)
  list(GET fields 2 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n    " hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  if(size EQUAL 0)
    set(bytes "0")  # an array is never empty; the size says 0
  endif()
  get_filename_component(file_name "${path}" NAME)
  string(APPEND arrays "// ${type} ${id}: ${file_name}
const BYTE kBinary${index}[] = {
    ${bytes}
};
")
  string(APPEND binary_rows "    {\"${type}\", ${id}, kBinary${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  set(binary_table "const QF_BINARY_RESOURCE* const kBinaries = nullptr;")
  set(binary_count "0")
else()
  set(binary_table "const QF_BINARY_RESOURCE kBinaries[] = {
${binary_rows}};")
  set(binary_count "sizeof(kBinaries) / sizeof(kBinaries[0])")
endif()

set(content "// Generated by cmake/generate_resource_table.cmake from ${SOURCE_NAME}; do not edit.
#include \"${HEADER}\"

extern const QF_STRING_RESOURCE ${PREFIX}Strings[] = {
${rows}};
extern const UINT ${PREFIX}StringCount = sizeof(${PREFIX}Strings) / sizeof(${PREFIX}Strings[0]);

namespace {

${arrays}
${binary_table}

}  // namespace

extern const QF_MODULE_RESOURCES ${PREFIX}Resources = {
    ${PREFIX}Strings, ${PREFIX}StringCount, kBinaries, ${binary_count}};
")
string(REPLACE "<qf-backslash>" "\\" content "${content}")
string(REPLACE "<qf-semicolon>" ";" content "${content}")
string(REPLACE "<qf-open>" "[" content "${content}")
string(REPLACE "<qf-close>" "]" content "${content}")
file(WRITE "${OUTPUT}" "${content}")
