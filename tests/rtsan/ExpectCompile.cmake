# SPDX-License-Identifier: MIT

# Compiles SOURCE with FLAGS. With an empty DIAGNOSTIC the compile must
# succeed; otherwise it must fail and its errors must contain DIAGNOSTIC.
execute_process(
  COMMAND ${COMPILER} ${FLAGS} ${SOURCE}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(DIAGNOSTIC STREQUAL "")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "expected a clean compile, got:\n${out}")
  endif()
else()
  if(rc EQUAL 0)
    message(FATAL_ERROR "expected the compiler to refuse ${SOURCE}, it accepted it")
  endif()
  # The compiler wraps long diagnostics; compare with whitespace folded.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  string(FIND "${flat}" "${DIAGNOSTIC}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "refused, but without \"${DIAGNOSTIC}\":\n${out}")
  endif()
endif()
message(STATUS "${out}")
