# The Windows installers, made by the package target beside Quillora.exe:
#   Quillora-<version>-x64-setup.exe  for users: per user, no administrator rights (NSIS)
#   Quillora-<version>-x64.msi        for IT departments: per machine (wixl)
# Included at the end of WindowsProgram.cmake, once Quillora.exe is a target.
find_program(QUILLORA_MAKENSIS makensis REQUIRED)
find_program(QUILLORA_WIXL wixl REQUIRED)
# msitools' msibuild: the MSI's tables wixl has no element for (msi_additions.py).
find_program(QUILLORA_MSIBUILD msibuild REQUIRED)
set(installer_sources ${PROJECT_SOURCE_DIR}/packaging/windows)
# The MSI's upgrade code stays the same for the product's whole life: it is how a later
# version finds this one and replaces it, and how the setup for users tells that the
# program is installed per machine already. Each MSI gets a new product code.
set(QUILLORA_MSI_UPGRADE_CODE 54506C4D-A99D-4AB9-A3F4-22EED42E31F9)
set(QUILLORA_SETUP_FILE ${PROJECT_BINARY_DIR}/${QUILLORA_PRODUCT_NAME}-${PROJECT_VERSION}-x64-setup.exe)
set(QUILLORA_MSI_FILE ${PROJECT_BINARY_DIR}/${QUILLORA_PRODUCT_NAME}-${PROJECT_VERSION}-x64.msi)

# Run by the setup and the uninstaller from their temporary folder: on its own, with
# nothing beside it to load.
add_executable(close_program ${installer_sources}/close_program.cpp)
target_link_options(close_program PRIVATE -municode -static -s)
target_link_libraries(close_program PRIVATE quillora_warnings)
set_target_properties(close_program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/installers)
quillora_sign_commands(sign_close_program $<TARGET_FILE:close_program>)
if(QUILLORA_SIGNING)
  add_custom_command(TARGET close_program POST_BUILD ${sign_close_program} VERBATIM)
  set_property(TARGET close_program APPEND PROPERTY LINK_DEPENDS ${QUILLORA_SIGNING_SETTINGS})
  # Quillora.nsi includes it: it signs the uninstaller before packing it, and the setup.
  set(nsis_signing -DSIGNING_INCLUDE=${QUILLORA_NSIS_SIGNING})
  set(signing_depends ${QUILLORA_NSIS_SIGNING} ${QUILLORA_SIGNING_SETTINGS} ${PROJECT_SOURCE_DIR}/cmake/windows/sign.cmake)
endif()

set(side_image ${PROJECT_BINARY_DIR}/installers/side.bmp)
add_custom_command(
  OUTPUT ${side_image}
  COMMAND ${QUILLORA_PYTHON3} ${installer_sources}/make_side_image.py ${PROJECT_SOURCE_DIR}/icons/128x128.png
          ${side_image}
  DEPENDS ${installer_sources}/make_side_image.py ${PROJECT_SOURCE_DIR}/icons/128x128.png
  VERBATIM)

add_custom_command(
  OUTPUT ${QUILLORA_SETUP_FILE}
  COMMAND ${QUILLORA_MAKENSIS} -V2 -INPUTCHARSET UTF8
          -DPRODUCT_NAME=${QUILLORA_PRODUCT_NAME} -DVERSION=${PROJECT_VERSION}
          -DVERSION_QUAD=${QUILLORA_VERSION_QUAD_DOTS} -DMAKER=${QUILLORA_MAKER}
          "-DCOPYRIGHT=© ${QUILLORA_COPYRIGHT_YEAR} ${QUILLORA_MAKER}" -DAPP_ID=${QUILLORA_APPLICATION_ID}
          -DPROGRAM_FILE=$<TARGET_FILE:Quillora> -DLOADER_FILE=${QUILLORA_WEBVIEW2_LOADER}
          -DCLOSE_HELPER_FILE=$<TARGET_FILE:close_program> -DICON_FILE=${QUILLORA_ICON_FILE}
          -DSIDE_IMAGE=${side_image} -DMSI_UPGRADE_CODE={${QUILLORA_MSI_UPGRADE_CODE}}
          -DOUT_FILE=${QUILLORA_SETUP_FILE} ${nsis_signing}
          ${installer_sources}/Quillora.nsi
  DEPENDS Quillora close_program ${installer_sources}/Quillora.nsi ${installer_sources}/texts-pt-BR.nsh
          ${QUILLORA_ICON_FILE} ${QUILLORA_WEBVIEW2_LOADER} ${side_image} ${signing_depends}
  COMMENT "Making ${QUILLORA_PRODUCT_NAME}-${PROJECT_VERSION}-x64-setup.exe"
  VERBATIM)

