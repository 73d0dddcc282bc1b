#!/usr/bin/env bash
# Checks that every C++ source and header in the repository is laid out as the committed
# .clang-format says, with Debian's clang-format. With --fix it rewrites the files instead.
# The files are those git tracks (build trees and untracked files are never touched).
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-format: no C++ files found" >&2
  exit 2
fi

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" -i --style=file
  echo "check-format: formatted ${#files[@]} files"
  exit 0
fi

status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" --dry-run --Werror --style=file || status=1
if [ $status -ne 0 ]; then
  echo "check-format: files above differ from .clang-format; run scripts/check-format.sh --fix" >&2
else
  echo "check-format: ${#files[@]} files match .clang-format"
fi
exit $status
