# cmake -DZIP=FILE -DOUT=DIR -P unpack_zip.cmake: unpacks the release zip into an empty DIR.
if(NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "${ZIP} is missing: scripts/release.sh writes it (the test command runs it)")
endif()
file(REMOVE_RECURSE "${OUT}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${OUT}")
