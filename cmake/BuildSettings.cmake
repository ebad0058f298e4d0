# Build settings of the program. Release builds reach the real services over https; the test
# configuration compiles every endpoint to the fake services on fixed loopback ports.
set(BRIVANTA_PRODUCT_NAME "Brivanta" CACHE STRING "Product name")
# The program's version (a semantic version), written here only: the page asks the host for it.
# Not a cache variable, so that a build folder takes a new version when this line changes.
set(BRIVANTA_VERSION "2.0.79")
set(BRIVANTA_APP_ID "br.com.brivanta.desktop" CACHE STRING "Application identifier (reverse domain)")
set(BRIVANTA_CLIENT_ID "00000000-0000-0000-0000-000000000000" CACHE STRING "Application (client) id at the identity platform")
set(BRIVANTA_UPDATE_PLATFORM "linux-x86_64" CACHE STRING "Platform key of this build in the update feed")

# The endpoints, each with the value the test configuration gives it: the fake services on loopback.
set(_endpoints GRAPH_V1_ROOT GRAPH_BETA_ROOT IDENTITY_HOST IDENTITY_SCHEME MAKER_SERVICE UPDATE_FEED
  HTTP_ALLOWED_ORIGINS CSP_TEST_SOURCES)
set(_fake "http://localhost:17801")
set(_test_GRAPH_V1_ROOT "${_fake}/v1.0")
set(_test_GRAPH_BETA_ROOT "${_fake}/beta")
set(_test_IDENTITY_HOST "localhost:17801")
set(_test_IDENTITY_SCHEME "http")
set(_test_MAKER_SERVICE "${_fake}")
set(_test_UPDATE_FEED "${_fake}/latest.json")
# Plain http is allowed for exactly these origins, and only in this configuration.
set(_test_HTTP_ALLOWED_ORIGINS "http://localhost:17801;http://127.0.0.1:17802")
set(_test_CSP_TEST_SOURCES "http://localhost:17801 http://127.0.0.1:17802")

if(BRIVANTA_TEST_ENDPOINTS)
  foreach(_name IN LISTS _endpoints)
    set(BRIVANTA_${_name} "${_test_${_name}}" CACHE STRING "" FORCE)
  endforeach()
else()
  # A build folder configured with the test endpoints before holds the fake services' values in
  # its cache: they go, and the real defaults below take their place. (A value given with -D is
  # kept: only one equal to the test configuration's is dropped.)
  foreach(_name IN LISTS _endpoints)
    if(DEFINED CACHE{BRIVANTA_${_name}} AND "${BRIVANTA_${_name}}" STREQUAL "${_test_${_name}}")
      unset(BRIVANTA_${_name} CACHE)
    endif()
  endforeach()
  set(BRIVANTA_GRAPH_V1_ROOT "https://graph.microsoft.com/v1.0" CACHE STRING "Microsoft Graph v1.0 service root")
  set(BRIVANTA_GRAPH_BETA_ROOT "https://graph.microsoft.com/beta" CACHE STRING "Microsoft Graph beta service root")
  set(BRIVANTA_IDENTITY_HOST "login.microsoftonline.com" CACHE STRING "Identity platform sign-in host")
  set(BRIVANTA_IDENTITY_SCHEME "https" CACHE STRING "")
  set(BRIVANTA_MAKER_SERVICE "https://api.brivanta.com.br" CACHE STRING "Maker web service root")
  set(BRIVANTA_UPDATE_FEED "https://brivanta.com.br/latest.json" CACHE STRING "Update feed address")
  set(BRIVANTA_HTTP_ALLOWED_ORIGINS "" CACHE STRING "Origins allowed over plain http (test builds only)")
  set(BRIVANTA_CSP_TEST_SOURCES "" CACHE STRING "")
endif()

# Minisign public key of the update feed: base64 of the two-line public key file.
set(BRIVANTA_UPDATE_PUBKEY "" CACHE STRING "Update verification key (base64 of the minisign public key file)")

# Host names behind the content-security policy and the page's HTTP limit, by role ("*." a
# pattern of every host under the domain).
set(BRIVANTA_CSP_GRAPH "graph.microsoft.com" CACHE STRING "Microsoft Graph's host")
set(BRIVANTA_CSP_LOGIN "login.microsoftonline.com" CACHE STRING "The identity platform's sign-in host")
set(BRIVANTA_CSP_LOGIN_ALL "*.microsoftonline.com" CACHE STRING "Every host of the identity platform")
set(BRIVANTA_CSP_SHAREPOINT "*.sharepoint.com" CACHE STRING "Every tenant's SharePoint and OneDrive sites")
set(BRIVANTA_CSP_SHAREPOINT2 "*.sharepointonline.com" CACHE STRING "SharePoint Online's own hosts (frames)")
set(BRIVANTA_CSP_MICROSOFT "*.microsoft.com" CACHE STRING "Microsoft's hosts")
set(BRIVANTA_CSP_VIEWER "*.officeapps.live.com" CACHE STRING "The Office viewers' hosts")
set(BRIVANTA_CSP_VIEWER_DOC "view.officeapps.live.com" CACHE STRING "The Office viewer that shows a document (frames)")
set(BRIVANTA_CSP_LIVE "*.live.com" CACHE STRING "The hosts of Microsoft accounts")
set(BRIVANTA_CSP_OFFICE "*.office.com" CACHE STRING "Office on the web")
set(BRIVANTA_CSP_OFFICE365 "*.office365.com" CACHE STRING "Office 365's hosts")
set(BRIVANTA_CSP_CDN "*.cdn.office.net" CACHE STRING "Office's content delivery network")
set(BRIVANTA_CSP_AZURE "*.windows.net" CACHE STRING "Azure's hosts (frames)")
set(BRIVANTA_CSP_MAKER_SERVICE "api.brivanta.com.br" CACHE STRING "The maker's web service")
set(BRIVANTA_CSP_MAKER_SITE1 "brivanta.com.br" CACHE STRING "The maker's site (also a download host)")
set(BRIVANTA_CSP_MAKER_SITE2 "www.brivanta.com.br" CACHE STRING "The maker's site under www")

# The fake update feed is signed with the test key kept beside the fake services.
set(_test_pub ${CMAKE_CURRENT_LIST_DIR}/../tests/fakes/keys/test.pub)
set(_test_pubkey "")
if(EXISTS ${_test_pub})
  execute_process(COMMAND base64 -w0 ${_test_pub} OUTPUT_VARIABLE _test_pubkey OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(BRIVANTA_TEST_ENDPOINTS)
  set(BRIVANTA_TEST_ENDPOINTS_BOOL true)
  if(BRIVANTA_UPDATE_PUBKEY STREQUAL "")
    set(BRIVANTA_UPDATE_PUBKEY "${_test_pubkey}" CACHE STRING "" FORCE)
  endif()
else()
  set(BRIVANTA_TEST_ENDPOINTS_BOOL false)
  # Nor does the test key survive a switch to the real endpoints.
  if(NOT _test_pubkey STREQUAL "" AND BRIVANTA_UPDATE_PUBKEY STREQUAL _test_pubkey)
    set(BRIVANTA_UPDATE_PUBKEY "" CACHE STRING "" FORCE)
  endif()
endif()
