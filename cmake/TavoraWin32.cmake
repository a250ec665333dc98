# Windows (MinGW-w64) specifics: where programs land, the toolchain runtime
# DLLs they need beside them, and how tests run under Wine.
#
# Exceptions and the unwinder: i686 MinGW unwinds with DWARF-2 tables that
# each module registers with the unwinder it links. A throw in tavora.dll can
# only unwind into a host's frames when both share one unwinder, the
# toolchain's libgcc_s_dw2-1.dll; with libgcc linked statically into either
# side, the library's InvalidParamException ends in std::terminate. So the
# DLL links libgcc shared, and libstdc++ statically (which keeps the host
# free to use its own C++ runtime, or none).
include(GNUInstallDirs)

# Every program and the DLL in one folder, as they are shipped: Windows finds
# a program's DLLs beside it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# tavora_win32_runtime_dll(VAR NAME): full path of a runtime DLL of the
# toolchain, as the compiler finds it.
function(tavora_win32_runtime_dll var name)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "the toolchain has no ${name}")
  endif()
  set(${var} ${path} PARENT_SCOPE)
endfunction()

# What tavora.dll needs beside it: the shared unwinder and the threads
# library it depends on. Shipped with the DLL.
tavora_win32_runtime_dll(_gcc libgcc_s_dw2-1.dll)
tavora_win32_runtime_dll(_pthread libwinpthread-1.dll)
set(TAVORA_WIN32_RUNTIME_DLLS ${_gcc} ${_pthread})
# What a program linked the toolchain's default way needs as well (the test
# host is such a program). Not part of the library's shipment.
tavora_win32_runtime_dll(_stdcxx libstdc++-6.dll)
set(TAVORA_WIN32_PROGRAM_DLLS ${TAVORA_WIN32_RUNTIME_DLLS} ${_stdcxx})

file(COPY ${TAVORA_WIN32_PROGRAM_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${TAVORA_WIN32_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})

# The names tavora.dll may import from: Windows itself, the C runtime, and
# the runtime DLLs shipped with it.
set(TAVORA_WIN32_ALLOWED_IMPORTS KERNEL32.dll USER32.dll msvcrt.dll)
foreach(dll IN LISTS TAVORA_WIN32_RUNTIME_DLLS)
  get_filename_component(name ${dll} NAME)
  list(APPEND TAVORA_WIN32_ALLOWED_IMPORTS ${name})
endforeach()

# tavora_win32_library(TARGET): the DLL's name (tavora.dll, import library
# libtavora.dll.a) and its link.
function(tavora_win32_library target)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  target_link_options(${target} PRIVATE -static-libstdc++ -shared-libgcc)
endfunction()

# Under Wine, every test runs in a prefix of this build folder with Wine's
# diagnostics, its first-run installers (Mono, Gecko) and its desktop
# integration switched off. The toolchain file makes Wine the emulator.
set(TAVORA_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
if(CMAKE_CROSSCOMPILING AND TAVORA_WINE AND CMAKE_CROSSCOMPILING_EMULATOR STREQUAL TAVORA_WINE)
  find_program(TAVORA_ENV env REQUIRED)
  set(TAVORA_WINE_ENVIRONMENT
    WINEPREFIX=${TAVORA_WINE_PREFIX} WINEARCH=win32 WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVORA_ENV} ${TAVORA_WINE_ENVIRONMENT} ${TAVORA_WINE})
  find_program(TAVORA_WINEBOOT wineboot REQUIRED)
endif()

# tavora_add_wine_prefix_test(): a test that creates the prefix, which every
# test under Wine requires (through tavora_under_wine), so that parallel
# tests never race to create it.
function(tavora_add_wine_prefix_test)
  if(TAVORA_WINEBOOT)
    add_test(NAME wine_prefix COMMAND ${TAVORA_ENV} ${TAVORA_WINE_ENVIRONMENT} ${TAVORA_WINEBOOT} --init)
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
  endif()
endfunction()

# tavora_under_wine(TEST...): the tests run under Wine and need the prefix
# (added to any fixtures they already require).
function(tavora_under_wine)
  if(TAVORA_WINEBOOT)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()
