# Signs one file in place with Authenticode, SHA-256: a program, an installer or an MSI.
#   cmake -DQUILLORA_SIGN_SETTINGS=<build>/signing/settings.cmake -DQUILLORA_SIGN_FILE=<file> -P sign.cmake
# The password is read by osslsigncode from its file: it is on no command line.
include(${QUILLORA_SIGN_SETTINGS})
set(signed "${QUILLORA_SIGN_FILE}.signed")
# -comm: the signer is a company, not a person.
set(command ${OSSLSIGNCODE} sign -pkcs12 ${CERTIFICATE} -h sha256 -comm -n ${DESCRIPTION} -i ${INFO_URL})
if(PASSWORD_FILE)
  list(APPEND command -readpass ${PASSWORD_FILE})
endif()
if(TIMESTAMP_URL)
  list(APPEND command -ts ${TIMESTAMP_URL})
endif()
file(REMOVE ${signed})
execute_process(COMMAND ${command} -in ${QUILLORA_SIGN_FILE} -out ${signed}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE ${signed})
  message(FATAL_ERROR "Could not sign ${QUILLORA_SIGN_FILE}:\n${output}")
endif()
file(RENAME ${signed} ${QUILLORA_SIGN_FILE})
