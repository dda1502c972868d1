// Built into the test programs of the ThreadSanitizer build only: the tool reads these at start-up.
extern "C" {

// A race ends the program at its first report, so the test that met it fails there.
const char* __tsan_default_options() {
    return "halt_on_error=1 second_deadlock_stack=1";
}

// Debian's cpp-httplib is a shared library built without ThreadSanitizer, so the tool cannot see
// its own locking: with clients on several test threads at once it reports a race inside the
// library (a regular-expression matcher read on one client thread, set up on another). A report
// with a frame of that library in either stack is dropped; a race wholly in our code still fails.
const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}
}
