# The Windows build: Quillform.dll from the component's sources over the
# platform's own COM, automation and Win32 libraries (platform/ is not built:
# the real platform is there), its resources compiled by the resource
# compiler, and the component's interface tests as Windows programs.
enable_language(RC)
# The DLL beside the test programs, where the loader finds it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/component_sources.cmake)

# The platform's headers: no min/max macros, and the Windows XP+ API set the
# component uses (GetModuleHandleEx).
set(QF_WINDOWS_DEFINITIONS NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

# The registration-script interpreter of the platform stand-in, compiled into
# the DLL: the Windows toolchain has no server framework to run the script, so
# DllRegisterServer runs it over the platform's own Reg* functions.
set(QF_REGISTRATION_SOURCES server_registration.cpp registration_script_parse.cpp
  registry_tree.cpp registry_names.cpp utf8_text.cpp registry_problem_windows.cpp
  server_module_path_windows.cpp)
list(TRANSFORM QF_REGISTRATION_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/platform/)

# fast_float, header-only, is the host's Debian package: the cross compiler
# gets that one library from a folder of its own, not the host's whole system
# include folder, whose C library headers would shadow the target's.
find_path(QF_FAST_FLOAT_INCLUDE fast_float/fast_float.h NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(QF_STAGED_INCLUDE ${CMAKE_BINARY_DIR}/staged_include)
file(MAKE_DIRECTORY ${QF_STAGED_INCLUDE})
file(CREATE_LINK ${QF_FAST_FLOAT_INCLUDE}/fast_float ${QF_STAGED_INCLUDE}/fast_float SYMBOLIC)

add_library(quillform_objects OBJECT ${QF_COMPONENT_SOURCES} ${QF_REGISTRATION_SOURCES})
target_include_directories(quillform_objects PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_include_directories(quillform_objects SYSTEM PUBLIC ${QF_STAGED_INCLUDE})
target_compile_definitions(quillform_objects PUBLIC ${QF_WINDOWS_DEFINITIONS})

# Self-contained: the C++ runtime, libgcc and the thread library linked in,
# so the DLL needs nothing beside the system's own DLLs.
set(QF_WINDOWS_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# The version resource's numbers, from the project's version.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/quillform_version.h CONTENT
"#define QF_VERSION_MAJOR ${PROJECT_VERSION_MAJOR}
#define QF_VERSION_MINOR ${PROJECT_VERSION_MINOR}
#define QF_VERSION_PATCH ${PROJECT_VERSION_PATCH}
#define QF_VERSION_TEXT \"${PROJECT_VERSION}\"
")

# The type libraries, compiled by widl from the same IDL sources as on Linux:
# the standard's interfaces (instrcom.tlb) and QUILLFORMLib, which imports them.
# widl reads the platform's own IDL files (oaidl.idl, from Wine's development
# files) and the system library stdole2.tlb that Wine installs.
find_path(QF_PLATFORM_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows
  NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
find_path(QF_STDOLE_DIR stdole2.tlb PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
  /usr/lib/i386-linux-gnu/wine/i386-windows NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QF_WIDL_TARGET --win32)
else()
  set(QF_WIDL_TARGET --win64)
endif()
set(QF_TYPELIB_DIR ${CMAKE_BINARY_DIR}/generated)
function(quillform_widl name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  add_custom_command(OUTPUT ${QF_TYPELIB_DIR}/${name}.tlb
    COMMAND ${QF_WIDL} ${QF_WIDL_TARGET} -t -I ${QF_PLATFORM_IDL_DIR} -I ${PROJECT_SOURCE_DIR}/resources
      -L ${QF_TYPELIB_DIR} -L ${QF_STDOLE_DIR} -o ${QF_TYPELIB_DIR}/${name}.tlb
      ${PROJECT_SOURCE_DIR}/resources/${name}.idl
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/${name}.idl ${arg_DEPENDS}
    COMMENT "Compiling the type library from ${name}.idl (widl)")
endfunction()
quillform_widl(instrcom)
quillform_widl(quillform DEPENDS ${QF_TYPELIB_DIR}/instrcom.tlb ${PROJECT_SOURCE_DIR}/resources/instrcom.idl)

add_library(Quillform SHARED $<TARGET_OBJECTS:quillform_objects>
  ${PROJECT_SOURCE_DIR}/resources/quillform_dll.rc ${PROJECT_SOURCE_DIR}/component/quillform.def)
set_target_properties(Quillform PROPERTIES PREFIX "" OUTPUT_NAME "Quillform" IMPORT_PREFIX "lib")
set_source_files_properties(${PROJECT_SOURCE_DIR}/resources/quillform_dll.rc PROPERTIES
  OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/resources/quillform.rc;${PROJECT_SOURCE_DIR}/resources/quillform.rgs;${QF_TYPELIB_DIR}/instrcom.tlb;${QF_TYPELIB_DIR}/quillform.tlb")
target_include_directories(Quillform PRIVATE ${PROJECT_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(Quillform PRIVATE oleaut32 ole32 uuid advapi32)
# stdcall entry points on x86 are exported under their plain names.
target_link_options(Quillform PRIVATE ${QF_WINDOWS_STATIC_RUNTIME} -Wl,--enable-stdcall-fixup)

if(QF_BUILD_TESTS)
  enable_testing()
  include(${CMAKE_CURRENT_LIST_DIR}/windows_tests.cmake)
endif()
