# Authenticode signatures (SHA-256, osslsigncode) on every file shipped: Quillora.exe,
# the setup's close helper, the uninstaller, the setup and the MSI. Given a
# certificate, each is signed where it is made, by cmake/windows/sign.cmake; the
# password stays in its file, which osslsigncode reads at sign time, so that only
# the file's path is in the cache, the build files and the logs.
set(QUILLORA_SIGNING_CERTIFICATE "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and its key")
set(QUILLORA_SIGNING_PASSWORD_FILE "" CACHE FILEPATH
    "File whose first line is the PKCS#12 file's password; read when signing, never copied")
set(QUILLORA_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 timestamp service, so that the signatures stay valid after the certificate expires")

# The commands that sign one file in place, for a build step; none without a certificate.
function(quillora_sign_commands out file)
  if(QUILLORA_SIGNING)
    set(${out} COMMAND ${CMAKE_COMMAND} -DQUILLORA_SIGN_SETTINGS=${QUILLORA_SIGNING_SETTINGS}
        -DQUILLORA_SIGN_FILE=${file} -P ${PROJECT_SOURCE_DIR}/cmake/windows/sign.cmake PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(QUILLORA_SIGNING OFF)
if(NOT QUILLORA_SIGNING_CERTIFICATE)
  message(STATUS "The Windows files are not signed: no QUILLORA_SIGNING_CERTIFICATE given")
  return()
endif()
foreach(file IN ITEMS QUILLORA_SIGNING_CERTIFICATE QUILLORA_SIGNING_PASSWORD_FILE)
  if(${file} AND NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file} names ${${file}}, which is not there")
  endif()
endforeach()
find_program(QUILLORA_OSSLSIGNCODE osslsigncode REQUIRED)
set(QUILLORA_SIGNING ON)

set(signing_settings ${PROJECT_BINARY_DIR}/signing/settings.cmake)
file(CONFIGURE OUTPUT ${signing_settings} CONTENT [=[
set(OSSLSIGNCODE "@QUILLORA_OSSLSIGNCODE@")
set(CERTIFICATE "@QUILLORA_SIGNING_CERTIFICATE@")
set(PASSWORD_FILE "@QUILLORA_SIGNING_PASSWORD_FILE@")
set(TIMESTAMP_URL "@QUILLORA_TIMESTAMP_URL@")
set(DESCRIPTION "@QUILLORA_PRODUCT_NAME@")
set(INFO_URL "@QUILLORA_SERVICE_ORIGIN@")
]=] @ONLY)
set(QUILLORA_SIGNING_SETTINGS ${signing_settings})

# makensis signs the uninstaller before it packs it into the setup, and then the setup.
set(QUILLORA_NSIS_SIGNING ${PROJECT_BINARY_DIR}/signing/sign.nsh)
set(nsis_sign "\"${CMAKE_COMMAND}\" \"-DQUILLORA_SIGN_SETTINGS=${signing_settings}\" \"-DQUILLORA_SIGN_FILE=%1\" -P \"${PROJECT_SOURCE_DIR}/cmake/windows/sign.cmake\"")
file(CONFIGURE OUTPUT ${QUILLORA_NSIS_SIGNING} CONTENT "!uninstfinalize '${nsis_sign}' = 0\n!finalize '${nsis_sign}' = 0\n")
