#!/usr/bin/env bash
# The factory-content install in a fresh HOME: the first run leaves every
# product's "00 - INIT" preset and the Brontel Z9300 cabinets in the documents
# folder; later runs change no file, neither an installed one nor one the user
# has edited or added.
#
#   tests/scripts/factory_content.sh <install script> <factory folder>
set -euo pipefail
install="$1"
factory="$2"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
maker="$HOME/Documents/Sonderik"
failures=0

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Path, size, modification time, mode and content of every file.
snapshot() {
    (cd "$maker" && find . -printf '%p %s %T@ %m\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}

"$install" "$factory"

for products in "$factory"/Presets/*/; do
    product=$(basename "$products")
    found=$(find "$maker/Presets/$product" -mindepth 2 -name '00 - INIT.skp' | head -n 1)
    [ -n "$found" ] || fail "no \"00 - INIT\" preset in a subfolder of $maker/Presets/$product"
done
ls "$maker/IRs/Brontel Z9300/"*.wav >/dev/null 2>&1 || fail "no factory cabinets in $maker/IRs/Brontel Z9300"

first=$(snapshot)
sleep 1
"$install" "$factory"
[ "$(snapshot)" = "$first" ] || fail "a second run changed the documents folder"

# A user's edited preset and own cabinet stay as they are.
init=$(find "$maker/Presets/Brontel Z9300" -name '00 - INIT.skp' | head -n 1)
echo '<Z9300_Preset presetName="00 - INIT" GAIN="0.7"/>' > "$init"
echo 'my cabinet' > "$maker/IRs/Brontel Z9300/My Cabinet.wav"
edited=$(snapshot)
sleep 1
"$install" "$factory"
[ "$(snapshot)" = "$edited" ] || fail "a run replaced or touched a user's file"

[ "$failures" -eq 0 ] && echo "factory content: installed once, unchanged by later runs"
exit "$failures"
