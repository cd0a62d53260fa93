# Warnings for the project's own code.
function(velmar_warnungen ziel)
  target_compile_options(${ziel} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports overlapping copies inside std::string's operator+ at -O3
    # that cannot happen (GCC bug 105651).
    target_compile_options(${ziel} PRIVATE -Wno-restrict)
  endif()
  if(VELMAR_WERROR)
    target_compile_options(${ziel} PRIVATE -Werror)
  endif()
endfunction()

# Sources of this system in a folder and its subfolders (a module's rooms): every
# shared X.cpp, and X_posix.cpp on POSIX, X_windows.cpp on Windows.
function(velmar_quellen ordner ergebnis)
  file(GLOB_RECURSE dateien CONFIGURE_DEPENDS ${ordner}/*.cpp)
  if(WIN32)
    list(FILTER dateien EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER dateien EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${ergebnis} ${dateien} PARENT_SCOPE)
endfunction()

# One static library per module, from every source file in its folder.
function(velmar_modul name)
  cmake_parse_arguments(M "" "" "PUBLIC_LIBS;EXCLUDE" ${ARGN})
  velmar_quellen(${CMAKE_SOURCE_DIR}/${name} dateien)
  foreach(weg IN LISTS M_EXCLUDE)
    list(FILTER dateien EXCLUDE REGEX "/${weg}$")
  endforeach()
  if(NOT dateien)
    # A module without sources yet still links.
    set(leer ${CMAKE_BINARY_DIR}/erzeugt/leer_${name}.cpp)
    file(WRITE ${leer} "")
    set(dateien ${leer})
  endif()
  add_library(${name} STATIC ${dateien})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/erzeugt)
  target_link_libraries(${name} PUBLIC ${M_PUBLIC_LIBS})
  velmar_warnungen(${name})
endfunction()
