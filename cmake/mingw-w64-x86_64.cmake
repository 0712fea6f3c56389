# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads), linked -static so the programs need only
# the system's DLLs. The libraries mingw lacks come from scripts/windows/build-deps, installed into one prefix:
#   $ARVEX_WINDOWS_DEPS, else ${XDG_CACHE_HOME:-~/.cache}/arvex/windows/prefix
# Tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR (scripts/windows/wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_arvex_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_arvex_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_arvex_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_arvex_triple}-windres)

if(DEFINED ENV{ARVEX_WINDOWS_DEPS})
  set(_arvex_deps "$ENV{ARVEX_WINDOWS_DEPS}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_arvex_deps "$ENV{XDG_CACHE_HOME}/arvex/windows/prefix")
else()
  set(_arvex_deps "$ENV{HOME}/.cache/arvex/windows/prefix")
endif()

set(CMAKE_FIND_ROOT_PATH "${_arvex_deps}" /usr/${_arvex_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: zlib's import library would otherwise win and pull in a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(OPENSSL_USE_STATIC_LIBS ON)
set(ZLIB_USE_STATIC_LIBS ON)
set(ENV{PKG_CONFIG_LIBDIR} "${_arvex_deps}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# What the static libcrypto, libcurl and hidapi need from the system, after every other library.
set(CMAKE_C_STANDARD_LIBRARIES "-lws2_32 -lcrypt32 -lbcrypt -lsetupapi -lcfgmgr32 -ladvapi32 -luser32")
set(CMAKE_CXX_STANDARD_LIBRARIES "${CMAKE_C_STANDARD_LIBRARIES}")

get_filename_component(_arvex_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_arvex_source}/scripts/windows/wine-run")
