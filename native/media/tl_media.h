#pragma once
// The platform layer's image and document functions: image sizes, text
// recognition (Tesseract), PDF text with a recognition fallback (Qt PDF),
// QR codes (libqrencode to write, zxing-cpp to read), images into one PDF
// (Qt's PDF writer, qpdf to merge), smaller PDFs (Ghostscript), screenshot
// rendering, language identification (CLD2) and translation (apertium).
//
// Calling rules as in native/tl_core.h: UTF-8 in, malloc'ed texts out (free
// them), null for none, and for actions null on success or one sentence
// saying what went wrong. Files from outside are size-capped before they are
// decoded; a damaged file is a failure, never a crash. Child processes get an
// argument list and a time limit, and work in a private 0700 folder that is
// removed afterwards. Any thread, each call on its own; these functions read
// and decode files, so call them off the main thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The pixel size of an image file and its scale (pixels per point: the
// stored resolution over 72 dpi, 1.0 when none is stored). True when the file
// is an image more than 0 pixels wide; the outputs are untouched otherwise.
int tl_image_info(const char* path, int32_t* width, int32_t* height, double* scale);

// The text lines recognised in an image, in reading order, joined with "\n";
// null when there are none or the image can't be read. Languages: the
// installed recognition data of the preferred languages, else English.
char* tl_recognize_text(const char* path);

// The text of a PDF: its text layer, or when that is empty the text
// recognised on its first 30 pages (pages joined with a blank line); null
// when it can't be read or holds no text.
char* tl_pdf_text(const char* path);

// Writes a QR code of the text (error correction M) as a grey PNG at most
// `side` pixels square (at least the code with its 4-module border, and at
// most 8192 pixels), written whole or not at all. True when written.
int tl_qr_png(const char* text, const char* path, int32_t side);

// The distinct payloads of every barcode found in an image, in order of first
// appearance, joined with "\n"; null when there are none.
char* tl_read_qr(const char* path);

// One PDF of the files in `paths` ('\n'-joined) in order: a ".pdf" brings all
// its pages unchanged, any other image one page; unreadable files are
// skipped. Null, or "None of these could be read.", "Combining PDFs needs
// qpdf." or "The PDF couldn't be saved.".
char* tl_images_to_pdf(const char* paths, const char* out);

// A smaller copy of a PDF (images resampled for the screen) through
// Ghostscript. Null, or "Compressing a PDF needs Ghostscript.", "That PDF
// couldn't be read." or "The smaller PDF couldn't be saved.".
char* tl_compress_pdf(const char* in, const char* out);

// Taking out a photo's background has no engine here: false, and the action
// answers "Taking out a background isn't available on Linux.".
int tl_can_remove_background(void);
char* tl_remove_background(const char* in, const char* out);

// Draws a screenshot's marks, crop and frame from a JSON render spec and
// writes the PNG it names. Null, or "bad spec", "couldn't read the
// screenshot" or "couldn't write the image". Text marks need the
// application's QGuiApplication; without one they draw nothing.
char* tl_render_shot(const char* spec);

// Writes a pixelated copy (blocks of max(2, block) pixels, each the average
// of the pixels it covers, grid from the top-left corner) of an image as PNG.
// True when written.
int tl_pixelate_file(const char* in, const char* out, double block);

// The language code of the text's dominant language ("en", "de", "zh-Hans",
// "zh-Hant"), or null when none can be told.
char* tl_language_of(const char* text);

// Translates text between two language codes through apertium, waiting at
// most `seconds`. Never null: "=" and the translation; "not-installed" when
// apertium is there but not the pair; "unsupported" without apertium or for
// unknown languages; "timed-out"; or the translator's own error text.
char* tl_translate(const char* text, const char* from, const char* to, double seconds);
// 1 when apertium and its pair for the two language codes are installed (a
// few file checks, no process), else 0.
int tl_translate_pair(const char* from, const char* to);

// Copies a PNG file to the clipboard (its bytes as image/png, and the image).
// True when the file decoded and the clipboard took it. Main thread work (it
// waits for the main thread when called elsewhere). Defined in
// tolvane_native_ui (tl_pickers_ui.cpp).
int tl_copy_image(const char* path);

#ifdef __cplusplus
}
#endif
