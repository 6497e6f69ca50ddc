# The `windows` preset: both Windows DLLs built by their own cross builds
# (presets windows-x64 and windows-x86, in build/windows-x64 and
# build/windows-x86), and each build's tests run under Wine, 64-bit first.
include(ExternalProject)

set(QF_WINDOWS_TESTS "")
foreach(arch x64 x86)
  set(build_dir ${PROJECT_SOURCE_DIR}/build/windows-${arch})
  ExternalProject_Add(quillform-windows-${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${build_dir}
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} --preset windows-${arch}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${build_dir}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
  add_test(NAME windows-${arch} COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${build_dir} --output-on-failure)
  set_tests_properties(windows-${arch} PROPERTIES DEPENDS "${QF_WINDOWS_TESTS}")
  list(APPEND QF_WINDOWS_TESTS windows-${arch})
endforeach()
