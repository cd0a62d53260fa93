# The built-in root certificate of the package check: a DER file embedded as the
# resource "Velmar.Global.Pakete.velmar-root.cer", and its pinned fingerprint.
#
# A maker's build passes both (VELMAR_WURZEL, VELMAR_WURZEL_FINGERABDRUCK); the
# pin is then taken as given and never computed from the file, or it would
# prove nothing. Without them this build tree gets a development root of its
# own, made once with the openssl command line; its private key stays in
# entwicklung/ of the build tree, and tests, benchmarks and the demo sign with it.

set(VELMAR_WURZEL_RESSOURCE "Velmar.Global.Pakete.velmar-root.cer")

function(velmar_entwicklungswurzel ordner)
  set(zertifikat "${ordner}/velmar-root.cer")
  if(EXISTS "${zertifikat}")
    return()
  endif()
  find_program(VELMAR_OPENSSL openssl REQUIRED)
  file(MAKE_DIRECTORY "${ordner}/arbeit")
  file(WRITE "${ordner}/arbeit/ca.cnf" "[ ca ]
default_ca = entwicklung
[ entwicklung ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = alles
unique_subject = no
x509_extensions = wurzel
[ alles ]
organizationName = supplied
commonName = supplied
[ wurzel ]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[ req ]
distinguished_name = name
prompt = no
[ name ]
O = Velmar GmbH
CN = Velmar Entwicklungs-Root
")
  file(WRITE "${ordner}/arbeit/index.txt" "")
  file(WRITE "${ordner}/arbeit/serial" "01\n")
  # Valid from 2000 on, so that tests may sign and stamp at times in the past.
  set(schritte
    "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out ../velmar-root.key"
    "req -new -config ca.cnf -key ../velmar-root.key -out wurzel.csr"
    "ca -batch -selfsign -notext -config ca.cnf -keyfile ../velmar-root.key -in wurzel.csr -startdate 20000101000000Z -enddate 20991231235959Z -out ../velmar-root.pem"
    "x509 -in ../velmar-root.pem -outform DER -out ../velmar-root.cer")
  foreach(schritt IN LISTS schritte)
    separate_arguments(argumente UNIX_COMMAND "${schritt}")
    execute_process(COMMAND "${VELMAR_OPENSSL}" ${argumente} WORKING_DIRECTORY "${ordner}/arbeit"
      RESULT_VARIABLE ergebnis OUTPUT_VARIABLE ausgabe ERROR_VARIABLE ausgabe)
    if(NOT ergebnis EQUAL 0)
      file(REMOVE "${zertifikat}")
      message(FATAL_ERROR "Entwicklungs-Root: openssl ${schritt} scheiterte:\n${ausgabe}")
    endif()
  endforeach()
  file(CHMOD "${ordner}/velmar-root.key" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(REMOVE_RECURSE "${ordner}/arbeit")
endfunction()

# Sets VELMAR_WURZEL_DATEI, VELMAR_WURZEL_PIN and VELMAR_WURZEL_SCHLUESSEL
# (empty for a maker's root) in the caller's scope.
function(velmar_wurzel_festlegen)
  if(VELMAR_WURZEL)
    if(NOT EXISTS "${VELMAR_WURZEL}")
      message(FATAL_ERROR "VELMAR_WURZEL: ${VELMAR_WURZEL} gibt es nicht.")
    endif()
    if(NOT VELMAR_WURZEL_FINGERABDRUCK)
      message(FATAL_ERROR "VELMAR_WURZEL braucht VELMAR_WURZEL_FINGERABDRUCK, den SHA-256-Fingerabdruck.")
    endif()
    set(datei "${VELMAR_WURZEL}")
    set(pin "${VELMAR_WURZEL_FINGERABDRUCK}")
    set(schluessel "")
  else()
    if(VELMAR_WURZEL_FINGERABDRUCK)
      message(FATAL_ERROR "VELMAR_WURZEL_FINGERABDRUCK ohne VELMAR_WURZEL.")
    endif()
    set(ordner "${CMAKE_BINARY_DIR}/entwicklung")
    velmar_entwicklungswurzel("${ordner}")
    set(datei "${ordner}/velmar-root.cer")
    set(schluessel "${ordner}/velmar-root.key")
    find_program(VELMAR_OPENSSL openssl REQUIRED)
    execute_process(COMMAND "${VELMAR_OPENSSL}" x509 -inform DER -in "${datei}" -noout -fingerprint -sha256
      RESULT_VARIABLE ergebnis OUTPUT_VARIABLE ausgabe ERROR_VARIABLE fehler)
    string(REGEX MATCH "([0-9A-F][0-9A-F]:)+[0-9A-F][0-9A-F]" pin "${ausgabe}")
    if(NOT ergebnis EQUAL 0 OR pin STREQUAL "")
      message(FATAL_ERROR "Entwicklungs-Root: kein Fingerabdruck von ${datei}:\n${fehler}")
    endif()
    message(STATUS "Entwicklungs-Root ${datei}")
    message(STATUS "Entwicklungs-Root Fingerabdruck ${pin}")
  endif()
  string(LENGTH "${pin}" laenge)
  if(NOT laenge EQUAL 95 OR NOT pin MATCHES "^([0-9A-F][0-9A-F]:)*[0-9A-F][0-9A-F]$")
    message(FATAL_ERROR "VELMAR_WURZEL_FINGERABDRUCK muss 32 Paare gross geschriebener Hexziffern sein, "
      "durch \":\" getrennt (95 Zeichen): \"${pin}\"")
  endif()
  set(VELMAR_WURZEL_DATEI "${datei}" PARENT_SCOPE)
  set(VELMAR_WURZEL_PIN "${pin}" PARENT_SCOPE)
  set(VELMAR_WURZEL_SCHLUESSEL "${schluessel}" PARENT_SCOPE)
endfunction()

# Generates `ausgabe`, a source with the resource table, at build time.
# With VERAENDERT the embedded copy is tampered with (tests only); with no
# DATEI the table is empty.
function(velmar_ressourcen ausgabe)
  cmake_parse_arguments(R "VERAENDERT" "DATEI" "" ${ARGN})
  set(argumente -DAUSGABE=${ausgabe})
  if(R_DATEI)
    list(APPEND argumente -DNAMEN=${VELMAR_WURZEL_RESSOURCE} -DDATEIEN=${R_DATEI})
  endif()
  if(R_VERAENDERT)
    list(APPEND argumente -DVERAENDERT=ON)
  endif()
  add_custom_command(OUTPUT "${ausgabe}"
    COMMAND "${CMAKE_COMMAND}" ${argumente} -P "${CMAKE_SOURCE_DIR}/cmake/Ressourcen.cmake"
    DEPENDS ${R_DATEI} "${CMAKE_SOURCE_DIR}/cmake/Ressourcen.cmake"
    COMMENT "Ressourcen ${ausgabe}" VERBATIM)
endfunction()

# The test program that runs the probes depends on them (called deferred, once
# the tests are defined).
function(velmar_wurzelproben_anhaengen tests)
  if(TARGET ${tests})
    add_dependencies(${tests} ${ARGN})
  endif()
endfunction()
