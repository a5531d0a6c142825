#!/usr/bin/python3
"""Extract the fixed product copy from the product's written copy documents.

Usage: extract_copy.py COPY_DOC [INTERFACE_DOC] > core/copy/tests/data/english_copy.txt

COPY_DOC holds the copy sections (locales and tables, error catalogue, step copy, live status,
menu and notices, recording copy, settings-screen copy) as markdown tables; INTERFACE_DOC the
interface's English fallbacks of the settings copy. The output is the test data the copy tests
compare the tables with, byte for byte, one line per text:

    family <TAB> key <TAB> locale <TAB> text

Texts never hold a tab or a line break. Rows of the error catalogue that are not texts (severity,
recovery, settings target, whether the result is kept) come out under the family "error_meta"
with the locale "-". Run it again and commit the output whenever the documents change.
"""
import re
import sys

LOCALES = ["en", "ko", "es", "ja", "zh"]


def sections(path):
    """Maps each top-level section title to its lines."""
    result, title, body = {}, None, []
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            m = re.match(r"^# (?:[^:]*: )?(.+)$", line)
            if m:
                if title is not None:
                    result[title] = body
                title, body = m.group(1).strip(), []
            else:
                body.append(line)
    if title is not None:
        result[title] = body
    return result


def tables(lines):
    """Yields (caption, rows): caption is the last paragraph line before the table."""
    caption, rows = "", None
    for line in lines + [""]:
        if line.startswith("|"):
            if rows is None:
                rows = []
            cells = [c.strip() for c in split_row(line)]
            if all(re.fullmatch(r"-*", c) for c in cells):
                continue
            rows.append(cells)
        else:
            if rows is not None:
                yield caption, rows[1:]  # drop the header row
                rows = None
            if line.strip():
                caption = line.strip()


def split_row(line):
    """Splits a markdown row on | outside double quotes."""
    cells, cur, quoted = [], "", False
    for ch in line.strip()[1:-1]:
        if ch == '"':
            quoted = not quoted
        if ch == "|" and not quoted:
            cells.append(cur)
            cur = ""
        else:
            cur += ch
    cells.append(cur)
    return cells


def quoted(cell):
    m = re.fullmatch(r'"(.*)"', cell)
    return m.group(1) if m else None


def key(cell):
    m = re.fullmatch(r"`([^`]+)`", cell)
    return m.group(1) if m else None


def table_after(lines, caption_part):
    for caption, rows in tables(lines):
        if caption_part in caption:
            return rows
    raise SystemExit(f"no table after a line holding {caption_part!r}")


def emit(out, family, k, locale, text):
    assert "\t" not in text and "\n" not in text, (family, k)
    out.append(f"{family}\t{k}\t{locale}\t{text}")


def keyed_table(out, family, rows):
    """Rows of `key` | "text" pairs (several pairs per row run column by column)."""
    columns = max(len(r) for r in rows) // 2
    for c in range(columns):
        for r in rows:
            if len(r) >= 2 * c + 2 and key(r[2 * c]):
                emit(out, family, key(r[2 * c]), "en", quoted(r[2 * c + 1]))


def locales_and_tables(out, lines):
    text = "\n".join(lines)
    for target, platform, locale, t in (r for r in table_after(lines, "gives these texts")):
        emit(out, "settings_path", f"{target}/{platform}", locale, quoted(t))
    m = re.search(r"The automatic-detection labels are: (.*)\. The codes", text)
    for locale, t in re.findall(r'(en|ko|es|ja|zh) "([^"]*)"', m.group(1)):
        emit(out, "language_auto", "auto", locale, t)
    keyed_table(out, "shell", table_after(lines, "The app shell copy"))
    m = re.search(r"Korean (\"[^\"]*\"), Spanish (\"[^\"]*\"), Japanese (\"[^\"]*\"), "
                  r"Chinese (\"[^\"]*\")", text)
    for locale, t in zip(LOCALES[1:], m.groups()):
        emit(out, "shell", "followup_greeting", locale, quoted(t))
    keyed_table(out, "keyboard", table_after(lines, "The dictation-keyboard copy"))
    m = re.search(r"its other languages are ko (\"[^\"]*\"), es (\"[^\"]*\"), ja (\"[^\"]*\"), "
                  r"zh (\"[^\"]*\")", text)
    for locale, t in zip(LOCALES[1:], m.groups()):
        emit(out, "keyboard", "qd.needsFullAccessHint", locale, quoted(t))
    keyed_table(out, "keyboard_keys", table_after(lines, "The keyboard key labels"))


