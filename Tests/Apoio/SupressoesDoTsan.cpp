// Read by ThreadSanitizer at start-up; unused in other builds.
//
// The image and video libraries are not built for the sanitizer and hand work between their own
// threads through locks it cannot see (glib's futex-based mutexes), so every buffer they pass
// along looks like a race. Memory operations called from inside them are ignored; our own code
// stays fully checked. The tests' local server library is in the same case, and so are Qt and the
// D-Bus library: Qt posts events and hands D-Bus connections between its threads through its own
// futex-based locks. What our code passes through Qt stays checked: it is our code that reads it.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libvips.so.42\n"
           "called_from_lib:libpng16.so.16\n"
           "called_from_lib:libz.so.1\n"
           "called_from_lib:libjpeg.so.62\n"
           "called_from_lib:libwebp.so.7\n"
           "called_from_lib:libwebpmux.so.3\n"
           "called_from_lib:libwebpdemux.so.2\n"
           "called_from_lib:libtiff.so.6\n"
           "called_from_lib:libcgif.so.0\n"
           "called_from_lib:libimagequant.so.0\n"
           "called_from_lib:liborc-0.4.so.0\n"
           "called_from_lib:libcpp-httplib.so.0.11\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6DBus.so.6\n"
           "called_from_lib:libdbus-1.so.3\n";
}
