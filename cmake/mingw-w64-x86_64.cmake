# Cross build for 64-bit Windows with Debian's mingw-w64. The -posix
# compilers are named on purpose: the -win32 variant has no std::mutex or
# std::thread and becomes the default alternative as soon as it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZIROK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZIROK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZIROK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZIROK_MINGW_TRIPLET}-windres)
set(ZIROK_WIDL ${ZIROK_MINGW_TRIPLET}-widl)
set(ZIROK_WIDL_ARCH --win64)
set(CMAKE_FIND_ROOT_PATH /usr/${ZIROK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
