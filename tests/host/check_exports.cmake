# Fails unless the functions the shared library exports are exactly the five
# factories. Objects (type information, vtables) may be exported too.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(functions "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [TtWwi] ([^ ]+)$")
    list(APPEND functions "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT functions)
set(expected
  _ZN6Tavora10ISequencer6CreateEv
  _ZN6Tavora12IEyeTracking6CreateEv
  _ZN6Tavora7IMMTree6CreateEv
  _ZN6Tavora9IAnimator14CreateBlendingEv
  _ZN6Tavora9IAnimator6CreateEv)
list(SORT expected)
if(NOT functions STREQUAL expected)
  message(FATAL_ERROR "exported functions differ from the five factories:\n  got: ${functions}\n  expected: ${expected}")
endif()
message(STATUS "exports: ${functions}")
