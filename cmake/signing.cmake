# Optional Authenticode signing of QuenwoldSetup.exe, right after it is linked.
set(QUENWOLD_SIGN_CERT "" CACHE FILEPATH
  "Code-signing certificate (PEM or DER, with its chain) for QuenwoldSetup.exe; empty leaves it unsigned")
set(QUENWOLD_SIGN_KEY "" CACHE FILEPATH "The certificate's private key")
set(QUENWOLD_SIGN_PASSWORD_FILE "" CACHE FILEPATH "A file holding the key's password, when it has one")
set(QUENWOLD_SIGN_TIMESTAMP_URL "" CACHE STRING "A timestamp server's URL (needs the network while building)")

if(QUENWOLD_SIGN_CERT OR QUENWOLD_SIGN_KEY)
  if(NOT QUENWOLD_SIGN_CERT OR NOT QUENWOLD_SIGN_KEY)
    message(FATAL_ERROR "Signing needs both QUENWOLD_SIGN_CERT and QUENWOLD_SIGN_KEY")
  endif()
  foreach(file ${QUENWOLD_SIGN_CERT} ${QUENWOLD_SIGN_KEY} ${QUENWOLD_SIGN_PASSWORD_FILE})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "Signing: ${file} does not exist")
    endif()
  endforeach()
  find_program(OSSLSIGNCODE osslsigncode)
  if(NOT OSSLSIGNCODE)
    message(FATAL_ERROR "Signing needs osslsigncode (Debian package osslsigncode)")
  endif()
endif()

# Signs `target` right after it is linked; called in the folder that makes
# the target. The removal program is signed before the installer takes it
# in, and its sum is taken after signing.
function(quenwold_sign target)
  if(QUENWOLD_SIGN_CERT)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND bash ${CMAKE_SOURCE_DIR}/tools/sign_exe.sh $<TARGET_FILE:${target}>
        ${QUENWOLD_SIGN_CERT} ${QUENWOLD_SIGN_KEY} "${QUENWOLD_SIGN_PASSWORD_FILE}" "${QUENWOLD_SIGN_TIMESTAMP_URL}"
      COMMENT "Signing $<TARGET_FILE_NAME:${target}>" VERBATIM)
  endif()
endfunction()
