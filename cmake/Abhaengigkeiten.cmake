# The libraries of the system as targets: velmar::zip, velmar::archive and
# velmar::json beside the packages' own OpenSSL::Crypto, CURL::libcurl and
# Threads::Threads; velmar::windows holds the system libraries of a Windows build.
#
# On the host they are Debian's. A Windows build takes the static libraries that
# scripts/windows-deps made for mingw-w64 (VELMAR_WINDOWS_PREFIX, set by the
# toolchain file), with Boost.JSON compiled from its own source in one
# translation unit.
find_package(Threads REQUIRED)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  find_package(OpenSSL 3 REQUIRED)
  find_package(CURL REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(Boost 1.81 REQUIRED COMPONENTS json)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
  add_library(velmar::zip INTERFACE IMPORTED)
  target_link_libraries(velmar::zip INTERFACE PkgConfig::LIBZIP)
  add_library(velmar::archive INTERFACE IMPORTED)
  target_link_libraries(velmar::archive INTERFACE PkgConfig::LIBARCHIVE)
  add_library(velmar::json INTERFACE IMPORTED)
  target_link_libraries(velmar::json INTERFACE Boost::json)
  return()
endif()

set(prefix "${VELMAR_WINDOWS_PREFIX}")
if(NOT EXISTS "${prefix}/.fertig")
  message(FATAL_ERROR "Die Windows-Bibliotheken fehlen unter ${prefix}: erst scripts/windows-deps laufen lassen.")
endif()
message(STATUS "Windows-Bibliotheken ${prefix}")

add_library(velmar::windows INTERFACE IMPORTED)
target_link_libraries(velmar::windows INTERFACE ws2_32 crypt32 bcrypt advapi32 user32 shell32 ole32 winhttp)

# zlib by its static archive: FindZLIB would otherwise pick the import library.
set(ZLIB_LIBRARY "${prefix}/lib/libz.a" CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR "${prefix}/include" CACHE PATH "" FORCE)
find_package(ZLIB REQUIRED)

set(OPENSSL_ROOT_DIR "${prefix}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
target_link_libraries(OpenSSL::Crypto INTERFACE velmar::windows)

find_package(CURL CONFIG REQUIRED PATHS "${prefix}" NO_DEFAULT_PATH)
target_compile_definitions(CURL::libcurl INTERFACE CURL_STATICLIB)

# libzip's package file does not look for zlib itself: found above.
find_package(libzip CONFIG REQUIRED PATHS "${prefix}" NO_DEFAULT_PATH)
add_library(velmar::zip INTERFACE IMPORTED)
target_link_libraries(velmar::zip INTERFACE libzip::zip ZLIB::ZLIB)
target_compile_definitions(velmar::zip INTERFACE ZIP_STATIC)

add_library(velmar::archive STATIC IMPORTED)
set_target_properties(velmar::archive PROPERTIES IMPORTED_LOCATION "${prefix}/lib/libarchive_static.a"
  INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include" INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
  INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;velmar::windows")

# Boost.JSON from its own source; the compiler sees a folder holding only boost/.
add_library(velmar_json STATIC ${CMAKE_SOURCE_DIR}/cmake/BoostJson.cpp)
target_include_directories(velmar_json SYSTEM PUBLIC "${prefix}/boost")
add_library(velmar::json ALIAS velmar_json)
