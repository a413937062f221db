#!/usr/bin/env bash
# Removes what scripts/install-plugin.sh installed for the current user. Presets,
# settings and the demo folder are yours and stay; the script says where they are.
set -euo pipefail

for item in "$HOME/.vst3/Vantor.vst3" "$HOME/.lv2/Vantor.lv2" "$HOME/.local/bin/Vantor" \
            "$HOME/.local/bin/vantor-render"; do
    if [ -e "$item" ]; then
        rm -rf "$item"
        echo "removed $item"
    fi
done

# The documents and music folders as Vantor finds them: user-dirs.dirs, else the usual names.
documents="$HOME/Documents"
music="$HOME/Music"
if [ -f "$HOME/.config/user-dirs.dirs" ]; then
    # shellcheck disable=SC1091
    . "$HOME/.config/user-dirs.dirs"
    documents="${XDG_DOCUMENTS_DIR:-$documents}"
    music="${XDG_MUSIC_DIR:-$music}"
fi
echo "Kept (delete them yourself if you want them gone):"
echo "  presets   $documents/Brenlow/Presets/Vantor"
echo "  settings  ${XDG_CONFIG_HOME:-$HOME/.config}/Brenlow/Vantor"
echo "  demo      $music/Vantor Demo"
