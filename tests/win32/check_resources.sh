#!/usr/bin/env bash
# Checks kemro.exe's resources, as windres reads them back from the program: the icon with
# its two drawn sizes in 16 colours, the version resource at the project's version, and the
# manifest with common controls 6 and per-monitor DPI awareness v2, relying on no code page.
#   check_resources.sh WINDRES kemro.exe VERSION
set -uo pipefail
windres=$1 exe=$2 version=$3
rc=$("$windres" -i "$exe" -O rc 2>&1) || {
  echo "check_resources: $windres cannot read the resources of $exe: $rc" >&2
  exit 1
}
status=0
need() {  # need WHAT EXTENDED-REGEX
  if grep -qE "$2" <<<"$rc"; then
    echo "ok: $1"
  else
    echo "check_resources: $exe has no $1" >&2
    status=1
  fi
}
refuse() {  # refuse WHAT EXTENDED-REGEX
  if grep -qE "$2" <<<"$rc"; then
    echo "check_resources: $exe has $1" >&2
    status=1
  else
    echo "ok: no $1"
  fi
}
IFS=. read -r major minor patch tweak <<<"$version"
quad="${major:-0}, ${minor:-0}, ${patch:-0}, ${tweak:-0}"
need "icon group 1" '^1 14 /\* RT_GROUP_ICON \*/'
need "32x32 16-colour icon" '"\\040\\040\\020\\000", 1, 4,'
need "16x16 16-colour icon" '"\\020\\020\\020\\000", 1, 4,'
need "file version $quad" "^ FILEVERSION $quad\$"
need "version string $version" "VALUE \"FileVersion\", \"$version\""
need "product version string $version" "VALUE \"ProductVersion\", \"$version\""
need "manifest" '^1 24 /\* RT_MANIFEST \*/'
need "common controls 6 in the manifest" 'name=""Microsoft.Windows.Common-Controls"" version=""6\.0\.0\.0""'
need "per-monitor DPI awareness v2" '>PerMonitorV2, PerMonitor</dpiAwareness>'
need "per-monitor DPI awareness for older Windows" '>true/pm</dpiAware>'
need "the version in the manifest" "name=\"\"io\\.github\\.kemro\\.Kemro\"\" version=\"\"${major:-0}\\.${minor:-0}\\.${patch:-0}\\.${tweak:-0}\"\""
refuse "code page in the manifest" '<activeCodePage'
exit $status
