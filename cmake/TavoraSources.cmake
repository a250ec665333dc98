# The library's sources, shared by the static and the shared target: every
# .cpp of the subsystem folders, plus the platform backend of the target.
set(_src ${CMAKE_CURRENT_LIST_DIR}/../src)
set(_subsystems platform math io core model animator storage tree sequencer eyes api authoring)
set(TAVORA_SOURCES "")
foreach(dir IN LISTS _subsystems)
  file(GLOB _files CONFIGURE_DEPENDS ${_src}/${dir}/*.cpp)
  list(APPEND TAVORA_SOURCES ${_files})
endforeach()
if(WIN32)
  file(GLOB _backend CONFIGURE_DEPENDS ${_src}/platform/win32/*.cpp)
else()
  file(GLOB _backend CONFIGURE_DEPENDS ${_src}/platform/posix/*.cpp)
endif()
list(APPEND TAVORA_SOURCES ${_backend})

# The eight-lane skin kernel is compiled for AVX2 (and called only on
# processors that have it) where the compiler targets x86; elsewhere the
# file builds without it and the four-lane kernel serves alone.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-mavx2 TAVORA_HAVE_MAVX2)
if(TAVORA_HAVE_MAVX2 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|x86_64|AMD64|amd64|i[3-6]86)$")
  set_source_files_properties(${_src}/animator/skin_kernel_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
endif()

function(tavora_link_platform target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE user32 kernel32)
  else()
    find_package(Threads REQUIRED)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
endfunction()
