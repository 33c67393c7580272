#!/bin/sh
# The Brotli decoder module refuses a source tarball that is missing or is
# not the pinned one, and takes the pinned one.
#   brotli_pin_test.sh cmake brotli_pin_dir pinned_source_dir
set -eu
cmake=$1 project=$2 pinned=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

configure() {
  "$cmake" -S "$project" -B "$work/build-$1" -DBRAMIL_BROTLI_SOURCE_DIR="$2" >"$work/$1.log" 2>&1
}
fail() {
  echo "FAIL: $1" >&2
  cat "$work/$2.log" >&2
  exit 1
}

mkdir "$work/empty" "$work/tampered"
if configure missing "$work/empty"; then fail "a missing tarball was accepted" missing; fi
grep -q "is missing" "$work/missing.log" || fail "no word of the missing tarball" missing

cp "$pinned/brotli_1.0.9.orig.tar.gz" "$work/tampered/"
printf 'x' >>"$work/tampered/brotli_1.0.9.orig.tar.gz"
if configure tampered "$work/tampered"; then fail "a tampered tarball was accepted" tampered; fi
grep -q "has SHA-256" "$work/tampered.log" || fail "no word of the hash" tampered

configure pinned "$pinned" || fail "the pinned tarball was refused" pinned
[ -f "$work/build-pinned/brotli-1.0.9/brotli-1.0.9/c/dec/decode.c" ] ||
  fail "the decoder sources were not extracted" pinned
[ ! -e "$work/build-pinned/brotli-1.0.9/brotli-1.0.9/c/enc" ] ||
  fail "more than the decoder was extracted" pinned
echo PASS
