# The one version of the module and its tools, and the build date the menu shows: the last
# commit's date (or SOURCE_DATE_EPOCH when set), never the clock, so two builds of one commit
# are the same.
#
# Configuring includes this file; every build runs it again as a script (target
# vantor_version), so that a new commit shows its date without configuring anew. The header
# is rewritten only when its text changes, so an unchanged date rebuilds nothing.
if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DSOURCE_DIR=... -DOUTPUT=... -DPROJECT_VERSION=... -DPROJECT_VERSION_MAJOR=...
  #       -DPROJECT_VERSION_MINOR=... -DPROJECT_VERSION_PATCH=... -P VantorVersion.cmake
  set(template ${SOURCE_DIR}/src/base/module_version_values.h.in)
else()
  set(SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(OUTPUT ${PROJECT_BINARY_DIR}/generated/module_version_values.h)
  set(template ${PROJECT_SOURCE_DIR}/src/base/module_version_values.h.in)
  add_custom_target(vantor_version
                    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${OUTPUT}
                            -DPROJECT_VERSION=${PROJECT_VERSION} -DPROJECT_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                            -DPROJECT_VERSION_MINOR=${PROJECT_VERSION_MINOR}
                            -DPROJECT_VERSION_PATCH=${PROJECT_VERSION_PATCH} -P ${CMAKE_CURRENT_LIST_FILE}
                    BYPRODUCTS ${OUTPUT}
                    COMMENT "Version header"
                    VERBATIM)
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(VANTOR_SOURCE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${SOURCE_DIR}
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

# configure_file leaves the file alone when its text is unchanged.
configure_file(${template} ${OUTPUT} @ONLY)
