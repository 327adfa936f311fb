# The bench's minimal WebView2 host (bench/minimal_host.cpp), built as Quillora.exe is:
# the same cross compiler, flags, manifest and loader. Neither installed nor packaged.
add_executable(bench_minimal_host WIN32 ${CMAKE_CURRENT_LIST_DIR}/minimal_host.cpp ${QUILLORA_MANIFEST_RC})
target_compile_definitions(bench_minimal_host PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                           _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_libraries(bench_minimal_host PRIVATE webview2_sdk ole32 user32 quillora_warnings)
target_link_options(bench_minimal_host PRIVATE -municode -mwindows)
set_target_properties(bench_minimal_host PROPERTIES OUTPUT_NAME minimal_host
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

# That it starts under wine against the stand-in, navigates once and ends cleanly; the
# bench itself is never part of the tests.
if(QUILLORA_BUILD_TESTS AND TARGET webview2_standin)
  add_test(NAME windows.bench.minimal_host
           COMMAND ${CMAKE_COMMAND} -E env QUILLORA_WINE64=${QUILLORA_WINE64} QUILLORA_WINESERVER=${QUILLORA_WINESERVER}
                   QUILLORA_WINE_PREFIX=${PROJECT_BINARY_DIR}/wine-prefix
                   QUILLORA_STANDIN=$<TARGET_FILE:webview2_standin>
                   QUILLORA_WINDOWS_PROGRAM=$<TARGET_FILE:bench_minimal_host>
                   QUILLORA_E2E_ARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/bench-artifacts/minimal_host
                   ${PROJECT_SOURCE_DIR}/tests/e2e/sandbox ${QUILLORA_PYTHON3_E2E}
                   ${CMAKE_CURRENT_LIST_DIR}/minimal_host_test.py -v)
  set_tests_properties(windows.bench.minimal_host PROPERTIES FIXTURES_REQUIRED wine_prefix LABELS windows TIMEOUT 300)
endif()
