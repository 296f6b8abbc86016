#!/bin/sh
# Builds the game code into content/dll (the package "dll", published with the rest of content/
# and signed by `hotboot publish --key`) and the application package into package/.
# CC and CXX pick the compilers, HOTBOOT the hotboot binary.
set -eu
cd "$(dirname "$0")"
HOTBOOT=${HOTBOOT:-@HOTBOOT@}
CC=${CC:-cc}
CXX=${CXX:-c++}
mkdir -p content/dll
"$CC" -std=c99 -O2 -fPIC -shared -Wall -Wextra -Icode -o content/dll/Assembly-Main.dll code/assembly_main.c
"$CXX" -std=c++17 -O2 -fPIC -shared -Wall -Wextra -Icode -o content/dll/PelcarRenderer.dll code/pelcar_renderer.cpp
"$HOTBOOT" package --build build.json --bundles bundles --out package
