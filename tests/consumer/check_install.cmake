# Installs the built library into a scratch prefix and moves the prefix, so
# nothing may depend on where it was installed. Then builds and runs two
# consumers of the moved tree: one through find_package(Tavora), and the
# example host compiled by hand with the flags pkg-config gives, run on the
# demo head's installed files when the build has them.
set(installed ${WORK}/installed)
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${installed} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
file(RENAME ${installed} ${prefix})

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G Ninja
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_RPATH=${prefix}/lib
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer configure failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer build failed:\n${out}")
endif()
file(GLOB libdirs ${prefix}/lib*)
set(ENV{LD_LIBRARY_PATH} "${libdirs}")
execute_process(COMMAND ${WORK}/build/consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer run failed:\n${out}")
endif()

# pkg-config, with only the moved tree on its path.
file(GLOB_RECURSE pc ${prefix}/*/tavora.pc)
if(NOT pc)
  message(FATAL_ERROR "no tavora.pc installed")
endif()
get_filename_component(pcdir ${pc} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
set(ENV{PKG_CONFIG_LIBDIR} ${pcdir})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs tavora RESULT_VARIABLE rc OUTPUT_VARIABLE flags
  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config tavora failed:\n${err}")
endif()
execute_process(COMMAND ${PKG_CONFIG} --variable=datadir tavora OUTPUT_VARIABLE datadir OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CXX} -std=c++11 -o ${WORK}/play_demo_head ${EXAMPLE} ${flags}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example does not build with pkg-config's flags (${flags}):\n${out}")
endif()
if(HAVE_DEMO)
  if(NOT EXISTS ${datadir}/demo-head.model OR NOT EXISTS ${datadir}/demo.tree OR NOT EXISTS ${datadir}/demo.sequence)
    message(FATAL_ERROR "pkg-config's datadir ${datadir} has not the demo head's files")
  endif()
  execute_process(COMMAND ${WORK}/play_demo_head ${datadir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the example failed on the installed demo head:\n${out}")
  endif()
  message(STATUS "${out}")
endif()
