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

documents="$(xdg-user-dir DOCUMENTS 2>/dev/null || echo "$HOME/Documents")"
music="$(xdg-user-dir MUSIC 2>/dev/null || echo "$HOME/Music")"
echo "Kept (delete them yourself if you want them gone):"
echo "  presets   $documents/Brenlow/Presets/Vantor"
echo "  settings  ${XDG_CONFIG_HOME:-$HOME/.config}/Brenlow/Vantor"
echo "  demo      $music/Vantor Demo"
