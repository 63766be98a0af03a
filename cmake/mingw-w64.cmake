# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread model).
#
# Used for the product (-DKOLIBRANT_WIN_DEPS=<prefix from scripts/windows-deps>) and by
# scripts/windows-deps itself for libjpeg-turbo and GoogleTest, where KOLIBRANT_WIN_DEPS is unset.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix flavour is the one whose libstdc++ has std::thread, std::mutex and friends.
set(_kol_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kol_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kol_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_kol_triple}-windres)

# try_compile() projects re-read this file but see only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOLIBRANT_WIN_DEPS)
if(NOT DEFINED KOLIBRANT_WIN_DEPS AND DEFINED ENV{KOLIBRANT_WIN_DEPS})
  set(KOLIBRANT_WIN_DEPS "$ENV{KOLIBRANT_WIN_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_kol_triple})
if(KOLIBRANT_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${KOLIBRANT_WIN_DEPS}")
endif()
# Libraries, headers and CMake packages must be Windows ones; tools (nasm, perl, wine) are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Boost and nlohmann/json are header-only and the same for every target, so the prefix links
# Debian's copies in sysroot-extra/. Adding /usr/include itself would drag Linux libc headers into
# the Windows build. include_directories(SYSTEM) (rather than CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES,
# which CMake emits as plain -I) makes it -isystem, so -Werror never trips on warnings in their
# headers; being a directory property set inside project(), every target of the tree inherits it.
if(KOLIBRANT_WIN_DEPS AND IS_DIRECTORY "${KOLIBRANT_WIN_DEPS}/sysroot-extra")
  include_directories(SYSTEM "${KOLIBRANT_WIN_DEPS}/sysroot-extra")
endif()

# One self-contained exe: no libgcc/libstdc++/libwinpthread DLLs to ship next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Every template instance gets its own COMDAT sections (.text$, .xdata$, .pdata$ + mangled name):
# a TU using Asio/Beast coroutines passes the 32k-section limit of plain COFF ("file too big"),
# hence big-obj. At -O0 -g such a TU also passes the 10 MB section-name table that binutils 2.40
# can address ("string table overflow"); -Og inlines enough to stay under it.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Og")  # CMake appends -g
# The prefix holds only static OpenSSL; this makes FindOpenSSL add ws2_32 and crypt32 to
# OpenSSL::Crypto (bcrypt, which OpenSSL 3 also needs, is still the project's to add).
set(OPENSSL_USE_STATIC_LIBS TRUE)

# Lets ctest and gtest_discover_tests() run the test executables under Wine; a -D on the command
# line still wins.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(_kol_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_kol_wine_run}")
endif()
