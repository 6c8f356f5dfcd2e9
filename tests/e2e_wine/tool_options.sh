#!/usr/bin/env bash
# -- and -q in every command (tests/e2e/tool_options.sh) against the Windows build of the tool
# under wine.
exec bash "$2/tests/e2e/tool_options.sh" "$1"
