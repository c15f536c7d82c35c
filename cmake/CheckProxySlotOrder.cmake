# cmake -DINTERFACE_HEADER=<d3d9.h> -DINTERFACE=<name> -DPROXY_HEADERS=<a.h>[+<b.h>...]
#       -DSTAMP=<file> -P CheckProxySlotOrder.cmake
# Fails when the proxy classes do not declare the interface's methods, in the interface's
# slot order, as the platform header declares them: the headers' methods in the order given
# (a proxy, then the one that extends it). Writes STAMP when they match.
file(READ "${INTERFACE_HEADER}" header)
string(FIND "${header}" "DECLARE_INTERFACE_(${INTERFACE}," start)
if(start EQUAL -1)
  message(FATAL_ERROR "${INTERFACE} is not declared in ${INTERFACE_HEADER}")
endif()
string(SUBSTRING "${header}" ${start} -1 header)
string(FIND "${header}" "};" end)
string(SUBSTRING "${header}" 0 ${end} block)
string(REGEX MATCHALL "STDMETHOD_?\\([^)]*\\)" declarations "${block}")
set(expected)
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "^STDMETHOD_?\\((.*,)? *([A-Za-z0-9_]+)\\)$" "\\2" name "${declaration}")
  list(APPEND expected ${name})
endforeach()

string(REPLACE "+" ";" proxy_headers "${PROXY_HEADERS}")
set(proxy "")
foreach(proxy_header IN LISTS proxy_headers)
  file(READ "${proxy_header}" text)
  string(APPEND proxy "${text}")
endforeach()
string(REGEX REPLACE "STDMETHODIMP_\\([^)]*\\)" "STDMETHODIMP" proxy "${proxy}")
string(REGEX MATCHALL "STDMETHODIMP +[A-Za-z0-9_]+" declarations "${proxy}")
set(actual)
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "^STDMETHODIMP +" "" name "${declaration}")
  list(APPEND actual ${name})
endforeach()

if(NOT expected STREQUAL actual)
  list(LENGTH expected expectedCount)
  list(LENGTH actual actualCount)
  message(FATAL_ERROR "${PROXY_HEADERS} declare ${actualCount} methods of ${INTERFACE}, not its "
                      "${expectedCount} in slot order.\nInterface: ${expected}\nProxy:     ${actual}")
endif()
file(WRITE "${STAMP}" "${actual}\n")
