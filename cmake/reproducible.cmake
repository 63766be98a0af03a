# The Windows program must rebuild byte for byte from the same commit in any folder, so that a
# person can check the exe they were given against this source (scripts/release --check).
if(NOT WIN32)
  return()
endif()

# No folder of this machine in the code (__FILE__ in OpenSSL's free calls, in Boost's source
# locations). Each folder in both spellings the compiler may see: absolute, and relative to the
# build folder, which is how ccache hands paths under its base_dir to the compiler. Later maps win,
# so the dependency prefix (which may sit inside another folder's spelling) comes last.
# C and C++ only: windres takes no such flag.
foreach(dir IN ITEMS ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${KOLIBRANT_WIN_DEPS})
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${dir})
  string(REGEX REPLACE "/+$" "" relative "${relative}")
  foreach(spelling IN ITEMS ${dir} ${relative})
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${spelling}/=>")
  endforeach()
endforeach()
# The linker would write the link time into the PE header.
add_link_options(-Wl,--no-insert-timestamp)

# The release drops the symbol table and the debug sections that the static runtime libraries
# bring along (development builds keep the symbols for Wine's crash backtraces), and keeps the
# linker's map, from which scripts/release learns which libraries went into the exe.
option(KOLIBRANT_RELEASE "Strip the program and write the linker's map beside it" OFF)
if(KOLIBRANT_RELEASE)
  add_link_options(-s "-Wl,-Map=$<TARGET_PROPERTY:NAME>.map")
endif()
