# The component's sources, the same on both systems. A file whose name ends in
# _linux.cpp or _windows.cpp holds what one system does differently (module
# attach, module handle, ...) and is built for that system only.
file(GLOB QF_COMPONENT_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/component/*.cpp
  ${PROJECT_SOURCE_DIR}/errors/*.cpp
  ${PROJECT_SOURCE_DIR}/transport/*.cpp
  ${PROJECT_SOURCE_DIR}/output/*.cpp
  ${PROJECT_SOURCE_DIR}/parsing/*.cpp)
if(WIN32)
  list(FILTER QF_COMPONENT_SOURCES EXCLUDE REGEX "_linux\\.cpp$")
else()
  list(FILTER QF_COMPONENT_SOURCES EXCLUDE REGEX "_windows\\.cpp$")
endif()
