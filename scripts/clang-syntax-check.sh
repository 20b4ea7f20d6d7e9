#!/usr/bin/env bash
# Runs clang's front end over every source of a configured clang tree whose
# object is not built yet, so that a source only GCC takes, or a warning only
# clang gives, fails CI without the cost of building the program and the tests
# a second time.
#
#   scripts/clang-syntax-check.sh <build-dir>
#
# The tree must be configured with clang, the tests and warnings as errors
# (-DSTATION_WERROR=ON, as the GCC test tree has them; tools/fuzz/run.sh does
# all three with FUZZ_WHOLE_TREE=1), and hold what was built already (the fuzz
# drivers and their libraries). First the generated sources are made: Qt's
# (moc, uic) for every target that lacks them, and every other source an
# object is compiled from that is not there yet (the rcc data), with what it is
# made from. Then each remaining object's own compile command runs with
# -fsyntax-only, JOBS at a time. Both run their commands as the tree's build
# would, but without the libraries that the build orders before them. Exits
# non-zero when any source does not compile, warns, or is neither there nor
# made by the build.
set -euo pipefail
BUILD=${1:?usage: $0 <build-dir>}
cd "$BUILD"

if ! grep -qx 'STATION_WERROR:BOOL=ON' CMakeCache.txt; then
  echo "clang syntax check: $BUILD is not configured with -DSTATION_WERROR=ON; a warning would pass" >&2
  exit 1
fi

targets=$(ninja -t targets all)

# Writes a ninja file of its own with one edge per output given (outputs) and
# its command (commands, the same order), the command with $3 appended, so
# that ninja runs them in parallel and names the first that fails. The output's
# folder is made first: a compile writes its dependency file there.
write_edges() {
  local file=$1 label=$2 suffix=$3 i
  {
    printf 'builddir = clang-syntax-check\n'
    printf 'rule run\n  command = mkdir -p $dir && $cmd%s\n  description = %s $out\n' "$suffix" "$label"
    for i in "${!outputs[@]}"; do
      printf 'build clang-syntax-check/%s: run\n  dir = %s\n  cmd = %s\n' "${outputs[$i]#/}" \
        "$(dirname "${outputs[$i]}")" "${commands[$i]//\$/\$\$}"
    done
  } >"$file"
}

missing() {
  local output
  for output in "$@"; do
    [ -e "$output" ] || echo "$output"
  done
}

# The rule of the build edge that makes a file; empty when no edge does.
maker() {
  ninja -t query "$1" 2>/dev/null | sed -n 's/^  input: //p'
}

# The files a file is made from: the edge's explicit and implicit inputs, not
# what the build only orders before it.
inputs() {
  ninja -t query "$1" | sed -n '/^  input: /,/^  outputs:/{s/^    \(| \)\{0,1\}\([^|].*\)$/\2/p}'
}

# Makes the missing files given by their own build commands, those they are
# made from first, round by round. Fails naming a file that nothing makes.
generate() {
  local -A wanted=() seen=()
  local -a ready next from outputs commands
  local file rule command
  for file in "$@"; do wanted[$file]=1; done
  while [ ${#wanted[@]} -gt 0 ]; do
    ready=() next=()
    for file in "${!wanted[@]}"; do
      [ -e "$file" ] && continue
      rule=$(maker "$file")
      if [ -z "$rule" ]; then
        echo "clang syntax check: $file is missing and nothing in the build makes it" >&2
        return 1
      fi
      mapfile -t from < <(inputs "$file")
      mapfile -t from < <(missing "${from[@]}")
      if [ "$rule" = phony ]; then
        next+=("${from[@]}")
      elif [ ${#from[@]} -gt 0 ]; then
        next+=("$file" "${from[@]}")
      else
        ready+=("$file")
      fi
    done
    if [ ${#ready[@]} -gt 0 ]; then
      outputs=() commands=()
      for file in "${ready[@]}"; do
        echo "clang syntax check: making $file"
        command=$(ninja -t commands -s "$file")
        # Outputs of one edge are made by one run of its command.
        [ -z "${seen[$command]:-}" ] || continue
        seen[$command]=1
        outputs+=("$file")
        commands+=("$command")
      done
      write_edges clang-generate.ninja GENERATE ""
      ninja -f clang-generate.ninja -j "${JOBS:-2}" >/dev/null
    fi
    wanted=()
    for file in "${next[@]}"; do wanted[$file]=1; done
  done
}

mapfile -t stamps < <(sed -n 's/^\([^/][^:]*_autogen\/timestamp\): CUSTOM_COMMAND$/\1/p' <<<"$targets")
generate "${stamps[@]}"

mapfile -t objects < <(sed -n 's/^\([^:]*\.o\): C\(XX\)\{0,1\}_COMPILER__.*/\1/p' <<<"$targets")
mapfile -t outputs < <(missing "${objects[@]}")
echo "clang syntax check: ${#outputs[@]} of ${#objects[@]} sources not built for the fuzz drivers"
[ ${#outputs[@]} -gt 0 ] || exit 0
mapfile -t commands < <(ninja -t commands -s "${outputs[@]}")
if [ ${#commands[@]} -ne ${#outputs[@]} ]; then
  echo "clang syntax check: ${#commands[@]} compile commands for ${#outputs[@]} objects" >&2
  exit 1
fi

# Each object's source is after -c in its command.
sources=()
for i in "${!commands[@]}"; do
  source=$(sed -n 's/.* -c \([^ ]*\).*/\1/p' <<<"${commands[$i]}")
  if [ -z "$source" ]; then
    echo "clang syntax check: no source in the command of ${outputs[$i]}" >&2
    exit 1
  fi
  sources+=("$source")
done
mapfile -t absent < <(missing "${sources[@]}")
if [ ${#absent[@]} -gt 0 ]; then
  generate "${absent[@]}"
  mapfile -t absent < <(missing "${sources[@]}")
  if [ ${#absent[@]} -gt 0 ]; then
    echo "clang syntax check: the build did not make ${absent[*]}" >&2
    exit 1
  fi
fi

write_edges clang-syntax-check.ninja CHECK " -fsyntax-only"
ninja -f clang-syntax-check.ninja -j "${JOBS:-2}" -k 0
