#!/usr/bin/env bash
# Checks that a Windows program imports only DLLs that every Windows has: one statically
# linked .exe, with no MinGW runtime (libstdc++, libgcc, winpthread) to ship beside it.
#   check_imports.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1 exe=$2
# Windows' own, and only those the program may reasonably need.
allowed=(kernel32 user32 gdi32 comctl32 msvcrt advapi32 shell32 winmm ole32 oleaut32 uxtheme
  imm32 shlwapi comdlg32 version)
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
if [ -z "$dlls" ]; then
  echo "check_imports: $objdump found no import table in $exe" >&2
  exit 1
fi
status=0
while read -r dll; do
  name=$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")
  ok=0
  for a in "${allowed[@]}"; do [ "$name" = "$a" ] && ok=1; done
  if [ $ok -eq 1 ]; then
    echo "  $dll"
  else
    echo "check_imports: $exe imports $dll, which is not one of Windows' own DLLs" >&2
    status=1
  fi
done <<<"$dlls"
exit $status
