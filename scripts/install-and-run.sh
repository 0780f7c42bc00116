#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the plug-ins into
# ~/.vst3, the applications into ~/.local/bin and, where absent, each
# product's factory content (presets, Brontel Z9300's cabinets) into
# ~/Documents/Sonderik, then starts the Brontel Z9300 application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

mkdir -p "$HOME/.vst3" "$HOME/.local/bin"
shopt -s nullglob
for bundle in build/formats/*_artefacts/Release/VST3/*.vst3; do
    rm -rf "$HOME/.vst3/$(basename "$bundle")"
    cp -r "$bundle" "$HOME/.vst3/"
    echo "installed $HOME/.vst3/$(basename "$bundle")"
done
for app in build/formats/*_artefacts/Release/Standalone/*; do
    [ -f "$app" ] && [ -x "$app" ] || continue
    cp "$app" "$HOME/.local/bin/"
    echo "installed $HOME/.local/bin/$(basename "$app")"
done

scripts/install-factory-content.sh build/factory

app="$HOME/.local/bin/Brontel Z9300"
if [ -x "$app" ]; then
    exec "$app"
fi
