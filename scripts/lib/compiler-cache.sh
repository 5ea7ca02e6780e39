# Sourced by the build scripts: when ccache is installed, compile through it, so several
# checkouts of the same sources (git worktrees, a second build folder, a CI rerun on a warm
# machine) share their object files. Paths are taken relative to the checkout, so the cache
# does not depend on where the checkout lives.
compiler_cache_args() { # prints CMake arguments, one per line
    command -v ccache >/dev/null || return 0
    printf '%s\n' -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
