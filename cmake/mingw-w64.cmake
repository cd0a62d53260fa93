# Cross compiling for 64-bit Windows with Debian's mingw-w64 (POSIX threads).
# The libraries come from scripts/windows-deps; their prefix is
# VELMAR_WINDOWS_PREFIX, by default the newest one that script built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMAR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMAR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMAR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMAR_MINGW}-windres)

if(NOT VELMAR_WINDOWS_PREFIX)
  if(DEFINED ENV{VELMAR_WINDOWS_PREFIX})
    set(VELMAR_WINDOWS_PREFIX "$ENV{VELMAR_WINDOWS_PREFIX}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(VELMAR_WINDOWS_PREFIX "$ENV{XDG_CACHE_HOME}/velmar-windows/aktuell")
  else()
    set(VELMAR_WINDOWS_PREFIX "$ENV{HOME}/.cache/velmar-windows/aktuell")
  endif()
endif()
# A build tree keeps the prefix it was configured with: the link "aktuell" is
# resolved once, so a later scripts/windows-deps that builds a new prefix and
# re-points the link never swaps the libraries under an existing build tree.
file(REAL_PATH "${VELMAR_WINDOWS_PREFIX}" VELMAR_WINDOWS_PREFIX)
set(VELMAR_WINDOWS_PREFIX "${VELMAR_WINDOWS_PREFIX}" CACHE PATH "Prefix of the Windows libraries (scripts/windows-deps)")
# Passed on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMAR_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMAR_MINGW} ${VELMAR_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: an import library would make the programs need DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Everything static, the C and C++ runtimes and winpthread included.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and configure-time probes) run under Wine.
find_program(VELMAR_WINE NAMES wine wine64)
if(VELMAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMAR_WINE})
endif()

# std::binary_semaphore on POSIX semaphores (winpthreads) rather than on GCC 12's
# atomic wait, which without a futex can miss a wake-up and then sleeps for good:
# std::stop_callback waits on one when it goes while its callback runs on the
# thread that asked for the stop, and a program that cancels work on other threads
# would hang there.
# (CMake reads this file more than once.)
if(NOT CMAKE_CXX_FLAGS_INIT MATCHES "_GLIBCXX_USE_POSIX_SEMAPHORE")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -D_GLIBCXX_USE_POSIX_SEMAPHORE=1")
endif()
