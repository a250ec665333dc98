# Runs the tool's include check on one file as if it belonged to
# tools/speech (which uses visemes and common): cmake -DPROJECT_SOURCE_DIR=...
# -DFILE=... -P check_layers.cmake. Fails, as configuring would, when the
# file includes what speech may not.
include(${PROJECT_SOURCE_DIR}/cmake/TavoraToolLayers.cmake)
tavora_check_tool_includes(speech "speech;visemes;common" "${TAVORA_TOOL_ENGINE_FOLDERS}" ${FILE})
message(STATUS "includes within reach: ${FILE}")
