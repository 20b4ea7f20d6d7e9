#!/usr/bin/env bash
# Runs clang's front end over every source of a configured clang tree whose
# object is not built yet, so that a source only GCC takes fails CI without
# the cost of building the program and the tests a second time.
#
#   scripts/clang-syntax-check.sh <build-dir>
#
# The tree must be configured with clang and the tests (tools/fuzz/run.sh does,
# with FUZZ_WHOLE_TREE=1), and hold what was built already (the fuzz drivers
# and their libraries). First Qt's generated sources (moc, uic) are made for
# every target that lacks them, then each remaining object's own compile
# command runs with -fsyntax-only, JOBS at a time. Both run their commands as
# the tree's build would, but without the libraries that the build orders
# before them. Exits non-zero when any source does not compile.
set -euo pipefail
BUILD=${1:?usage: $0 <build-dir>}
cd "$BUILD"

targets=$(ninja -t targets all)

# Writes a ninja file of its own with one edge per output given, running that
# output's own command with $2 appended, so that ninja runs them in parallel
# and names the first that fails. An edge whose source (after -c) does not
# exist is left out: the only such sources are data that rcc writes, which
# the build makes by a command of its own. The output's folder is made first:
# a compile writes its dependency file there.
write_edges() {
  local file=$1 label=$2 suffix=$3
  shift 3
  local outputs=("$@") i=0 command source
  {
    printf 'builddir = clang-syntax-check\n'
    printf 'rule run\n  command = mkdir -p $dir && $cmd%s\n  description = %s $out\n' "$suffix" "$label"
    while IFS= read -r command; do
      source=$(sed -n 's/.* -c \([^ ]*\).*/\1/p' <<<"$command")
      if [ -z "$source" ] || [ -e "$source" ]; then
        printf 'build clang-syntax-check/%s: run\n  dir = %s\n  cmd = %s\n' "${outputs[$i]}" \
          "$(dirname "${outputs[$i]}")" "${command//\$/\$\$}"
      fi
      i=$((i + 1))
    done < <(ninja -t commands -s "${outputs[@]}")
  } >"$file"
}

missing() {
  local output
  for output in "$@"; do
    [ -e "$output" ] || echo "$output"
  done
}

mapfile -t generated < <(missing $(sed -n 's/^\([^/][^:]*_autogen\/timestamp\): CUSTOM_COMMAND$/\1/p' <<<"$targets"))
if [ ${#generated[@]} -gt 0 ]; then
  write_edges clang-generate.ninja GENERATE "" "${generated[@]}"
  ninja -f clang-generate.ninja -j "${JOBS:-2}" >/dev/null
fi

mapfile -t objects < <(sed -n 's/^\([^:]*\.o\): C\(XX\)\{0,1\}_COMPILER__.*/\1/p' <<<"$targets")
mapfile -t unchecked < <(missing "${objects[@]}")
echo "clang syntax check: ${#unchecked[@]} of ${#objects[@]} sources not built for the fuzz drivers"
[ ${#unchecked[@]} -gt 0 ] || exit 0
write_edges clang-syntax-check.ninja CHECK " -fsyntax-only" "${unchecked[@]}"
ninja -f clang-syntax-check.ninja -j "${JOBS:-2}" -k 0
