include(${CMAKE_CURRENT_LIST_DIR}/component_sources.cmake)

add_library(quillform_objects OBJECT ${QF_COMPONENT_SOURCES})
target_include_directories(quillform_objects PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(quillform_objects PUBLIC quillform-platform)
set_target_properties(quillform_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(quillform_objects PRIVATE QF_TARGET_CLONES=$<BOOL:${QF_TARGET_CLONES}>)

add_library(quillform_static STATIC $<TARGET_OBJECTS:quillform_objects>)
target_link_libraries(quillform_static PUBLIC quillform_objects)

add_library(Quillform MODULE $<TARGET_OBJECTS:quillform_objects>)
set_target_properties(Quillform PROPERTIES PREFIX "" OUTPUT_NAME "Quillform")
target_link_libraries(Quillform PRIVATE quillform-platform)
target_link_options(Quillform PRIVATE
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/component/exports.map ${QF_LINK_NO_UNDEFINED})
set_property(TARGET Quillform APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/component/exports.map)

# The type libraries: the standard's interfaces (instrcom.tlb) and the
# component's own QUILLFORMLib, which imports them.
set(QF_TYPELIB_DIR ${CMAKE_BINARY_DIR}/generated)
quillform_compile_idl(${QF_TYPELIB_DIR}/instrcom.tlb ${PROJECT_SOURCE_DIR}/resources/instrcom.idl)
quillform_compile_idl(${QF_TYPELIB_DIR}/quillform.tlb ${PROJECT_SOURCE_DIR}/resources/quillform.idl
  DEPENDS ${QF_TYPELIB_DIR}/instrcom.tlb ${PROJECT_SOURCE_DIR}/resources/instrcom.idl)
add_custom_target(quillform_type_libraries
  DEPENDS ${QF_TYPELIB_DIR}/instrcom.tlb ${QF_TYPELIB_DIR}/quillform.tlb)
add_dependencies(quillform_objects quillform_type_libraries)
# The module carries both as its TYPELIB resources 1 and 2.
list(APPEND QF_RESOURCE_DIRS ${QF_TYPELIB_DIR})
list(APPEND QF_RESOURCE_DEPENDS ${QF_TYPELIB_DIR}/instrcom.tlb ${QF_TYPELIB_DIR}/quillform.tlb)

# The resources: resources/quillform.rc becomes generated C++ tables (strings
# and binary resources) that the module registers with the resource loader
# (resources/resource_table.h). A resource file that the build generates is
# found in a directory of QF_RESOURCE_DIRS and listed in QF_RESOURCE_DEPENDS.
set(QF_RESOURCE_TABLE_SOURCE ${CMAKE_BINARY_DIR}/generated/quillform_resources.cpp)
file(GLOB QF_RESOURCE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
list(JOIN QF_RESOURCE_DIRS "|" QF_RESOURCE_SEARCH_DIRS)
add_custom_command(OUTPUT ${QF_RESOURCE_TABLE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DRC_FILE=${PROJECT_SOURCE_DIR}/resources/quillform.rc
    -DOUTPUT=${QF_RESOURCE_TABLE_SOURCE} -DPREFIX=kQuillform
    -DHEADER=resources/resource_table.h -DSOURCE_NAME=resources/quillform.rc
    "-DSEARCH_DIRS=${QF_RESOURCE_SEARCH_DIRS}"
    -P ${PROJECT_SOURCE_DIR}/cmake/generate_resource_table.cmake
  DEPENDS ${QF_RESOURCE_FILES} ${QF_RESOURCE_DEPENDS}
    ${PROJECT_SOURCE_DIR}/cmake/generate_resource_table.cmake
  COMMENT "Generating the resource tables from resources/quillform.rc")
target_sources(quillform_objects PRIVATE ${QF_RESOURCE_TABLE_SOURCE})

# Every message number the code raises must have its text in the string table.
set(QF_MESSAGE_CHECK_STAMP ${CMAKE_BINARY_DIR}/generated/message_numbers.checked)
add_custom_command(OUTPUT ${QF_MESSAGE_CHECK_STAMP}
  COMMAND ${CMAKE_COMMAND} -DMESSAGES=errors/messages.h -DRC_FILE=resources/quillform.rc
    -DSTAMP=${QF_MESSAGE_CHECK_STAMP} -P ${PROJECT_SOURCE_DIR}/cmake/check_message_numbers.cmake
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/errors/messages.h ${PROJECT_SOURCE_DIR}/resources/quillform.rc
    ${PROJECT_SOURCE_DIR}/cmake/check_message_numbers.cmake
  COMMENT "Checking the message numbers of errors/messages.h against resources/quillform.rc")
target_sources(quillform_objects PRIVATE ${QF_MESSAGE_CHECK_STAMP})

# The component calls interfaces that clients hand in, and a client need not
# build them as C++ objects (a C client fills its method tables by hand), so
# the sanitizer's dynamic type check of virtual calls does not apply to them.
if(QF_SANITIZE MATCHES "undefined|vptr")
  target_compile_options(quillform_objects PRIVATE -fno-sanitize=vptr)
endif()
