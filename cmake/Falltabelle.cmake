# The case-mapping tables of Plattform/Text.cpp (erzeugt/Plattform/Falltabelle.h), made at
# configure time by a small host program from the build machine's ICU, the same
# for the host build and a cross build. Made again only when the generator
# changes.
function(velmar_falltabelle)
  set(ausgabe ${CMAKE_BINARY_DIR}/erzeugt/Plattform/Falltabelle.h)
  set(quelle ${CMAKE_SOURCE_DIR}/cmake/Falltabelle.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quelle})
  file(SHA256 ${quelle} stand)
  if(EXISTS ${ausgabe} AND VELMAR_FALLTABELLE_STAND STREQUAL stand)
    return()
  endif()
  find_program(VELMAR_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(programm ${CMAKE_BINARY_DIR}/erzeugt/falltabelle-bau)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/erzeugt/Plattform)
  execute_process(COMMAND ${VELMAR_HOST_CXX} -std=c++17 -O1 ${quelle} -o ${programm} -licuuc
    RESULT_VARIABLE ergebnis OUTPUT_VARIABLE meldung ERROR_VARIABLE meldung)
  if(NOT ergebnis EQUAL 0)
    message(FATAL_ERROR "Falltabelle: Übersetzen scheiterte (libicu-dev?):\n${meldung}")
  endif()
  execute_process(COMMAND ${programm} ${ausgabe}.neu RESULT_VARIABLE ergebnis ERROR_VARIABLE meldung)
  if(NOT ergebnis EQUAL 0)
    message(FATAL_ERROR "Falltabelle: ${meldung}")
  endif()
  file(RENAME ${ausgabe}.neu ${ausgabe})
  file(REMOVE ${programm})
  set(VELMAR_FALLTABELLE_STAND ${stand} CACHE INTERNAL "Hash of the generator that made Falltabelle.h")
endfunction()
