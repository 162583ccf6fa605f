# Sourced (". scripts/sanitizer-options.sh") by scripts/test --sanitize, and by
# hand before running one binary of build-asan/. A report ends the process
# with exit code 23, which fails the test: an AddressSanitizer error at once,
# undefined behaviour at its first sight, a leak at the exit. Leaks are let
# through only as scripts/lsan-suppressions.txt says.
_quorvel_supp=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan-suppressions.txt
export ASAN_OPTIONS="exitcode=23:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="exitcode=23:suppressions=$_quorvel_supp:print_suppressions=0"
export UBSAN_OPTIONS="exitcode=23:halt_on_error=1:print_stacktrace=1"
unset _quorvel_supp
