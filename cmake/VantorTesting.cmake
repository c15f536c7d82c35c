# vantor_add_test(<name> SOURCES <files...> [WIN32_SOURCES <files...>] [PORTABLE] [GAME_MEMORY])
#   One GoogleTest executable per subsystem. Under the cross build it runs under Wine
#   (through the emulator); with PORTABLE it is also built natively from SOURCES against
#   the code that needs no Windows API (WIN32_SOURCES join only the Windows build).
#   GAME_MEMORY gives the executable the host game's data region at the edition addresses.
function(vantor_add_test name)
  cmake_parse_arguments(ARG "PORTABLE;GAME_MEMORY" "" "SOURCES;WIN32_SOURCES" ${ARGN})
  if(NOT WIN32 AND NOT ARG_PORTABLE)
    return()
  endif()
  if(WIN32)
    add_executable(${name} ${ARG_SOURCES} ${ARG_WIN32_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock vantor_test_support)
  if(WIN32)
    target_link_libraries(${name} PRIVATE vantor_win)
    target_link_options(${name} PRIVATE ${VANTOR_EXE_LINK_OPTIONS})
    if(ARG_GAME_MEMORY)
      vantor_use_game_memory(${name})
    endif()
  else()
    target_link_libraries(${name} PRIVATE vantor_portable)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# The host game keeps its state at fixed addresses of its own image (0x8654A4 up to
# 0x134A298). Executables that stand in for it reserve that range as an uninitialised
# section, so the file stays small. With IMAGE_BASE (an executable linked elsewhere than
# 0x400000) the range moves with the image. Such an executable carries no debugging sections:
# laid out from the image's start, their megabytes would run into that range.
function(vantor_use_game_memory target)
  cmake_parse_arguments(ARG "" "IMAGE_BASE" "" ${ARGN})
  set(start 0x860000)
  if(ARG_IMAGE_BASE)
    math(EXPR start "0x860000 + ${ARG_IMAGE_BASE} - 0x400000" OUTPUT_FORMAT HEXADECIMAL)
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/game_memory.cpp)
  target_link_options(${target} PRIVATE -Wl,--section-start,.gamemem=${start} -Wl,--strip-debug)
endfunction()

# vantor_add_fuzzer(<name> <source>): a libFuzzer target over the portable code, run for a
# bounded time by the test command. The portable code comes from vantor_portable_fuzz, the
# same sources with coverage instrumentation, so the fuzzer is guided by the code under test
# and not only by its harness. Each target keeps its corpus in the build tree between runs
# (fuzz-corpus/<name>), starts from the seeds in fuzz/seeds/<name>, and reports the edges and
# features it reached (fuzz-coverage/<name>.txt too).
function(vantor_add_fuzzer name source)
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE vantor_portable_fuzz)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  if(NOT DEFINED VANTOR_FUZZ_SECONDS)
    set(VANTOR_FUZZ_SECONDS 60)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DCORPUS=${CMAKE_BINARY_DIR}/fuzz-corpus/${name}
                   -DSEEDS=${PROJECT_SOURCE_DIR}/fuzz/seeds/${name} -DSECONDS=${VANTOR_FUZZ_SECONDS}
                   -DREPORT=${CMAKE_BINARY_DIR}/fuzz-coverage/${name}.txt -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
