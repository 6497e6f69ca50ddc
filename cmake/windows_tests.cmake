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
  ${QF_TESTS}/support/temporary_registry_windows.cpp)
target_include_directories(qf_test_support PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(qf_test_support PUBLIC ${QF_WINDOWS_DEFINITIONS})
target_compile_definitions(qf_test_support PRIVATE QF_TEST_DATA_DIR="${QF_TESTS}/data"
  QF_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QF_MODULE_PATH="Quillform.dll" QF_TYPELIB_DIR="${QF_TYPELIB_DIR}")
target_link_libraries(qf_test_support PUBLIC gtest gmock oleaut32 ole32 uuid)

# One program per area. Not built for Windows yet, each for its reason:
#   component/failure_ladder_test.cpp  reaches the component's inner classes,
#                                      which the DLL does not export
#   acceptance/error_objects_test.cpp  makes unreadable pages with mmap
#   reading/read_block_test.cpp        measures memory with getrusage
#   reading/read_block_address_limit_test.cpp  limits memory with setrlimit in
#                                      a forked child
#   abi/                               loads the module with dlopen
set(QF_WINDOWS_TEST_AREAS component reading acceptance)
set(QF_WINDOWS_TEST_EXCLUDED component/failure_ladder_test.cpp acceptance/error_objects_test.cpp
  reading/read_block_test.cpp reading/read_block_address_limit_test.cpp)
# Cases where Wine differs from the documented platform, each with its reason.
file(STRINGS ${QF_TESTS}/data/wine_deviations.txt QF_WINE_DEVIATIONS REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QF_TESTS}/data/wine_deviations.txt)

foreach(area ${QF_WINDOWS_TEST_AREAS})
  set(filter "")
  if(QF_RUN)
    foreach(line ${QF_WINE_DEVIATIONS})
      if(line MATCHES "^${area} ([^ |]+)")
        string(APPEND filter ":${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  if(filter)
    string(SUBSTRING "${filter}" 1 -1 filter)
    set(filter --gtest_filter=-${filter})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${QF_TESTS}/${area}/*_test.cpp)
  foreach(excluded ${QF_WINDOWS_TEST_EXCLUDED})
    list(REMOVE_ITEM sources ${QF_TESTS}/${excluded})
  endforeach()
  add_executable(${area}_tests ${sources})
  add_dependencies(${area}_tests Quillform)
  target_link_libraries(${area}_tests PRIVATE qf_test_support gtest_main)
  target_link_options(${area}_tests PRIVATE ${QF_WINDOWS_STATIC_RUNTIME})
  add_test(NAME ${area} COMMAND ${QF_RUN} $<TARGET_FILE:${area}_tests> --gtest_brief=1 ${filter}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${area} PROPERTIES TIMEOUT 300)
  if(QF_RUN)
    set_tests_properties(${area} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endforeach()

# Registration with the platform's own regsvr32, and what the platform's COM
# then does with the DLL (tests/windows): the program does not load the DLL
# itself.
if(QF_RUN)
  add_test(NAME regsvr32 COMMAND ${QF_RUN} regsvr32.exe /s $<TARGET_FILE_NAME:Quillform>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(regsvr32 PROPERTIES FIXTURES_REQUIRED wine FIXTURES_SETUP registered)
  add_executable(registration_tests ${QF_TESTS}/windows/registration_test.cpp)
  add_dependencies(registration_tests Quillform)
  target_link_libraries(registration_tests PRIVATE qf_test_support gtest_main)
  target_link_options(registration_tests PRIVATE ${QF_WINDOWS_STATIC_RUNTIME})
  add_test(NAME registration COMMAND ${QF_RUN} $<TARGET_FILE:registration_tests> --gtest_brief=1
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(registration PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED "wine;registered")
endif()
