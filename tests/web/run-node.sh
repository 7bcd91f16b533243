#!/bin/sh
# Runs one of the page's tests under Node, or says that it is skipped where
# there is no Node (CTest counts exit status 77 as skipped).
command -v node >/dev/null 2>&1 || { echo "SKIP: Node is missing"; exit 77; }
exec node --test-reporter=tap "$@"
