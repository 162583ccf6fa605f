# Sourced (". scripts/sanitizer-options.sh") by scripts/test --sanitize, and by
# hand before running one binary of build-asan/. A report ends the process
# with exit code 23, which fails the test: an AddressSanitizer error at once,
# undefined behaviour at its first sight, a leak at the exit. Leaks are let
# through only as scripts/lsan-suppressions.txt says.
_quorvel_supp=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan-suppressions.txt
# intercept_tls_get_addr=0: a module that Qt loads for a while with dynamic
# thread-local storage (with TZ=UTC, which the tests set, the PDF dialog's
# test meets one) leaves a stale block that the leak scan at the exit then
# reads and crashes on ("Tracer caught signal 11"), failing the run with no
# leak found. Not tracking such blocks can only name a leak too many, never
# hide one.
export ASAN_OPTIONS="exitcode=23:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="exitcode=23:suppressions=$_quorvel_supp:print_suppressions=0"
export UBSAN_OPTIONS="exitcode=23:halt_on_error=1:print_stacktrace=1"
unset _quorvel_supp
