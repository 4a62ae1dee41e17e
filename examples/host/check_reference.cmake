# cmake -DGENERATOR=... -DDESCRIPTIONS=... -DREFERENCE=... -DOUTPUT=... -P check_reference.cmake:
# fails unless REFERENCE is what GENERATOR makes of DESCRIPTIONS (written to OUTPUT).
execute_process(COMMAND ${GENERATOR} ${DESCRIPTIONS} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${REFERENCE}
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${REFERENCE} is not what the descriptions give; compare it with ${OUTPUT}, "
                      "or make it anew with the target \"reference\"")
endif()
