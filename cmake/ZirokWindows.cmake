# Settings of the mingw-w64 cross build. The DLLs link the C and C++ run-time
# statically, so a Windows machine needs nothing beside them.
enable_language(RC)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_STATIC_LIBRARY_PREFIX "lib")
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601)
add_link_options(-static -static-libgcc -static-libstdc++)

# The Wine IDL files (oaidl.idl, stdole2 and the rest) widl compiles against.
find_path(ZIROK_WINE_IDL_DIR oaidl.idl
  PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(NOT ZIROK_WIDL)
  set(ZIROK_WIDL widl)
endif()
