#!/usr/bin/env bash
# kemro's cost per tick beside xzoom and bare Qt probes, on an Xvfb of its own; the
# options and the table are described in peers.py beside this script.
#   bench/peers.sh [--short] [--rounds N] [--seconds T] [--build DIR] [--kemro PATH]
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/peers.py" "$@"
