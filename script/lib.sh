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
