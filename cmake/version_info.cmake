# The version information and the application manifest of QuenwoldSetup.exe,
# written from the project's version into the build's generated folder.
set(QUENWOLD_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUENWOLD_MANIFEST_ARCH amd64)
else()
  set(QUENWOLD_MANIFEST_ARCH x86)
endif()
configure_file(${CMAKE_SOURCE_DIR}/res/version_info.h.in ${QUENWOLD_GENERATED_DIR}/version_info.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/res/quenwold.manifest.in ${QUENWOLD_GENERATED_DIR}/quenwold.manifest @ONLY)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/res/quenwold.rc APPEND PROPERTY OBJECT_DEPENDS
  ${QUENWOLD_GENERATED_DIR}/version_info.h ${QUENWOLD_GENERATED_DIR}/quenwold.manifest
  ${CMAKE_SOURCE_DIR}/res/version.rc)
