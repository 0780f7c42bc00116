#!/usr/bin/env bash
# Validates one VST3 bundle with pluginval at strictness 10, the editor tests
# included, in a fresh HOME so no real user's files are touched.
#
#   tests/scripts/pluginval.sh <pluginval found at configure time, or ""> <bundle>
#
# Without an executable at the path given, the PLUGINVAL environment variable
# and then the PATH are tried. Exits 77 (CTest: skipped) when none has it,
# e.g. in a clone without ../shared/tools; any failure of the validation fails.
set -euo pipefail
pluginval="$1"
bundle="$2"

if [ ! -x "$pluginval" ]; then
    if [ -n "${PLUGINVAL:-}" ] && [ -x "$PLUGINVAL" ]; then
        pluginval="$PLUGINVAL"
    else
        pluginval="$(command -v pluginval || true)"
    fi
fi

if [ -z "$pluginval" ] || [ ! -x "$pluginval" ]; then
    echo "pluginval not found (set PLUGINVAL, put it at ../shared/tools/pluginval or on the PATH):" \
         "validation of $(basename "$bundle") skipped"
    exit 77
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

command=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home"
         "$pluginval" --strictness-level 10 --validate-in-process --timeout-ms 300000
         --validate "$bundle")

# The editor tests need a display; the test command provides one (Xvfb).
if [ -z "${DISPLAY:-}" ]; then
    command=(xvfb-run -a -s "-screen 0 1920x1080x24" "${command[@]}")
fi

log="$home/pluginval.log"
status=0
"${command[@]}" 2>&1 | tee "$log" || status=$?

if [ "$status" -ne 0 ]; then
    echo "pluginval failed on $bundle (exit status $status)"
    exit 1
fi
if [ "$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)" != "SUCCESS" ]; then
    echo "pluginval did not report SUCCESS for $bundle"
    exit 1
fi
