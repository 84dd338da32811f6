#!/bin/bash
# The manual page as built formats without a warning: groff with every warning on (and
# mandoc's lint, where mandoc is installed). First the check itself is shown to bite, on a
# page with a misspelt macro and an unknown escape.
# man_page_test.sh KEMRO_1
set -u
page=$1
status=0

warnings() {  # warnings FILE: what the formatters say about it, nothing when all is well
  LC_ALL=C.UTF-8 groff -k -ww -man -Tutf8 -z "$1" 2>&1
  if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning "$1" 2>&1
  fi
}

bad=$(mktemp)
trap 'rm -f "$bad"' EXIT
printf '.TH BAD 1\n.SH NAME\nbad \\- a page\n.SX DESCRIPTION\nwith an unknown escape \\[nosuchglyph]\n' >"$bad"
if [ -z "$(warnings "$bad")" ]; then
  echo "man_page_test: the formatters found nothing wrong with a broken page"
  status=1
fi

if [ ! -s "$page" ]; then
  echo "man_page_test: no manual page at $page"
  exit 1
fi
said=$(warnings "$page")
if [ -n "$said" ]; then
  echo "man_page_test: $page:"
  echo "$said"
  status=1
fi
exit $status
