# Runs one libFuzzer target for a bounded time over its kept corpus and its seeds, and says
# how far it reached: the edges (cov) and features (ft) covered when it started and when it
# ended. The same line goes to REPORT, for the test command's summary. A crash fails the test
# with the fuzzer's whole output.
#   cmake -DFUZZER=<exe> -DCORPUS=<dir> -DSEEDS=<dir> -DSECONDS=<n> -DREPORT=<file> -P RunFuzzer.cmake
get_filename_component(name "${FUZZER}" NAME_WE)
file(MAKE_DIRECTORY "${CORPUS}")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -rss_limit_mb=2048 -print_final_stats=1 "${CORPUS}" "${SEEDS}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)

set(started "?")
if(output MATCHES "#[0-9]+[ \t]+INITED[ \t]+cov: ([0-9]+) ft: ([0-9]+)")
  set(started "${CMAKE_MATCH_1} edges, ${CMAKE_MATCH_2} features")
endif()
set(ended "")
# The last status line is the furthest the run reached.
string(REGEX MATCHALL "#[0-9]+[ \t]+[A-Z]+[ \t]+cov: [0-9]+ ft: [0-9]+ corp: [0-9]+" lines "${output}")
if(lines)
  list(GET lines -1 last)
  string(REGEX MATCH "#([0-9]+)[ \t]+[A-Z]+[ \t]+cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)" _ "${last}")
  set(ended "${CMAKE_MATCH_2} edges, ${CMAKE_MATCH_3} features, ${CMAKE_MATCH_4} inputs in the corpus after ${CMAKE_MATCH_1} runs")
endif()
if(NOT status EQUAL 0 OR ended STREQUAL "")
  message("${output}")
  file(WRITE "${REPORT}" "${name}: FAILED (exit ${status})\n")
  message(FATAL_ERROR "${name} failed (exit ${status})")
endif()
set(line "${name}: ${ended} (at the start ${started})")
message("${line}")
file(WRITE "${REPORT}" "${line}\n")
