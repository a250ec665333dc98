# The library's sources, shared by the static and the shared target.
set(_src ${CMAKE_CURRENT_LIST_DIR}/../src)
set(TAVORA_SOURCES
  ${_src}/platform/compare.cpp
  ${_src}/platform/error_hook.cpp
  ${_src}/math/spline_cub.cpp
  ${_src}/core/named_object.cpp
  ${_src}/core/target_link_base.cpp
  ${_src}/core/attachment_block.cpp
  ${_src}/core/channel_registry.cpp
  ${_src}/model/joint_impl.cpp
  ${_src}/model/muscle_impl.cpp
  ${_src}/animator/animator.cpp
  ${_src}/animator/animator_load.cpp
  ${_src}/animator/channels.cpp
  ${_src}/animator/compute_vertices.cpp
  ${_src}/animator/blending_animator.cpp
  ${_src}/animator/model_io_pending.cpp
  ${_src}/api/factories.cpp
)
if(WIN32)
  list(APPEND TAVORA_SOURCES
    ${_src}/platform/win32/locks_win32.cpp
    ${_src}/platform/win32/strings_win32.cpp
    ${_src}/platform/win32/error_win32.cpp)
else()
  list(APPEND TAVORA_SOURCES
    ${_src}/platform/posix/locks_posix.cpp
    ${_src}/platform/posix/strings_posix.cpp
    ${_src}/platform/posix/error_posix.cpp)
endif()

function(tavora_link_platform target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE user32 kernel32)
  else()
    find_package(Threads REQUIRED)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
endfunction()
