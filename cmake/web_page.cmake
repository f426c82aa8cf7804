# The web page: the program compiled to WebAssembly as one script with the
# wasm inside (a page opened from the file system may not fetch a .wasm),
# made into a factory the page calls for each run, and put together with
# the page's own files and xterm.js in KALMENTRO_WEB_DIR.
set(KALMENTRO_WEB_DIR ${CMAKE_BINARY_DIR}/page CACHE PATH "Where the web page is put together")
set(KALMENTRO_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)

target_link_options(kalmentro PRIVATE
    -fexceptions
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=16384
    -sSINGLE_FILE
    -sMODULARIZE
    -sEXPORT_NAME=createKalmentro
    -sENVIRONMENT=web
    -sWASM_ASYNC_COMPILATION=0
    -sFILESYSTEM=0
    --pre-js ${PROJECT_SOURCE_DIR}/src/console/web/no_fetch.js
)
set_target_properties(kalmentro PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KALMENTRO_WEB_DIR}
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/console/web/no_fetch.js
)

set(KALMENTRO_PAGE_FILES
    ${PROJECT_SOURCE_DIR}/src/console/web/index.html
    ${PROJECT_SOURCE_DIR}/src/console/web/page.js
    ${PROJECT_SOURCE_DIR}/src/console/web/page.css
    ${KALMENTRO_NODE_MODULES}/@xterm/xterm/lib/xterm.js
    ${KALMENTRO_NODE_MODULES}/@xterm/xterm/css/xterm.css
)
set(KALMENTRO_PAGE_COPIES)
foreach(file ${KALMENTRO_PAGE_FILES})
    get_filename_component(name ${file} NAME)
    add_custom_command(
        OUTPUT ${KALMENTRO_WEB_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${file} ${KALMENTRO_WEB_DIR}/${name}
        DEPENDS ${file}
        VERBATIM
    )
    list(APPEND KALMENTRO_PAGE_COPIES ${KALMENTRO_WEB_DIR}/${name})
endforeach()
# xterm.js's licence goes wherever xterm.js goes.
add_custom_command(
    OUTPUT ${KALMENTRO_WEB_DIR}/xterm.LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${KALMENTRO_NODE_MODULES}/@xterm/xterm/LICENSE ${KALMENTRO_WEB_DIR}/xterm.LICENSE.txt
    DEPENDS ${KALMENTRO_NODE_MODULES}/@xterm/xterm/LICENSE
    VERBATIM
)
list(APPEND KALMENTRO_PAGE_COPIES ${KALMENTRO_WEB_DIR}/xterm.LICENSE.txt)
add_custom_target(kalmentro_page ALL DEPENDS ${KALMENTRO_PAGE_COPIES})
add_dependencies(kalmentro kalmentro_page)
