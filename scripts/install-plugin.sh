#!/usr/bin/env bash
# Builds the plug-in and installs it for the current user: VST3 into ~/.vst3,
# LV2 into ~/.lv2, the standalone app into ~/.local/bin.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/build.sh" --target Vantor_VST3 Vantor_LV2 Vantor_Standalone

ARTEFACTS="$BUILD/processor/Vantor_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/Vantor.vst3" "$HOME/.lv2/Vantor.lv2"
cp -r "$ARTEFACTS/VST3/Vantor.vst3" "$HOME/.vst3/"
cp -r "$ARTEFACTS/LV2/Vantor.lv2" "$HOME/.lv2/"
cp "$ARTEFACTS/Standalone/Vantor" "$HOME/.local/bin/Vantor"
echo "Installed: $HOME/.vst3/Vantor.vst3, $HOME/.lv2/Vantor.lv2, $HOME/.local/bin/Vantor"
