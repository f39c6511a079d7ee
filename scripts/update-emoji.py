#!/usr/bin/env python3
"""Writes resources/emoji/emoji.tsv, the launcher's emoji and symbol table.

Sources (Debian packages unicode-data and unicode-cldr-core):
  /usr/share/unicode/emoji/emoji-test.txt      emoji, their order, groups and names
  /usr/share/unicode/cldr/common/annotations*/en.xml   search keywords
  /usr/share/unicode/UnicodeData.txt           names of the text symbols
Lines: glyph, name, group, keywords (tab-separated). Emoji keep the
default skin tone; components are left out. An argument names another folder
laid out as /usr/share/unicode, such as the packages of a newer release
unpacked with dpkg-deb -x.
"""
import os
import sys
import xml.etree.ElementTree as ET

UNI = "/usr/share/unicode"
OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "emoji", "emoji.tsv")

SYMBOLS = "→ ← ↑ ↓ ↔ ↕ ⇒ ⇐ ⇔ ↗ ↘ ↖ ↙ ↩ ↪ ⟶ ⟵ ⌘ ⌥ ⌃ ⇧ ⇪ ⇥ ⇤ ⌫ ⌦ ⎋ ⏎ ⌤ ⏏ ± × ÷ ≈ ≠ ≤ ≥ ∞ √ ∑ ∏ π µ ° ‰ ∆ ∂ ∫ ≡ ∈ ∉ ∩ ∪ ⊂ ∀ ∃ ¬ ∧ ∨ ½ ¼ ¾ ² ³ — – … • · ¶ § † ‡ \u00a9 ® ™ « » “ ” ‘ ’ „ € £ ¥ ₹ ₩ ₽ ¢ ₿ ₺ ₴ ✓ ✔ ✗ ✘ ★ ☆ ♥ ♦ ♠ ♣ ☐ ☑ ☒ ● ○ ■ □ ▲ ▼ ▶ ◀ ◆ ◇ ※ ¿ ¡ ‽ № ℃ ℉ Ω α β γ λ σ θ φ ð þ æ ø å ß".split(" ")

# Words people type for the symbols, beyond their Unicode names.
SYMBOL_WORDS = {
    "→": "right arrow", "←": "left arrow", "↑": "up arrow", "↓": "down arrow", "↔": "left right arrow",
    "↕": "up down arrow", "⇒": "implies double arrow right", "⇐": "double arrow left", "⇔": "iff double arrow",
    "↗": "arrow up right", "↘": "arrow down right", "↖": "arrow up left", "↙": "arrow down left",
    "↩": "return arrow", "↪": "arrow", "⟶": "long right arrow", "⟵": "long left arrow",
    "⌘": "command key cmd", "⌥": "option key alt", "⌃": "control key ctrl", "⇧": "shift key",
    "⇪": "caps lock key", "⇥": "tab key", "⇤": "backtab key", "⌫": "delete backspace key",
    "⌦": "forward delete key", "⎋": "escape esc key", "⏎": "return enter key", "⌤": "enter key",
    "⏏": "eject key", "±": "plus minus", "×": "times multiply", "÷": "divide division", "≈": "approximately",
    "≠": "not equal", "≤": "less than or equal", "≥": "greater than or equal", "∞": "infinity",
    "√": "square root", "∑": "sum sigma", "∏": "product", "π": "pi", "µ": "micro mu", "°": "degree",
    "‰": "per mille", "∆": "delta increment", "∂": "partial derivative", "∫": "integral", "≡": "identical",
    "∈": "element of in", "∉": "not element", "∩": "intersection", "∪": "union", "⊂": "subset",
    "∀": "for all", "∃": "exists", "¬": "not", "∧": "and", "∨": "or", "½": "half", "¼": "quarter",
    "¾": "three quarters", "²": "squared", "³": "cubed", "—": "em dash", "–": "en dash", "…": "ellipsis dots",
    "•": "bullet", "·": "middle dot", "¶": "paragraph pilcrow", "§": "section", "†": "dagger",
    "‡": "double dagger", "\u00a9": "copyright", "®": "registered", "™": "trademark tm",
    "«": "guillemet quote", "»": "guillemet quote", "“": "quote", "”": "quote", "‘": "quote apostrophe",
    "’": "quote apostrophe", "„": "quote", "€": "euro currency", "£": "pound currency", "¥": "yen currency",
    "₹": "rupee currency", "₩": "won currency", "₽": "ruble currency", "¢": "cent currency",
    "₿": "bitcoin currency", "₺": "lira currency", "₴": "hryvnia currency", "✓": "check tick",
    "✔": "check tick", "✗": "cross x", "✘": "cross x", "★": "star", "☆": "star", "♥": "heart",
    "♦": "diamond", "♠": "spade", "♣": "club", "☐": "checkbox", "☑": "checkbox checked",
    "☒": "checkbox crossed", "●": "circle dot", "○": "circle", "■": "square", "□": "square",
    "▲": "triangle up", "▼": "triangle down", "▶": "triangle play", "◀": "triangle", "◆": "diamond",
    "◇": "diamond", "※": "reference mark", "¿": "question", "¡": "exclamation", "‽": "interrobang",
    "№": "number", "℃": "celsius", "℉": "fahrenheit", "Ω": "ohm omega", "α": "alpha", "β": "beta",
    "γ": "gamma", "λ": "lambda", "σ": "sigma", "θ": "theta", "φ": "phi", "ð": "eth", "þ": "thorn",
    "æ": "ae ash", "ø": "o slash", "å": "a ring", "ß": "sharp s eszett",
}


def annotations():
    words = {}
    for sub in ("annotations", "annotationsDerived"):
        path = os.path.join(UNI, "cldr", "common", sub, "en.xml")
        for a in ET.parse(path).getroot().iter("annotation"):
            if a.get("type") == "tts" or not a.text:
                continue
            words.setdefault(a.get("cp"), a.text.strip())
    return words


def unicode_names():
    names = {}
    with open(os.path.join(UNI, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            names[int(fields[0], 16)] = fields[1]
    return names


def main():
    global UNI
    if len(sys.argv) > 1:
        UNI = sys.argv[1]
    words = annotations()
    rows = []
    group = None
    with open(os.path.join(UNI, "emoji", "emoji-test.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("# group:"):
                group = line.split(":", 1)[1].strip()
                continue
            if line.startswith("#") or ";" not in line or group == "Component":
                continue
            codes, rest = line.split(";", 1)
            if not rest.strip().startswith("fully-qualified"):
                continue
            points = [int(c, 16) for c in codes.split()]
            if any(0x1F3FB <= p <= 0x1F3FF for p in points):
                continue  # skin tones: the default one only
            glyph = "".join(chr(p) for p in points)
            name = rest.split("#", 1)[1].strip().split(" ", 2)[2]
            keys = words.get(glyph) or words.get(glyph.replace("\ufe0f", "")) or name
            rows.append((glyph, name, group, keys))
    names = unicode_names()
    for s in SYMBOLS:
        name = names[ord(s)].lower()
        rows.append((s, name, "Text Symbols", SYMBOL_WORDS.get(s, "")))
    with open(OUT, "w", encoding="utf-8") as out:
        out.write("# Emoji from Unicode's emoji-test.txt with the keywords of the CLDR annotations (en).\n")
        out.write("# Text symbols with their Unicode names in lower case and their common words.\n")
        for r in rows:
            out.write("\t".join(r) + "\n")
    print(f"{len(rows)} entries, {os.path.getsize(OUT)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
