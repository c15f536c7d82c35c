# Builds one test in a ThreadSanitizer tree of its own (kept between runs) and runs it; a race
# it reports fails the test with the report.
#   cmake -DSOURCE_DIR=<src> -DBUILD_DIR=<dir> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DTARGET=<target>
#         -DEXECUTABLE=<path in BUILD_DIR> -P RunThreadSanitizerTest.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -DCMAKE_C_COMPILER=${C_COMPILER}
                        -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                        -DVANTOR_THREAD_SANITIZER=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${BUILD_DIR} failed:\n${output}")
endif()
# A few jobs: the fuzz targets run beside it.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET} -j4
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${TARGET} failed:\n${output}")
endif()

set(run ${CMAKE_COMMAND} -E env TSAN_OPTIONS=halt_on_error=1 ${BUILD_DIR}/${EXECUTABLE})
execute_process(COMMAND ${run} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
# ThreadSanitizer of this clang cannot map its shadow memory under a kernel that spreads
# mappings over more address bits; it runs with the addresses fixed.
if(NOT status EQUAL 0 AND output MATCHES "unexpected memory mapping")
  find_program(SETARCH setarch REQUIRED)
  execute_process(COMMAND uname -m OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${SETARCH} ${machine} -R ${run}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed (exit ${status})")
endif()
