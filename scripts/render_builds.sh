# Sourced by render-hashes.sh and render-difference.sh: builds bench/render_hashes.cpp (the working
# tree's copy) at a base revision and in the working tree. Expects root, base and a work folder name
# (velmorant-hashes or velmorant-difference); sets work, base_build and head_build.
# One work folder per checkout, so two trees checked at once never share a base build or its output.
tree=$(printf '%s' "$root" | md5sum | cut -c1-12)
work=${VELMORANT_HASH_WORK:-${TMPDIR:-/tmp}/$work_name-$(id -u)-$tree}
mkdir -p "$work"

configure() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_WERROR=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$2" -j "${VELMORANT_JOBS:-5}" --target velmorant_render_hashes >/dev/null
}

rm -rf "$work/base-src"
mkdir -p "$work/base-src"
# Files take the time of extraction, so a build folder kept from another base rebuilds what changed.
git -C "$root" archive "$base" | tar -x -m -C "$work/base-src"
# The base revision plays through the same program and scenes as the working tree.
cp "$root/bench/render_hashes.cpp" "$work/base-src/bench/"
# Revisions before the host table moved to model/ declare its identifiers in engine/.
[ -f "$work/base-src/model/host_parameters.h" ] ||
  sed -i 's|"model/host_parameters.h"|"engine/host_params.h"|' "$work/base-src/bench/render_hashes.cpp"
grep -q velmorant_render_hashes "$work/base-src/bench/CMakeLists.txt" ||
  sed -n '/^# Not a benchmark/,$p' "$root/bench/CMakeLists.txt" >>"$work/base-src/bench/CMakeLists.txt"

base_build=$work/base-build
head_build=${VELMORANT_HASH_BUILD:-$root/build/ci}
configure "$work/base-src" "$base_build"
configure "$root" "$head_build"
