# The web page: the program compiled to WebAssembly, made into a factory the
# page calls for each run, and put together with the page's own files and
# xterm.js in KALMENTRO_WEB_DIR. The program's script is joined afterwards
# (scripts/join-web-program.mjs): a page opened from the file system may not
# fetch a .wasm, so the wasm goes inside the script.
set(KALMENTRO_WEB_DIR ${CMAKE_BINARY_DIR}/page CACHE PATH "Where the web page is put together")
set(KALMENTRO_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)
set(KALMENTRO_WEB_SOURCE ${PROJECT_SOURCE_DIR}/src/console/web)
set(KALMENTRO_ESBUILD ${KALMENTRO_NODE_MODULES}/.bin/esbuild)

# The least code: link-time optimisation for size, and the small allocator
# (the program allocates little, and never in a hot loop). Only
# runQuestionnaire catches: an early end unwinds every other frame without
# its destructors, which free only memory, and each run has an instance of
# its own; spared are the wrappers around every call that could throw.
# The optimiser runs twice more once Asyncify has instrumented the waits:
# its first run leaves some for the second.
target_compile_options(kalmentro_core PRIVATE -Oz -flto -fwhole-program-vtables -fvisibility=hidden)
target_compile_options(kalmentro PRIVATE -Oz -flto -fwhole-program-vtables -fvisibility=hidden)
target_link_options(kalmentro PRIVATE
    -Oz
    -flto
    -fwhole-program-vtables
    -fexceptions
    -sMALLOC=emmalloc
    "-sEXCEPTION_CATCHING_ALLOWED=[_ZN9kalmentro16runQuestionnaireERNS_8TerminalE]"
    -sASYNCIFY
    -sASYNCIFY_ONLY=@${KALMENTRO_WEB_SOURCE}/waits.txt
    -sASYNCIFY_STACK_SIZE=16384
    -sBINARYEN_EXTRA_PASSES=-Oz,-Oz
    --emit-symbol-map
    -sMODULARIZE
    -sEXPORT_NAME=createKalmentro
    -sINVOKE_RUN=0
    -sENVIRONMENT=web
    -sWASM_ASYNC_COMPILATION=0
    -sFILESYSTEM=0
    -sDYNAMIC_EXECUTION=0
    -sSUPPORT_ERRNO=0
    -sSUPPORT_LONGJMP=0
    -sTEXTDECODER=2
    "-sINCOMING_MODULE_JS_API=[link,onAbort,wasmBinary,instantiateWasm]"
    "SHELL:--pre-js \"${KALMENTRO_WEB_SOURCE}/no_fetch.js\""
    "SHELL:--pre-js \"${KALMENTRO_WEB_SOURCE}/compiled_wasm.js\""
)
set_target_properties(kalmentro PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/program
    LINK_DEPENDS "${KALMENTRO_WEB_SOURCE}/no_fetch.js;${KALMENTRO_WEB_SOURCE}/compiled_wasm.js;${KALMENTRO_WEB_SOURCE}/waits.txt"
)

# The program's one script: the wasm, compiled as the script runs, and the
# glue minified, once Asyncify is seen to instrument the functions that can
# wait (waits.txt), all of them and no others.
set(KALMENTRO_PROGRAM ${CMAKE_BINARY_DIR}/program/kalmentro)
set(KALMENTRO_JOIN ${PROJECT_SOURCE_DIR}/scripts/join-web-program.mjs)
set(KALMENTRO_CHECK_WAITS ${PROJECT_SOURCE_DIR}/scripts/check-web-waits.mjs)
add_custom_command(
    OUTPUT ${KALMENTRO_WEB_DIR}/kalmentro.js
    COMMAND node ${KALMENTRO_CHECK_WAITS} ${KALMENTRO_PROGRAM}.js ${KALMENTRO_PROGRAM}.wasm ${KALMENTRO_PROGRAM}.js.symbols
    COMMAND node ${KALMENTRO_JOIN} ${KALMENTRO_WEB_SOURCE}/embedded_wasm.js ${KALMENTRO_PROGRAM}.js ${KALMENTRO_PROGRAM}.wasm
        ${KALMENTRO_WEB_DIR}/kalmentro.js
    DEPENDS kalmentro ${KALMENTRO_JOIN} ${KALMENTRO_CHECK_WAITS} ${KALMENTRO_WEB_SOURCE}/embedded_wasm.js
    VERBATIM
)

