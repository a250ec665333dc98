# Installs the cross-built library into a scratch prefix, builds the consumer
# project against it with the same toolchain (find_package(Tavora), the C++
# runtime linked into the program), and runs it from the prefix's bin folder,
# which holds only what the install put there: tavora.dll and the runtime
# DLLs shipped with it.
cmake_minimum_required(VERSION 3.20)
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
  -DTavora_DIR=${prefix}/lib/cmake/Tavora -DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer configure failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer build failed:\n${out}")
endif()
file(COPY ${WORK}/build/consumer.exe DESTINATION ${prefix}/bin)
file(GLOB shipped RELATIVE ${prefix}/bin ${prefix}/bin/*)
message(STATUS "beside the host: ${shipped}")
execute_process(COMMAND ${EMULATOR} ${prefix}/bin/consumer.exe WORKING_DIRECTORY ${prefix}/bin
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "consumer run failed (${rc}):\n${out}")
endif()
message(STATUS "${out}")
