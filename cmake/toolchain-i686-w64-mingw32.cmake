# Cross-compiles for 32-bit x86 Windows with Debian's MinGW-w64 tools
# (package g++-mingw-w64-i686), e.g.
#   cmake -S . -B build/win32 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
# Built programs run through Wine when it is installed, so ctest runs the
# suite under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TAVORA_MINGW_TRIPLE i686-w64-mingw32)

# The "posix" variant of the compiler: its libstdc++ has std::thread, which
# the "win32" variant of GCC 12 lacks (tests start threads). Falls back to
# the default alternative when the variant is not there.
find_program(CMAKE_CXX_COMPILER NAMES ${TAVORA_MINGW_TRIPLE}-g++-posix ${TAVORA_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${TAVORA_MINGW_TRIPLE}-gcc-posix ${TAVORA_MINGW_TRIPLE}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${TAVORA_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP NAMES ${TAVORA_MINGW_TRIPLE}-objdump)

# Floating point in SSE2 registers, not on the x87 stack: x87 keeps
# intermediates in 80 bits, so float results (and float rounding tricks)
# would differ from every other build. Any x86 processor of this century,
# and every one Windows 8 or later runs on, has SSE2.
# Hosts built by other compilers may call in with the stack aligned to 4
# bytes only, so functions that need more realign it themselves.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")

set(CMAKE_FIND_ROOT_PATH /usr/${TAVORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TAVORA_WINE NAMES wine)
if(TAVORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVORA_WINE})
endif()
