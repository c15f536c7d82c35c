# The one version of the module and its tools, and the build date the menu shows: the last
# commit's date (or SOURCE_DATE_EPOCH when set), never the clock, so two builds of one commit
# are the same.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VANTOR_SOURCE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE VANTOR_SOURCE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR VANTOR_SOURCE_EPOCH STREQUAL "")
    set(VANTOR_SOURCE_EPOCH 0)
  endif()
endif()

# string(TIMESTAMP) reads SOURCE_DATE_EPOCH from the environment.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${VANTOR_SOURCE_EPOCH})
string(TIMESTAMP build_month "%b" UTC)
string(TIMESTAMP build_day "%d" UTC)
string(TIMESTAMP build_rest "%Y %H:%M:%S" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
# The day is padded with a space, not a zero.
string(REGEX REPLACE "^0" " " build_day "${build_day}")
set(VANTOR_BUILD_DATE "${build_month} ${build_day} ${build_rest}")

configure_file(${PROJECT_SOURCE_DIR}/src/base/module_version_values.h.in
               ${PROJECT_BINARY_DIR}/generated/module_version_values.h @ONLY)
