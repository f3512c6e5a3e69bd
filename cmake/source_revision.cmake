# Writes OUT, a header holding the short revision of the source tree at
# SOURCE_DIR ("unknown" outside a git checkout), run at every build. The file
# is rewritten only when the revision changes, so an unchanged tree rebuilds
# nothing.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=8 HEAD
                OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR NOT rev MATCHES "^[0-9a-f]+$")
  set(rev "unknown")
endif()
set(text "// Generated at build time from the source tree's revision.\n#pragma once\n#define QUILLON_SOURCE_REVISION \"${rev}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
