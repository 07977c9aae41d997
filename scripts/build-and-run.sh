#!/usr/bin/env bash
# Fresh machine to running app: installs dependencies, builds in Release, installs the VST3 into
# ~/.vst3 and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARN_BUILD_TESTS=OFF -DVARN_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target VarnAmp_VST3 VarnAmp_Standalone

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Varn Amp.vst3"
cp -R "build/VarnAmp_artefacts/Release/VST3/Varn Amp.vst3" "$HOME/.vst3/"
exec "build/VarnAmp_artefacts/Release/Standalone/Varn Amp"
