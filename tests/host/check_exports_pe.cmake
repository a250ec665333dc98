# Fails unless tavora.dll exports exactly the five factories (by name, and
# nothing by ordinal only), and imports only from the DLLs in
# ALLOWED_IMPORTS: Windows, the C runtime and the runtime DLLs shipped
# beside it. Reads the PE tables as objdump -p prints them.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
# Square brackets and semicolons would bend CMake's list splitting.
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

set(section "")
set(names "")
set(addresses 0)
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Export Address Table -- ")
    set(section address_table)
  elseif(line MATCHES "^<Ordinal/Name Pointer> Table")
    set(section name_table)
  elseif(line STREQUAL "")
    set(section "")
  elseif(section STREQUAL "address_table" AND line MATCHES "^[ \t]*< *[0-9]+> ")
    math(EXPR addresses "${addresses} + 1")
  elseif(section STREQUAL "name_table" AND line MATCHES "^[ \t]*< *[0-9]+>.* ([^ ]+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(expected
  _ZN6Tavora10ISequencer6CreateEv
  _ZN6Tavora12IEyeTracking6CreateEv
  _ZN6Tavora7IMMTree6CreateEv
  _ZN6Tavora9IAnimator14CreateBlendingEv
  _ZN6Tavora9IAnimator6CreateEv)
list(SORT names)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported names differ from the five factories:\n  got: ${names}\n  expected: ${expected}")
endif()
if(NOT addresses EQUAL 5)
  message(FATAL_ERROR "the export address table has ${addresses} entries, not 5")
endif()

string(TOLOWER "${ALLOWED_IMPORTS}" allowed)
set(unexpected "")
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST allowed)
    list(APPEND unexpected ${dll})
  endif()
endforeach()
if(unexpected)
  message(FATAL_ERROR "tavora.dll imports from ${unexpected}; allowed: ${ALLOWED_IMPORTS}")
endif()
message(STATUS "exports: ${names}; imports: ${imports}")
