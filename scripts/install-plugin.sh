#!/usr/bin/env bash
# Builds what is missing and installs Vantor for the current user: the VST3 into
# ~/.vst3, the LV2 into ~/.lv2, the standalone app and vantor-render into
# ~/.local/bin. Then renders the demo so there is something to listen to.
# A second run rebuilds nothing and only copies the files again.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/build.sh" --target Vantor_VST3 Vantor_LV2 Vantor_Standalone vantor-render

ARTEFACTS="$BUILD/processor/Vantor_artefacts/Release"
BIN="$HOME/.local/bin"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$BIN"
rm -rf "$HOME/.vst3/Vantor.vst3" "$HOME/.lv2/Vantor.lv2"
cp -r "$ARTEFACTS/VST3/Vantor.vst3" "$HOME/.vst3/"
cp -r "$ARTEFACTS/LV2/Vantor.lv2" "$HOME/.lv2/"
install -m 755 "$ARTEFACTS/Standalone/Vantor" "$BIN/Vantor"
install -m 755 "$BUILD/tools/render/vantor-render" "$BIN/vantor-render"

echo "Installed:"
echo "  VST3        $HOME/.vst3/Vantor.vst3"
echo "  LV2         $HOME/.lv2/Vantor.lv2"
echo "  standalone  $BIN/Vantor"
echo "  renderer    $BIN/vantor-render"
case ":$PATH:" in
    *":$BIN:"*) ;;
    *) echo "Note: $BIN is not on your PATH; add it with: export PATH=\"\$HOME/.local/bin:\$PATH\"" ;;
esac
echo "To remove them again: bash scripts/uninstall-plugin.sh"
echo

"$BIN/vantor-render"
