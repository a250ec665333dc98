# The Python package: the extension module tavora._tavora (pybind11) and
# the pure-Python files beside it, laid out in the build as
# ${PROJECT_BINARY_DIR}/python/tavora so that PYTHONPATH=build/python
# imports it. On by default when pybind11 and the Python it targets are
# found. The Python is Debian's /usr/bin/python3 unless Python3_EXECUTABLE
# says otherwise: Debian's Blender and numpy use it, and the module's ABI
# must be theirs.
option(TAVORA_BUILD_PYTHON "Build the Python package (pybind11)" ON)
set(TAVORA_PYTHON OFF)
if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the package is built for")
endif()
if(TAVORA_BUILD_PYTHON AND TAVORA_SANITIZE)
  # A sanitized module cannot be loaded into an interpreter built without
  # the sanitizer's runtime.
  message(STATUS "Python package: off in a sanitizer build")
elseif(TAVORA_BUILD_PYTHON)
  find_package(Python3 COMPONENTS Interpreter Development.Module)
  if(Python3_FOUND)
    set(PYBIND11_FINDPYTHON ON)
    find_package(pybind11 CONFIG QUIET)
  endif()
  if(Python3_FOUND AND pybind11_FOUND)
    set(TAVORA_PYTHON ON)
    # The tool's libraries go into the module, a shared object.
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    message(STATUS "Python package: for ${Python3_EXECUTABLE} (${Python3_VERSION}), pybind11 ${pybind11_VERSION}")
  else()
    message(STATUS "Python package: off (needs pybind11-dev and python3-dev: script/lib.sh need_tool_packages)")
  endif()
endif()

# tavora_python_module(): the module and the package folder, its install
# into Python's site-packages under the prefix, and the add-on's files.
function(tavora_python_module)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/python)
  set(package ${PROJECT_BINARY_DIR}/python/tavora)
  pybind11_add_module(tavora_python MODULE ${dir}/module/module.cpp)
  tavora_link_tool(tavora_python python)
  tavora_set_warnings(tavora_python)
  set_target_properties(tavora_python PROPERTIES OUTPUT_NAME _tavora LIBRARY_OUTPUT_DIRECTORY ${package})
  get_property(reach GLOBAL PROPERTY TAVORA_TOOL_REACH_python)
  tavora_check_tool_includes(python "${reach}" "${TAVORA_TOOL_ENGINE_FOLDERS}" ${dir}/module/module.cpp)
  file(GLOB pure CONFIGURE_DEPENDS ${dir}/tavora/*)
  foreach(file IN LISTS pure)
    get_filename_component(name ${file} NAME)
    configure_file(${file} ${package}/${name} COPYONLY)
  endforeach()
  execute_process(COMMAND ${Python3_EXECUTABLE} -c
    "import sysconfig, sys; p = sysconfig.get_path('platlib'); print('lib/python%d.%d/%s' % (sys.version_info[0], sys.version_info[1], 'dist-packages' if 'dist-packages' in p else 'site-packages'))"
    OUTPUT_VARIABLE site OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(TAVORA_PYTHON_INSTALL_DIR ${site} CACHE STRING "Where the package goes, under the install prefix")
  install(TARGETS tavora_python LIBRARY DESTINATION ${TAVORA_PYTHON_INSTALL_DIR}/tavora)
  install(FILES ${pure} DESTINATION ${TAVORA_PYTHON_INSTALL_DIR}/tavora)
endfunction()
