# Installation: the client headers, the platform library with a versioned
# SONAME, the module under lib/quillform/, the tools under bin/, a CMake
# package (find_package(Quillform): Quillform::platform, Quillform::module and
# Quillform::<tool>) and a pkg-config file. Installed binaries find each other
# through RUNPATHs relative to $ORIGIN only, so the tree can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QF_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quillform)
set(QF_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/quillform)

# A RUNPATH entry that leads from the directory `from` to the library directory.
function(qf_origin_runpath target from)
  file(RELATIVE_PATH to_lib ${CMAKE_INSTALL_PREFIX}/${from} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  string(REGEX REPLACE "/$" "" to_lib "${to_lib}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
endfunction()

set_target_properties(quillform-platform PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME platform)
install(TARGETS quillform-platform EXPORT QuillformTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The sessions library (message resources for instruments, the simulated
# instrument) and its public headers.
set_target_properties(quillform-sessions PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME sessions)
qf_origin_runpath(quillform-sessions ${CMAKE_INSTALL_LIBDIR})
install(TARGETS quillform-sessions EXPORT QuillformTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sessions/include/quillform
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

set_target_properties(Quillform PROPERTIES EXPORT_NAME module)
qf_origin_runpath(Quillform ${QF_INSTALL_MODULEDIR})
install(TARGETS Quillform EXPORT QuillformTargets LIBRARY DESTINATION ${QF_INSTALL_MODULEDIR})

# The command-line tools, those of them that this build has.
foreach(tool quillform-regsvr quillform quillform-sim)
  if(TARGET ${tool})
    string(REGEX REPLACE "^quillform-" "" export_name ${tool})
    set_target_properties(${tool} PROPERTIES EXPORT_NAME ${export_name})
    qf_origin_runpath(${tool} ${CMAKE_INSTALL_BINDIR})
    install(TARGETS ${tool} EXPORT QuillformTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quillform
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

install(EXPORT QuillformTargets NAMESPACE Quillform:: DESTINATION ${QF_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuillformConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/QuillformConfig.cmake
  INSTALL_DESTINATION ${QF_INSTALL_CMAKEDIR}
  PATH_VARS QF_INSTALL_MODULEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/QuillformConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/QuillformConfig.cmake
  ${CMAKE_BINARY_DIR}/package/QuillformConfigVersion.cmake DESTINATION ${QF_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the file's own place, so the installed
# tree can be moved (or installed with another --prefix) and still be right.
file(RELATIVE_PATH QF_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" QF_PC_TO_PREFIX "${QF_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quillform.pc.in ${CMAKE_BINARY_DIR}/package/quillform.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/quillform.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
