# The maker's web page: the address the installer's link opens and the
# caption it shows, written into the build's generated folder as
# quenwold_site.h. QUENWOLD_SITE_URL left empty keeps the example address,
# and the build says so; QUENWOLD_SITE_CAPTION left empty is the address
# without its scheme and closing slash.
set(QUENWOLD_SITE_URL "" CACHE STRING
    "The maker's web page (http:// or https://) that the installer's link opens; empty: the example address")
set(QUENWOLD_SITE_CAPTION "" CACHE STRING
    "The link's text, at most 59 characters; empty: the address without its scheme")

set(quenwold_example_site "https://www.example.com/quenwold/")
set(site_url "${QUENWOLD_SITE_URL}")
if(site_url STREQUAL "")
  set(site_url "${quenwold_example_site}")
endif()
if(site_url STREQUAL quenwold_example_site)
  message(WARNING "The installer's link opens the example address ${quenwold_example_site}: "
    "name the maker's page with -DQUENWOLD_SITE_URL=https://... (and its caption with -DQUENWOLD_SITE_CAPTION=...)")
endif()

# Only the characters a web address is written with (others are written
# %-encoded): the address reaches the browser through a command line, where
# a space or a quote would cut it or add to it.
string(LENGTH "${site_url}" url_length)
string(TOLOWER "${site_url}" url_lower)
if(NOT url_lower MATCHES "^https?://[^/?#]" OR NOT site_url MATCHES "^[]A-Za-z0-9._~:/?#@!$&'()*+,;=%[-]+$"
   OR url_length GREATER 2048)
  message(FATAL_ERROR "QUENWOLD_SITE_URL \"${site_url}\" is not a web address the installer can open: "
    "it must begin with http:// or https:// and a host name, be at most 2048 characters long, and hold "
    "only the characters of web addresses (letters, digits and - . _ ~ : / ? # [ ] @ ! $ & ' ( ) * + , ; = %), "
    "others %-encoded")
endif()

set(site_caption "${QUENWOLD_SITE_CAPTION}")
if(site_caption STREQUAL "")
  string(REGEX REPLACE "^[^:]*://" "" site_caption "${site_url}")
  string(REGEX REPLACE "/$" "" site_caption "${site_caption}")
  set(caption_origin "The caption made from QUENWOLD_SITE_URL")
else()
  set(caption_origin "QUENWOLD_SITE_CAPTION")
endif()
# The link's caption field holds 59 characters.
string(LENGTH "${site_caption}" caption_length)
if(caption_length EQUAL 0 OR caption_length GREATER 59)
  message(FATAL_ERROR "${caption_origin} \"${site_caption}\" does not fit the installer's link: it has "
    "${caption_length} characters, the link takes 1 to 59; name another with -DQUENWOLD_SITE_CAPTION=...")
endif()
if(NOT site_caption MATCHES "^[ -~]+$")
  message(FATAL_ERROR "${caption_origin} \"${site_caption}\" holds a character outside printable ASCII, "
    "which the installer's link cannot show as written")
endif()

# As C string literals: backslash and quote escaped (a caption may hold
# them), and the question mark, which could otherwise start a trigraph.
function(quenwold_c_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "?" "\\?" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
quenwold_c_literal(QUENWOLD_SITE_URL_LITERAL "${site_url}")
quenwold_c_literal(QUENWOLD_SITE_CAPTION_LITERAL "${site_caption}")
set(QUENWOLD_SITE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/res/quenwold_site.h.in ${QUENWOLD_SITE_DIR}/quenwold_site.h @ONLY)
