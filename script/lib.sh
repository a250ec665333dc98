# Shared helpers for the scripts in this folder. Source, do not run.

# The project's root, whatever the caller's working directory.
TAVORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

log() { printf '\n== %s\n' "$*"; }

# Installs the Debian packages given whose status is not "installed".
need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# What every build needs.
need_build_tools() {
  need_packages cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev pkg-config
}

# What the command-line tool builds with (argument parsing, glTF, JSON,
# PNG, speech synthesis and recognition, audio files, mesh import, mesh
# compression, SHA-256 for the batch's stamps, the live server's HTTP and
# WebSocket), ffmpeg, which it runs to encode videos, and the voices and
# acoustic model it speaks and listens with; pybind11 and Python's headers,
# numpy and setuptools for the Python package.
need_tool_packages() {
  need_packages libcli11-dev libtinygltf-dev nlohmann-json3-dev libpng-dev ffmpeg \
    libespeak-ng-dev espeak-ng-data libsndfile1-dev libsamplerate0-dev \
    libpocketsphinx-dev pocketsphinx-en-us libassimp-dev libmeshoptimizer-dev libssl-dev libboost-dev \
    pybind11-dev python3-pybind11 python3-dev python3-numpy python3-setuptools
}

# What the tests need beyond the build: a second synthesizer with phone
# timings for the lip-sync evaluation, meshes drawn elsewhere for import, a
# browser for the web player, real speech with its transcripts, and Blender
# (with numpy, which its glTF add-on needs) to play the rig, and Dask's
# distributed scheduler and workers for tavora batch --scheduler.
need_test_packages() {
  need_packages festival festvox-us-slt-hts festvox-kallpc16k assimp-testmodels chromium nodejs \
    asterisk-core-sounds-en-wav blender python3-numpy python3-distributed python3-pytest
}

# The web player's npm packages, as its lockfile pins them: three.js, which
# the tool builds in and writes beside the page, and the glTF validator the
# tests run. Node and npm come from Debian when they are missing.
need_player_modules() {
  command -v node >/dev/null || need_packages nodejs
  command -v npm >/dev/null || need_packages npm
  local dir=$TAVORA_ROOT/tools/gltf/player
  if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
    [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    log "installing the web player's npm packages"
    npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
  fi
}

# What the libFuzzer builds need: clang and its sanitizer and fuzzer runtimes.
need_fuzz_tools() {
  need_packages clang libclang-rt-14-dev
}

# build_fuzzers DIR: the clang build of every fuzz target, with the address
# and undefined-behaviour sanitizers.
build_fuzzers() {
  configure_build "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTAVORA_BUILD_FUZZ=ON -DTAVORA_BUILD_TESTS=OFF -DTAVORA_BUILD_TOOLS=OFF \
    -DTAVORA_SANITIZE=address,undefined
}

# run_fuzzers DIR SECONDS: runs every fuzz target built in DIR for SECONDS
# each, over a corpus kept in DIR/corpus/<target>, seeded by the target's
# <target>_seeds program when there is one and reading the corpora of all
# the targets. Each run has an allocation limit (FUZZ_MEMORY_MB, default
# 256) for any one allocation and for the whole process, so that a reader
# that sizes memory by a length in its input instead of by the input is a
# finding. Findings go to DIR/findings and fail the run; otherwise prints
# how many inputs each target ran.
run_fuzzers() {
  local dir=$1 seconds=$2 memory=${FUZZ_MEMORY_MB:-256} target name corpus runs
  local corpora=()
  mkdir -p "$dir/findings"
  for target in "$dir"/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    corpus="$dir/corpus/$(basename "$target")"
    mkdir -p "$corpus"
    [ -x "${target}_seeds" ] && "${target}_seeds" "$corpus"
    corpora+=("$corpus")
  done
  local others=() other
  for target in "$dir"/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$dir/corpus/$name"
    others=()
    for other in "${corpora[@]}"; do [ "$other" = "$corpus" ] || others+=("$other"); done
    # A small quarantine keeps the sanitizer's own memory well under the
    # process limit.
    if ! ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:malloc_context_size=10 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$target" -max_total_time="$seconds" -print_final_stats=1 \
      -malloc_limit_mb="$memory" -rss_limit_mb="$memory" \
      -artifact_prefix="$dir/findings/$name-" "$corpus" "${others[@]}" >"$dir/$name.log" 2>&1; then
      tail -n 40 "$dir/$name.log"
      log "$name: finding written to $dir/findings"
      return 1
    fi
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$dir/$name.log" | tail -n 1)
    printf '== %s: %s executions in %ss without a finding (limit %s MB)\n' "$name" "${runs:-?}" "$seconds" "$memory"
  done
}

# What the Windows build and its runs under Wine need: the 32-bit MinGW-w64
# compiler, GoogleTest's sources (built for the target) and a 32-bit Wine,
# which comes from the i386 architecture.
need_wine_tools() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo dpkg --add-architecture i386
  fi
  need_packages g++-mingw-w64-i686 googletest wine wine32:i386
}

# Runs a command and prints how long it took, labelled.
timed() {
  local label=$1
  shift
  local start=$SECONDS
  "$@"
  local rc=$?
  printf '== %s: %ds\n' "$label" $((SECONDS - start))
  return $rc
}

# configure_build DIR [cmake options...]: configure and build into DIR.
configure_build() {
  local dir=$1
  shift
  cmake -S "$TAVORA_ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$JOBS"
}
