# The web interface's build output, brotli-compressed into a table compiled into the program.
set(BRIVANTA_UI_DIST ${CMAKE_SOURCE_DIR}/ui/dist CACHE PATH "Build output of the web interface")
if(NOT EXISTS ${BRIVANTA_UI_DIST}/index.html)
  message(FATAL_ERROR "The web interface is not built: run (cd ui && npm ci && npm run build) first, or scripts/run.")
endif()
file(GLOB_RECURSE BRIVANTA_UI_FILES CONFIGURE_DEPENDS ${BRIVANTA_UI_DIST}/*)
list(SORT BRIVANTA_UI_FILES)

add_executable(brivanta_embed tools/embed_assets.cpp)
target_link_libraries(brivanta_embed PRIVATE PkgConfig::BROTLI)

set(_assets_cpp ${BRIVANTA_GENERATED_DIR}/assets_table.cpp)
add_custom_command(
  OUTPUT ${_assets_cpp}
  COMMAND brivanta_embed ${_assets_cpp} embedded_assets ${BRIVANTA_UI_DIST} ${BRIVANTA_UI_FILES}
  DEPENDS brivanta_embed ${BRIVANTA_UI_FILES}
  COMMENT "Embedding the web interface")
# The application icon, for the tray and the windows.
set(_icons_cpp ${BRIVANTA_GENERATED_DIR}/icons_table.cpp)
set(_icon_files ${CMAKE_SOURCE_DIR}/icons/32x32.png)
add_custom_command(
  OUTPUT ${_icons_cpp}
  COMMAND brivanta_embed ${_icons_cpp} embedded_icons ${CMAKE_SOURCE_DIR} ${_icon_files}
  DEPENDS brivanta_embed ${_icon_files}
  COMMENT "Embedding the icons")
add_library(brivanta_assets STATIC ${_assets_cpp} ${_icons_cpp})
target_include_directories(brivanta_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)