# The page's script: its entry and the files it imports, joined into one
# minified script (scripts/bundle-web-page.mjs); its style inside
# index.html, minified (scripts/inline-web-style.mjs); xterm.js's style
# minified too, without its copy of the licence, which xterm.LICENSE.txt
# beside it holds.
file(GLOB KALMENTRO_PAGE_SCRIPTS CONFIGURE_DEPENDS ${KALMENTRO_WEB_SOURCE}/page/*.js)
set(KALMENTRO_BUNDLE ${PROJECT_SOURCE_DIR}/scripts/bundle-web-page.mjs)
add_custom_command(
    OUTPUT ${KALMENTRO_WEB_DIR}/page.js
    COMMAND node ${KALMENTRO_BUNDLE} ${KALMENTRO_WEB_SOURCE}/page/main.js ${KALMENTRO_WEB_DIR}/page.js
    DEPENDS ${KALMENTRO_PAGE_SCRIPTS} ${KALMENTRO_BUNDLE}
    VERBATIM
)
set(KALMENTRO_INLINE_STYLE ${PROJECT_SOURCE_DIR}/scripts/inline-web-style.mjs)
add_custom_command(
    OUTPUT ${KALMENTRO_WEB_DIR}/index.html
    COMMAND node ${KALMENTRO_INLINE_STYLE} ${KALMENTRO_WEB_SOURCE}/index.html ${KALMENTRO_WEB_SOURCE}/page.css
        ${KALMENTRO_WEB_DIR}/index.html
    DEPENDS ${KALMENTRO_WEB_SOURCE}/index.html ${KALMENTRO_WEB_SOURCE}/page.css ${KALMENTRO_INLINE_STYLE}
    VERBATIM
)
# xterm.js's style, minified, without its licence comment: the same notices
# are in xterm.LICENSE.txt beside it, as they are for xterm.js.
add_custom_command(
    OUTPUT ${KALMENTRO_WEB_DIR}/xterm.css
    COMMAND ${KALMENTRO_ESBUILD} ${KALMENTRO_NODE_MODULES}/@xterm/xterm/css/xterm.css --minify --legal-comments=none
        --log-level=warning --outfile=${KALMENTRO_WEB_DIR}/xterm.css
    DEPENDS ${KALMENTRO_NODE_MODULES}/@xterm/xterm/css/xterm.css
    VERBATIM
)

set(KALMENTRO_PAGE_COPIES
    ${KALMENTRO_WEB_DIR}/kalmentro.js ${KALMENTRO_WEB_DIR}/page.js ${KALMENTRO_WEB_DIR}/index.html
    ${KALMENTRO_WEB_DIR}/xterm.css
)
add_custom_command(
    OUTPUT ${KALMENTRO_WEB_DIR}/xterm.js
    COMMAND ${CMAKE_COMMAND} -E copy ${KALMENTRO_NODE_MODULES}/@xterm/xterm/lib/xterm.js ${KALMENTRO_WEB_DIR}/xterm.js
    DEPENDS ${KALMENTRO_NODE_MODULES}/@xterm/xterm/lib/xterm.js
    VERBATIM
)
list(APPEND KALMENTRO_PAGE_COPIES ${KALMENTRO_WEB_DIR}/xterm.js)
# xterm.js's licence goes wherever xterm.js goes.
add_custom_command(
    OUTPUT ${KALMENTRO_WEB_DIR}/xterm.LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${KALMENTRO_NODE_MODULES}/@xterm/xterm/LICENSE ${KALMENTRO_WEB_DIR}/xterm.LICENSE.txt
    DEPENDS ${KALMENTRO_NODE_MODULES}/@xterm/xterm/LICENSE
    VERBATIM
)
list(APPEND KALMENTRO_PAGE_COPIES ${KALMENTRO_WEB_DIR}/xterm.LICENSE.txt)
add_custom_target(kalmentro_page ALL DEPENDS ${KALMENTRO_PAGE_COPIES})
