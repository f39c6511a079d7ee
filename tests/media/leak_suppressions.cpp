// LeakSanitizer's built-in suppressions for the media tests (read only in
// sanitizer builds): Qt PDF 6.4 leaks a page's text object when the page has
// no text, and its loader when a document fails to load. Both are inside the
// library and small; nothing of ours is hidden by this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Pdf.so\n";
}