# wixl finds a Source only by a path relative to where it runs, so the files go
# into a folder of their own first.
set(msi_files ${PROJECT_BINARY_DIR}/installers/msi-files)
quillora_sign_commands(sign_msi ${QUILLORA_MSI_FILE})
file(MAKE_DIRECTORY ${msi_files})
add_custom_command(
  OUTPUT ${QUILLORA_MSI_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Quillora> ${QUILLORA_WEBVIEW2_LOADER} ${QUILLORA_ICON_FILE} ${msi_files}
  COMMAND ${QUILLORA_WIXL} -a x64 -D Version=${PROJECT_VERSION} -D Maker=${QUILLORA_MAKER}
          -D UpgradeCode=${QUILLORA_MSI_UPGRADE_CODE}
          -D ProgramFile=$<TARGET_FILE_NAME:Quillora> -D LoaderFile=WebView2Loader.dll -D IconFile=icon.ico
          -o ${QUILLORA_MSI_FILE} ${installer_sources}/Quillora.wxs
  COMMAND ${QUILLORA_PYTHON3} ${installer_sources}/msi_additions.py ${QUILLORA_MSIBUILD} ${QUILLORA_MSI_FILE}
          ${QUILLORA_APPLICATION_ID}
  ${sign_msi}
  WORKING_DIRECTORY ${msi_files}
  DEPENDS Quillora ${installer_sources}/Quillora.wxs ${installer_sources}/msi_additions.py ${QUILLORA_ICON_FILE}
          ${QUILLORA_WEBVIEW2_LOADER} ${signing_depends}
  COMMENT "Making ${QUILLORA_PRODUCT_NAME}-${PROJECT_VERSION}-x64.msi"
  VERBATIM)

# Part of the default build too, so that the tests find them.
add_custom_target(package ALL DEPENDS ${QUILLORA_SETUP_FILE} ${QUILLORA_MSI_FILE})

# What the installers' tests compare against.
set(QUILLORA_INSTALLER_FACTS ${PROJECT_BINARY_DIR}/installers/expected.json)
file(CONFIGURE OUTPUT ${QUILLORA_INSTALLER_FACTS} CONTENT [=[{
  "product_name": "@QUILLORA_PRODUCT_NAME@",
  "version": "@PROJECT_VERSION@",
  "maker": "@QUILLORA_MAKER@",
  "application_id": "@QUILLORA_APPLICATION_ID@",
  "setup": "@QUILLORA_SETUP_FILE@",
  "msi": "@QUILLORA_MSI_FILE@",
  "msi_source": "@installer_sources@/Quillora.wxs",
  "msi_upgrade_code": "@QUILLORA_MSI_UPGRADE_CODE@",
  "msi_files": "@msi_files@",
  "wixl": "@QUILLORA_WIXL@",
  "msibuild": "@QUILLORA_MSIBUILD@",
  "msi_additions": "@installer_sources@/msi_additions.py",
  "loader": "@QUILLORA_WEBVIEW2_LOADER@",
  "icon": "@QUILLORA_ICON_FILE@"
}
]=] @ONLY)
set(QUILLORA_INSTALLER_FACTS ${QUILLORA_INSTALLER_FACTS} PARENT_SCOPE)
set(QUILLORA_SETUP_FILE ${QUILLORA_SETUP_FILE} PARENT_SCOPE)
set(QUILLORA_MSI_FILE ${QUILLORA_MSI_FILE} PARENT_SCOPE)
