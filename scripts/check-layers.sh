#!/usr/bin/env bash
# The core stays free of Qt, and only the platform layer opens prompts.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
core_dirs=()
for dir in track pod render art roads water atmosphere vegetation platform; do
  [ -d "src/$dir" ] && core_dirs+=("src/$dir")
done

if qt=$(grep -rlE '#include[[:space:]]*<Q' "${core_dirs[@]}" --include='*.h' --include='*.cpp' | grep -v '/ui/'); then
  echo "Qt headers in core code:" >&2
  echo "$qt" >&2
  status=1
fi

if prompts=$(grep -rlE 'QMessageBox|QFileDialog|QColorDialog|QInputDialog' src tests | grep -v '^src/platform/ui/'); then
  echo "Prompts opened outside the platform layer:" >&2
  echo "$prompts" >&2
  status=1
fi

exit $status