def error_catalogue(out, lines):
    for row in table_after(lines, "The catalogue (English texts)"):
        code, severity, recovery, target, kept, title, body, action = row
        code = key(code)
        emit(out, "error_meta", code, "-", "|".join([severity, recovery, target, kept]))
        emit(out, "error_title", code, "en", quoted(title))
        m = re.fullmatch(r'macos: "(.*)"; other platforms: "(.*)"', body)
        if m:
            emit(out, "error_body", f"{code}/macos", "en", m.group(1))
            emit(out, "error_body", f"{code}/other", "en", m.group(2))
        else:
            emit(out, "error_body", code, "en", quoted(body))
        emit(out, "error_action", code, "en", quoted(action) if action != "none" else "")
    text = "\n".join(lines)
    m = re.search(r'The Korean body of `AUD-001` is "([^"]*)" for macos and "([^"]*)" for the '
                  r"other platforms", text)
    emit(out, "error_body", "AUD-001/macos", "ko", m.group(1))
    emit(out, "error_body", "AUD-001/other", "ko", m.group(2))


def step_copy(out, lines):
    for step, title, why in table_after(lines, "Titles and explanations"):
        emit(out, "step_title", quoted(step), "en", quoted(title))
        if quoted(why) is not None:
            emit(out, "step_why", quoted(step), "en", quoted(why))
    for row in table_after(lines, "Action labels, all five locales"):
        action = row[0]
        if quoted(action) is None:
            m = re.fullmatch(r'"(\w+)" with the target (\w+)', action)
            action = f"{m.group(1)}/{m.group(2)}"
        else:
            action = quoted(action)
        labels = [quoted(c) for c in row[1:]]
        if labels[0] is None:  # "the empty text in every locale"
            labels = [""] * 5
        for locale, t in zip(LOCALES, labels):
            emit(out, "step_action", action, locale, t)
    for target, locale, t in table_after(lines, "Re-add instructions"):
        emit(out, "re_add", target, locale, quoted(t))


def live_menu_notices(out, lines):
    keyed_table(out, "live", table_after(lines, "`LiveStatusOut` (41 keys)"))
    keyed_table(out, "menu", table_after(lines, "`MenuOut` (26 keys)"))
    keyed_table(out, "notices", table_after(lines, "`NoticeOut` (19 keys)"))


def recording(out, lines):
    for caption, rows in tables(lines):
        if rows and key(rows[0][0]):
            keyed_table(out, "recording", rows)


def settings_screen(out, lines, seen):
    for k, t in table_after(lines, "English texts of the telling rows"):
        emit(out, "settings", key(k), "en", quoted(t))
        seen.add(key(k))
    for value, label in table_after(lines, "English labels of the category and tone options"):
        emit(out, "option", quoted(value), "en", quoted(label))


def interface_fallbacks(out, lines, seen):
    """English settings texts that only the interface's fallback table spells out."""
    for k, t in table_after(lines, "The fallbacks that carry placeholders"):
        k = k.strip("`")
        if k in seen:
            continue
        m = re.match(r'"(.*?)"( \(|$)', t)
        emit(out, "settings", k, "en", m.group(1))


def main():
    doc = sections(sys.argv[1])
    out = []
    locales_and_tables(out, doc["Locales and copy tables"])
    error_catalogue(out, doc["Error catalogue"])
    step_copy(out, doc["Step copy"])
    live_menu_notices(out, doc["Live status, menu and notice copy"])
    recording(out, doc["Recording copy"])
    seen = set()
    settings_screen(out, doc["Settings-screen copy"], seen)
    if len(sys.argv) > 2:
        interface_fallbacks(out, sections(sys.argv[2])["Readiness plan and copy records"], seen)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
