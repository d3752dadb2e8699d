# The payload packer, built for the build machine with the installer's own
# name decoding, and the resource script fragment it writes: every file of
# QUENWOLD_PAYLOAD_DIR when a maker names a folder, otherwise the one filter
# module (the stand-in or QUENWOLD_PAYLOAD_FILE).
set(PACK_PAYLOAD ${CMAKE_BINARY_DIR}/tools/pack_payload)
set(pack_payload_sources ${CMAKE_SOURCE_DIR}/tools/pack_payload.cpp
  ${CMAKE_SOURCE_DIR}/tools/payload_name_encoder.cpp ${CMAKE_SOURCE_DIR}/install/payload_name.cpp
  ${CMAKE_SOURCE_DIR}/base/module_arch.cpp)
add_custom_command(OUTPUT ${PACK_PAYLOAD}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools
  COMMAND ${HOST_CXX} -std=c++17 -O2 -Wall -Wextra -I${CMAKE_SOURCE_DIR} -o ${PACK_PAYLOAD} ${pack_payload_sources}
  DEPENDS ${pack_payload_sources} ${CMAKE_SOURCE_DIR}/tools/payload_name_encoder.h ${CMAKE_SOURCE_DIR}/tools/payload_sum.h
    ${CMAKE_SOURCE_DIR}/install/payload_name.h ${CMAKE_SOURCE_DIR}/base/module_arch.h
  VERBATIM)

set(PAYLOAD_RC ${CMAKE_BINARY_DIR}/payload/payload.rc)
if(QUENWOLD_PAYLOAD_DIR)
  if(QUENWOLD_PAYLOAD_FILE)
    message(FATAL_ERROR "Name either QUENWOLD_PAYLOAD_DIR or QUENWOLD_PAYLOAD_FILE, not both")
  endif()
  get_filename_component(payload_dir ${QUENWOLD_PAYLOAD_DIR} ABSOLUTE)
  if(NOT IS_DIRECTORY ${payload_dir})
    message(FATAL_ERROR "QUENWOLD_PAYLOAD_DIR: ${payload_dir} is not a folder")
  endif()
  # Listed again on every build, so that a file added to the folder repacks.
  file(GLOB maker_files CONFIGURE_DEPENDS LIST_DIRECTORIES true ${payload_dir}/*)
  add_custom_command(OUTPUT ${PAYLOAD_RC}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/payload
    COMMAND ${PACK_PAYLOAD} ${PAYLOAD_RC} --folder ${payload_dir}
    DEPENDS ${PACK_PAYLOAD} ${maker_files} VERBATIM)
else()
  # The generated stand-in is named like a module and is none.
  if(QUENWOLD_PAYLOAD_FILE)
    set(stand_in)
  else()
    set(stand_in --stand-in)
  endif()
  add_custom_command(OUTPUT ${PAYLOAD_RC}
    COMMAND ${PACK_PAYLOAD} ${PAYLOAD_RC} ${stand_in} ${PAYLOAD_OUT}
    DEPENDS ${PACK_PAYLOAD} ${PAYLOAD_OUT} VERBATIM)
endif()
