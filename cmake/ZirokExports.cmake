# zirok_exports(target SYMBOL...): the shared library exports these symbols
# and nothing else. On POSIX an ELF version script hides everything else; on
# Windows a module-definition file names the exports, undecorated also on
# i686, where a __stdcall function's symbol carries an @N suffix.
function(zirok_exports target)
  if(WIN32)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    set(text "EXPORTS\n")
    foreach(symbol IN LISTS ARGN)
      string(APPEND text "    ${symbol}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
    target_sources(${target} PRIVATE ${file})
    # Lets the undecorated names of the .def file find their __stdcall symbols.
    target_link_options(${target} PRIVATE LINKER:--enable-stdcall-fixup)
  else()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    set(text "{\n  global:\n")
    foreach(symbol IN LISTS ARGN)
      string(APPEND text "    ${symbol};\n")
    endforeach()
    string(APPEND text "  local:\n    *;\n};\n")
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
    set_target_properties(${target} PROPERTIES
      C_VISIBILITY_PRESET hidden
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      LINK_DEPENDS ${file})
    target_link_options(${target} PRIVATE LINKER:--version-script=${file})
  endif()
endfunction()
