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
#
# It is also scheduled for no processor in particular, whatever -mtune or
# -march the build asks for: the loops are vectorised by hand, so a
# processor's tuning has nothing to add, and GCC's tuning for the Zen 2 and
# Zen 3 cores (-march=native there) weighs memory operands so that it loads
# the rest positions and coefficients again at every use instead of keeping
# them in registers, which made the one- and two-influence loops 5-17%
# slower. The instruction set is unchanged: -march=native still decides
# what the rest of the engine may use.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-mavx2 TAVORA_HAVE_MAVX2)
check_cxx_compiler_flag(-mtune=generic TAVORA_HAVE_MTUNE_GENERIC)
if(TAVORA_HAVE_MAVX2 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|x86_64|AMD64|amd64|i[3-6]86)$")
  set(_avx2_options -mavx2)
  if(TAVORA_HAVE_MTUNE_GENERIC)
    list(APPEND _avx2_options -mtune=generic)
  endif()
  set_source_files_properties(${_src}/animator/skin_kernel_avx2.cpp PROPERTIES COMPILE_OPTIONS "${_avx2_options}")
endif()

function(tavora_link_platform target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE user32 kernel32)
  else()
    find_package(Threads REQUIRED)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
endfunction()
