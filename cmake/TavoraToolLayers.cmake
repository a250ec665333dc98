# The tool's folders as libraries of their own. Each folder under tools/ is
# one static library, named tavora_tool_<folder>, that links the folders it
# uses. Includes carry their folder ("common/mesh.h"), so which folders a
# file reaches is plain in its text; configuring checks every include of a
# folder's sources against the folders it links (directly or through them),
# and a file that includes a folder above it, or the engine's internals
# beside the authoring interface, stops the configure with its name and
# line. The links alone would not catch this: every folder's headers sit
# under one include root.

# The engine's internal folders (src/*) a tool may include: only the
# authoring interface. Everything else comes through the public headers
# (include/tavora).
set(TAVORA_TOOL_ENGINE_FOLDERS authoring)
file(GLOB _engine_folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*)
set(TAVORA_ENGINE_INTERNAL_FOLDERS ${_engine_folders})

# tavora_tool_library(<folder> [USES <folder>...] [LINKS <target>...])
#   Builds tools/<folder>/*.cpp into tavora_tool_<folder>, linking the
#   libraries of the folders it USES and the targets it LINKS (packages).
function(tavora_tool_library folder)
  cmake_parse_arguments(arg "" "" "USES;LINKS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  set(target tavora_tool_${folder})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set(uses_targets)
  foreach(used IN LISTS arg_USES)
    if(NOT TARGET tavora_tool_${used})
      message(FATAL_ERROR "tools/${folder} uses tools/${used}, which is not declared before it "
        "(folders are declared bottom up, so a cycle cannot be declared)")
    endif()
    list(APPEND uses_targets tavora_tool_${used})
  endforeach()
  target_link_libraries(${target} PUBLIC ${uses_targets} ${arg_LINKS})
  tavora_set_warnings(${target})

  # The folders this one may include: itself, what it uses and what those
  # use in turn.
  set(reach ${folder})
  foreach(used IN LISTS arg_USES)
    get_property(used_reach GLOBAL PROPERTY TAVORA_TOOL_REACH_${used})
    list(APPEND reach ${used} ${used_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY TAVORA_TOOL_REACH_${folder} ${reach})
  tavora_check_tool_includes(${folder} "${reach}" "${TAVORA_TOOL_ENGINE_FOLDERS}" ${sources} ${headers})
endfunction()

# Every file under tools/ that is not in a library of its own (the
# executables' mains, the evaluation) is checked with the reach it links.
function(tavora_check_tool_includes folder reach engine_allowed)
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"/]+)/")
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
          message(FATAL_ERROR "${shown}: '${CMAKE_MATCH_1}' is included without its folder; "
            "write it as \"<folder>/${CMAKE_MATCH_1}\"")
        endif()
        continue()
      endif()
      set(top ${CMAKE_MATCH_1})
      if(top STREQUAL "tavora")
        continue()  # the public headers
      endif()
      list(FIND TAVORA_ENGINE_INTERNAL_FOLDERS ${top} is_engine)
      if(NOT is_engine EQUAL -1)
        list(FIND engine_allowed ${top} allowed)
        if(allowed EQUAL -1)
          message(FATAL_ERROR "${shown}: includes the engine's internal \"${top}/\"; "
            "tools use the public headers (tavora/) and the authoring interface (authoring/) only")
        endif()
        continue()
      endif()
      list(FIND reach ${top} reachable)
      if(reachable EQUAL -1)
        message(FATAL_ERROR "${shown}: includes \"${top}/\", which tools/${folder} does not use "
          "(it may include: ${reach}). Declare the use in tools/CMakeLists.txt if it keeps the "
          "layers acyclic, or move the code to the folder it belongs to.")
      endif()
    endforeach()
  endforeach()
endfunction()

# tavora_tool_program(<target> <folder> <source>): an executable whose main
# lives in a subfolder of tools/<folder>, linking that folder's library and
# checked with its reach.
function(tavora_tool_program target folder source)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${target} ${source})
  tavora_link_tool(${target} ${folder})
  tavora_set_warnings(${target})
  get_property(reach GLOBAL PROPERTY TAVORA_TOOL_REACH_${folder})
  tavora_check_tool_includes(${folder} "${reach}" "${TAVORA_TOOL_ENGINE_FOLDERS}" ${source})
endfunction()

# tavora_link_tool(<target> <folder>): links a program to tools/<folder>.
# Debian's libdraco, which Assimp links, exports a build of tinygltf of its
# own, and the dynamic loader binds each function to the first library that
# has it; CMake orders the libraries by their links and may put Assimp's
# first. So libtinygltf goes in front of everything the program links.
function(tavora_link_tool target folder)
  target_link_libraries(${target} PRIVATE tavora_tool_${folder})
  target_link_options(${target} BEFORE PRIVATE "LINKER:--push-state,--no-as-needed"
    "$<TARGET_LINKER_FILE:TinyGLTF::TinyGLTF>" "LINKER:--pop-state")
endfunction()
