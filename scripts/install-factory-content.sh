#!/usr/bin/env bash
# Copies the built factory content (build/factory: Presets/<Product>/...,
# IRs/<Product>/...) into the maker's folder in the user's documents folder.
# A file that is already there is never replaced, so a second run changes
# nothing and a user's own or edited file is kept.
#
#   scripts/install-factory-content.sh [<factory folder>]   (default: build/factory)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
factory="${1:-$root/build/factory}"
factory="${factory%/}"

if [ ! -d "$factory" ]; then
    echo "no factory content in $factory (build first)" >&2
    exit 1
fi

# The documents folder as the plug-ins find it: XDG_DOCUMENTS_DIR from
# ~/.config/user-dirs.dirs when that names a folder, else ~/Documents.
documents="$HOME/Documents"
if [ -f "$HOME/.config/user-dirs.dirs" ]; then
    line=$(grep -E '^[[:space:]]*XDG_DOCUMENTS_DIR=' "$HOME/.config/user-dirs.dirs" | head -n 1 || true)
    if [ -n "$line" ]; then
        value=${line#*=}
        value=${value#\"}
        value=${value%\"}
        value=${value//\$HOME/$HOME}
        [ -d "$value" ] && documents="$value"
    fi
fi
target="$documents/Sonderik"

installed=0
kept=0
while IFS= read -r -d '' file; do
    relative=${file#"$factory"/}
    destination="$target/$relative"
    if [ -e "$destination" ] || [ -L "$destination" ]; then
        kept=$((kept + 1))
        continue
    fi
    mkdir -p "$(dirname "$destination")"
    cp --no-clobber "$file" "$destination"
    installed=$((installed + 1))
done < <(find "$factory" -type f -print0 | sort -z)

echo "factory content in $target: $installed installed, $kept already present (kept)"
