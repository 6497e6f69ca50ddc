# The component's interface tests as Windows programs, run under Wine when
# cross-built: the component, reading, acceptance and ABI tests, which drive the
# DLL through its interface with the scripted message resource, against the
# platform's own COM and automation libraries.

# GoogleTest built for this target from its sources (Debian's `googletest`).
set(QF_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QF_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  target_compile_options(${t} PRIVATE -Wno-error)
endforeach()

# Under Wine: a private prefix in the build tree, made by the first test.
if(CMAKE_CROSSCOMPILING)
  set(QF_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(QF_RUN sh ${PROJECT_SOURCE_DIR}/cmake/wine_run.sh ${QF_WINEPREFIX})
  add_test(NAME wine_prefix COMMAND ${QF_RUN} wineboot.exe -i)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
else()
  set(QF_RUN "")
endif()

set(QF_TESTS ${PROJECT_SOURCE_DIR}/tests)
add_library(qf_test_support STATIC
  ${QF_TESTS}/support/com_client.cpp ${QF_TESTS}/support/scripted_resource.cpp
  ${QF_TESTS}/support/data_path.cpp ${QF_TESTS}/support/loaded_module_windows.cpp
  ${QF_TESTS}/support/component_entry_windows.cpp ${QF_TESTS}/support/guard_pages_windows.cpp
  ${QF_TESTS}/support/temporary_registry_windows.cpp ${QF_TESTS}/support/peak_memory_windows.cpp)
target_include_directories(qf_test_support PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(qf_test_support PUBLIC ${QF_WINDOWS_DEFINITIONS})
target_compile_definitions(qf_test_support PRIVATE QF_TEST_DATA_DIR="${QF_TESTS}/data"
  QF_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QF_MODULE_PATH="Quillform.dll" QF_TYPELIB_DIR="${QF_TYPELIB_DIR}")
target_link_libraries(qf_test_support PUBLIC gtest gmock oleaut32 ole32 uuid psapi)

# One program per area. Left out, each for its reason:
#   component/failure_ladder_test.cpp  reaches the component's inner classes,
#                                      which the DLL does not export: built
#                                      below with the component linked in
#   abi/type_info_test.cpp             walks the Linux module's type library
#                                      with the Linux layouts; the DLL's is
#                                      walked by tests/windows through the
#                                      platform's own ITypeInfo
#   reading/read_block_address_limit_test.cpp  limits the address space with
#                                      setrlimit in a forked child; Windows
#                                      has neither fork nor such a limit
set(QF_WINDOWS_TEST_AREAS component reading acceptance abi)
set(QF_WINDOWS_TEST_EXCLUDED component/failure_ladder_test.cpp abi/type_info_test.cpp
  reading/read_block_address_limit_test.cpp)
# Cases where Wine differs from the documented platform, each with its reason,
# for both DLLs or for the one whose bitness the area names (reading/x64).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QF_WINDOWS_BITNESS x64)
else()
  set(QF_WINDOWS_BITNESS x86)
endif()
file(STRINGS ${QF_TESTS}/data/wine_deviations.txt QF_WINE_DEVIATIONS REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QF_TESTS}/data/wine_deviations.txt)
set(QF_WINE_CASES "")
foreach(line ${QF_WINE_DEVIATIONS})
  if(NOT line MATCHES "^([a-z_]+)(/(x86|x64))? ([^ |]+) \\| ")
    message(FATAL_ERROR "wine_deviations.txt: not <area>[/x86|/x64] <suite.test> | <reason>: ${line}")
  endif()
  if(NOT CMAKE_MATCH_3 OR CMAKE_MATCH_3 STREQUAL QF_WINDOWS_BITNESS)
    list(APPEND QF_WINE_CASES "${CMAKE_MATCH_1} ${CMAKE_MATCH_4}")
  endif()
endforeach()

# A test program of an area's sources, run under Wine without the cases the
# list names for that area.
function(qf_windows_test name area)
  set(filter "")
  if(QF_RUN)
    foreach(case ${QF_WINE_CASES})
      if(case MATCHES "^${area} (.+)$")
        string(APPEND filter ":${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  if(filter)
    string(SUBSTRING "${filter}" 1 -1 filter)
    set(filter --gtest_filter=-${filter})
  endif()
  add_executable(${name}_tests ${ARGN})
  add_dependencies(${name}_tests Quillform)
  target_link_libraries(${name}_tests PRIVATE qf_test_support gtest_main)
  target_link_options(${name}_tests PRIVATE ${QF_WINDOWS_STATIC_RUNTIME})
  add_test(NAME ${name} COMMAND ${QF_RUN} $<TARGET_FILE:${name}_tests> --gtest_brief=1 ${filter}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(QF_RUN)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

foreach(area ${QF_WINDOWS_TEST_AREAS})
  file(GLOB sources CONFIGURE_DEPENDS ${QF_TESTS}/${area}/*_test.cpp)
  foreach(excluded ${QF_WINDOWS_TEST_EXCLUDED})
    list(REMOVE_ITEM sources ${QF_TESTS}/${excluded})
  endforeach()
  qf_windows_test(${area} ${area} ${sources})
endforeach()

# Each listed case still differs: run alone under Wine, it fails. A case that
# passes (or no longer exists) fails this check, so the list stays true.
if(QF_RUN)
  foreach(case ${QF_WINE_CASES})
    string(REPLACE " " ";" parts "${case}")
    list(GET parts 0 area)
    list(GET parts 1 name)
    add_test(NAME wine_differs.${name} COMMAND ${QF_RUN} $<TARGET_FILE:${area}_tests>
      --gtest_brief=1 --gtest_filter=${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(wine_differs.${name} PROPERTIES WILL_FAIL TRUE TIMEOUT 300
      FIXTURES_REQUIRED wine)
    if(area STREQUAL registration)
      set_tests_properties(wine_differs.${name} PROPERTIES FIXTURES_REQUIRED "wine;registered")
    endif()
  endforeach()
endif()

# The component tests that reach its inner classes: the component's objects
# and the DLL's resources linked into the program, attached to it at start.
qf_windows_test(component_inner component ${QF_TESTS}/component/failure_ladder_test.cpp
  ${QF_TESTS}/support/component_attach_windows.cpp
  ${PROJECT_SOURCE_DIR}/resources/quillform_dll.rc)
target_include_directories(component_inner_tests PRIVATE ${PROJECT_SOURCE_DIR}/resources
  ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(component_inner_tests PRIVATE quillform_objects advapi32)

# Registration with the platform's own regsvr32, its keys read back with the
# platform's reg.exe, what the platform's COM and automation libraries then do
# with the DLL (tests/windows: the program does not load the DLL itself), and
# unregistration with regsvr32 /u leaving none of it.
if(QF_RUN)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(view 32)
  else()
    set(view 64)
  endif()
  # The standard's library beside the DLL and the programs, where the platform
  # finds an imported library that is not registered.
  add_custom_command(TARGET Quillform POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QF_TYPELIB_DIR}/instrcom.tlb ${CMAKE_BINARY_DIR}/instrcom.tlb)
  set(QF_REGISTRY_KEYS sh ${QF_TESTS}/windows/registry_keys.sh ${PROJECT_SOURCE_DIR}/cmake/wine_run.sh
    ${QF_WINEPREFIX} ${view})

  add_test(NAME regsvr32 COMMAND ${QF_RUN} regsvr32.exe /s $<TARGET_FILE_NAME:Quillform>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(regsvr32 PROPERTIES FIXTURES_REQUIRED wine FIXTURES_SETUP registered)
  add_test(NAME registry_keys COMMAND ${QF_REGISTRY_KEYS} registered)
  set_tests_properties(registry_keys PROPERTIES FIXTURES_REQUIRED "wine;registered")

  qf_windows_test(registration registration ${QF_TESTS}/windows/registration_test.cpp
    ${QF_TESTS}/windows/type_information_test.cpp)
  set_tests_properties(registration PROPERTIES FIXTURES_REQUIRED "wine;registered")

  add_test(NAME regsvr32_unregister COMMAND ${QF_RUN} regsvr32.exe /u /s $<TARGET_FILE_NAME:Quillform>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(regsvr32_unregister PROPERTIES FIXTURES_REQUIRED wine
    FIXTURES_CLEANUP registered FIXTURES_SETUP unregistered)
  add_test(NAME registry_keys_unregistered COMMAND ${QF_REGISTRY_KEYS} unregistered)
  set_tests_properties(registry_keys_unregistered PROPERTIES FIXTURES_REQUIRED "wine;unregistered")
  # Unregistering what is not registered succeeds: nothing is left to do.
  add_test(NAME regsvr32_unregister_again COMMAND ${QF_RUN} regsvr32.exe /u /s
    $<TARGET_FILE_NAME:Quillform> WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(regsvr32_unregister_again PROPERTIES FIXTURES_REQUIRED "wine;unregistered"
    DEPENDS registry_keys_unregistered)
  # A copy of the DLL in a folder with a non-ASCII name, registered and
  # unregistered by the program itself once regsvr32 /u has run.
  qf_windows_test(non_ascii_folder non_ascii_folder ${QF_TESTS}/windows/non_ascii_folder_test.cpp)
  set_tests_properties(non_ascii_folder PROPERTIES FIXTURES_REQUIRED "wine;unregistered"
    DEPENDS "registry_keys_unregistered;regsvr32_unregister_again")
endif()
