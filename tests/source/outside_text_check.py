#!/usr/bin/env python3
"""Outside text reaches the screen only through the eliding controls.

A name, title or description that comes from the back end (a table field, a JSON answer, a row of a
memory table) can be of any length. A plain QLabel, QComboBox, QPushButton, QToolButton, QCheckBox or
QRadioButton cuts such a text off mid-letter and tells nothing under the pointer; TElidedLabel,
TElidedComboBox, TElidedTabBar, TElidedCheckBox, TElidedRadioButton and the program's keys (TTQButton)
end it in "…" and show it whole where the pointer rests. This check
reads the sources and names every place where a plain control of that kind is handed outside text:

  - a control's text set (setText, addItem, addItems, insertItem, setItemText, the constructor's text;
    for a check box or radio key also OutsideCaption::Set)
    from an expression that reads outside text: a string field of a row (AsString, FieldByName),
    a JSON member (toObject, toString of a member or of a value looked up), or a variable that holds
    one (assigned from such an expression in the same file), or one of the program's globals that
    hold outside text (the current show's title and hall, the current product's title);
  - the control is plain: declared or created as QLabel, QComboBox, QPushButton, QToolButton, QCheckBox
    or QRadioButton in
    the unit (the .h and .cpp of one name), not wrapping its lines.

Numbers, amounts and dates (QString::number, AsInteger, AsCurrency, AsDateTime, a formatted date) are
not outside text in this sense. A plain control that is handed outside text on purpose is named in
ALLOWED with the reason; keep that list short.

Usage: outside_text_check.py <source root>      (exit 1 and one line per place found)
       outside_text_check.py --self-test         (the check's own cases)
"""
import os
import re
import sys

PLAIN = {"QLabel", "QComboBox", "QPushButton", "QToolButton", "QCheckBox", "QRadioButton"}
ELIDING = {"TElidedLabel", "TElidedComboBox", "TElidedTabBar", "TTQButton", "TClickLabel", "TCellText",
           "TElidedCheckBox", "TElidedRadioButton", "TElidedLineEdit"}
FOLDERS = ["core", "ui", "shell", "programme", "orders", "visitors", "horeca"]

# (file, control): why a plain control may show this text.
ALLOWED = {
    ("orders/uFrameOrderItemTicketDetail.cpp", "lblScanned"):
        "the scan state: a count the scan service gives, laid out whole beside the ticket's name",
}

# Reads of outside text. A field read as a number, amount or date is not one.
OUTSIDE = re.compile(
    r"(?:\.|->)\s*(?:AsString|AsWideString)\s*\(|FieldByName\s*\([^)]*\)\s*\.\s*(?:AsString|Text)\b"
    r"|\.toObject\(\)|\]\s*\.\s*toString\(\)|\bvalue\s*\(\s*(?:QStringLiteral|QLatin1String|u)?\s*\(?\"[^\"]*\"\)?\s*\)\s*\.\s*toString\(\)"
    r"|\bMember\s*\([^)]*\)\s*\.\s*toString\(\)|uCommon::(?:CurrentShowTitle|CurrentShowLocation|CurrentProductTitle)\b"
)
NOT_TEXT = re.compile(r"QString::number\s*\(|MoneyText\s*\(|FormatDateTime\s*\(|DateText\s*\(|\.count\(\)|\.size\(\)")

DECL = re.compile(r"\b(Q\w+|T\w+)\s*\*\s*(\w+)\s*(?:[;=,)]|\{)")
NEW = re.compile(r"\b([\w>.\-]+?)\s*=\s*new\s+(\w+)\s*\(")
AUTO_NEW = re.compile(r"\bauto\s*\*\s*(\w+)\s*=\s*new\s+(\w+)\s*\(")
NEW_WITH_TEXT = re.compile(r"new\s+(QLabel|QPushButton|QToolButton|QCheckBox|QRadioButton)\s*\(")
# A caption set through OutsideCaption (which keeps an "&" as typed): OutsideCaption::Set(box, text).
CAPTION_SET = re.compile(r"\bOutsideCaption\s*::\s*Set\s*\(")
CAPTIONED = {"QCheckBox", "QRadioButton"}
SETS = re.compile(r"([\w\]\[.>\-]+?)\s*->\s*(setText|addItem|addItems|insertItem|setItemText)\s*\(")
TAINT = re.compile(r"\b(?:const\s+)?(?:QString|auto|QStringList)\s*&?\s+(\w+)\s*=\s*([^;]+);")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def call_args(text, start):
    """The text between the '(' at start-1 and its matching ')'."""
    depth, i = 1, start
    in_str = False
    while i < len(text) and depth:
        c = text[i]
        if in_str:
            if c == "\\":
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        i += 1
    return text[start:i - 1]


def split_top(args):
    out, depth, cur, in_str = [], 0, "", False
    i = 0
    while i < len(args):
        c = args[i]
        if in_str:
            cur += c
            if c == "\\" and i + 1 < len(args):
                cur += args[i + 1]
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
            cur += c
        elif c in "([{":
            depth += 1
            cur += c
        elif c in ")]}":
            depth -= 1
            cur += c
        elif c == "," and depth == 0:
            out.append(cur)
            cur = ""
        else:
            cur += c
        i += 1
    if cur.strip():
        out.append(cur)
    return [a.strip() for a in out]


def is_outside(expr, tainted):
    if NOT_TEXT.search(expr) and not re.search(r"\+", expr):
        return False
    if OUTSIDE.search(expr):
        return True
    return any(re.search(r"(?<![\w.>])" + re.escape(v) + r"\b(?!\s*\()", expr) for v in tainted)


def last_name(target):
    """The control's own name in "self->box", "block->lblName", "fRows[x]"."""
    m = re.search(r"(\w+)\s*$", target)
    return m.group(1) if m else target


# A helper that makes the control: a lambda ("auto label = [..](..) { .. new X(..) .. }") or a
# function returning a pointer ("QLabel* ValueLabel(..)\n{ .. new X(..) .. }").
FACTORY = re.compile(r"\bauto\s+(\w+)\s*=\s*\[[^\]]*\]\s*\([^)]*\)[^{;]*\{|^[\w:]+\s*\*\s*(\w+)\s*\([^;{]*\)\s*(?:const\s*)?\{", re.M)


def body_at(text, open_brace):
    depth, i = 0, open_brace
    while i < len(text):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[open_brace:i + 1]
        i += 1
    return text[open_brace:]


def factories(texts):
    out = {}
    for text in texts:
        for m in FACTORY.finditer(text):
            body = body_at(text, m.end() - 1)
            # What it returns: the variable it returns as made, else the first control it makes.
            returned = re.search(r"\breturn\s+(\w+)\s*;", body)
            made = returned and re.search(r"\b" + returned.group(1) + r"\s*=\s*new\s+(\w+)\s*\(", body)
            made = made or re.search(r"new\s+(\w+)\s*\(", body)
            if made:
                out[m.group(1) or m.group(2)] = made.group(1)
    return out


def unit_types(texts):
    types = {}
    made_by = factories(texts)
    for text in texts:
        for m in DECL.finditer(text):
            types.setdefault(m.group(2), m.group(1))
    # What a control is made as goes before what it is declared as (a TElidedLabel kept in a QLabel*).
    for text in texts:
        for m in NEW.finditer(text):
            types[last_name(m.group(1))] = m.group(2)
        for m in AUTO_NEW.finditer(text):
            types[m.group(1)] = m.group(2)
        for m in re.finditer(r"\b([\w>.\-]+?)\s*=\s*(\w+)\s*\(", text):
            if m.group(2) in made_by:
                types[last_name(m.group(1))] = made_by[m.group(2)]
    return types


def check_unit(name, texts, members=None):
    """texts: {path: source}. Returns the faults of one unit (a .h and its .cpp). members: what the
    controls other units declare are made as, by name ("block->lblTilloraName" set in another unit)."""
    texts = {p: strip_comments(t) for p, t in texts.items()}
    types = unit_types(texts.values())
    for control, kinds in (members or {}).items():
        if control not in types and len(kinds) == 1:
            types[control] = next(iter(kinds))
    wrapped = set()
    for t in texts.values():
        wrapped |= {last_name(m.group(1)) for m in re.finditer(r"([\w>.\-]+)\s*->\s*setWordWrap\s*\(\s*true", t)}
    faults = []
    for path, text in texts.items():
        tainted = set()
        for m in TAINT.finditer(text):
            if is_outside(m.group(2), tainted):
                tainted.add(m.group(1))
        for m in SETS.finditer(text):
            control = last_name(m.group(1))
            kind = types.get(control)
            if kind not in PLAIN or control in wrapped:
                continue
            args = split_top(call_args(text, m.end()))
            if not args:
                continue
            method = m.group(2)
            text_arg = args[1] if method in ("insertItem", "setItemText") and len(args) > 1 else args[0]
            if is_outside(text_arg, tainted):
                line = text.count("\n", 0, m.start()) + 1
                faults.append((path, line, control, kind, text_arg))
        for m in CAPTION_SET.finditer(text):
            args = split_top(call_args(text, m.end()))
            if len(args) < 2:
                continue
            control = last_name(args[0])
            kind = types.get(control)
            if kind not in CAPTIONED or control in wrapped:
                continue
            if is_outside(args[1], tainted):
                line = text.count("\n", 0, m.start()) + 1
                faults.append((path, line, control, kind, args[1]))
        for m in NEW_WITH_TEXT.finditer(text):
            args = split_top(call_args(text, m.end()))
            if len(args) >= 1 and is_outside(args[0], tainted):
                line = text.count("\n", 0, m.start()) + 1
                faults.append((path, line, "(new)", m.group(1), args[0]))
    return faults


def units(root):
    by_unit = {}
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for f in files:
                if f.endswith((".h", ".cpp")):
                    path = os.path.join(base, f)
                    by_unit.setdefault(os.path.splitext(path)[0], []).append(path)
    return by_unit


def member_types(all_texts):
    """The controls each unit declares in its header, as the unit makes them; a name declared with
    different kinds in different units is left out."""
    members = {}
    for texts in all_texts.values():
        stripped = {p: strip_comments(t) for p, t in texts.items()}
        types = unit_types(stripped.values())
        for p, t in stripped.items():
            if p.endswith(".h"):
                for m in DECL.finditer(t):
                    members.setdefault(m.group(2), set()).add(types.get(m.group(2), m.group(1)))
    return members


def run(root):
    found = []
    all_texts = {}
    for unit, paths in sorted(units(root).items()):
        texts = {}
        for p in paths:
            with open(p, encoding="utf-8") as fh:
                texts[os.path.relpath(p, root)] = fh.read()
        all_texts[unit] = texts
    members = member_types(all_texts)
    for unit, texts in sorted(all_texts.items()):
        for path, line, control, kind, expr in check_unit(unit, texts, members):
            if (path, control) in ALLOWED:
                continue
            found.append("%s:%d: plain %s %s is handed outside text: %s" % (path, line, kind, control, " ".join(expr.split())))
    for f in found:
        print(f)
    if found:
        print("\n%d place(s): show outside text through TElidedLabel, TElidedComboBox, TElidedTabBar, TElidedCheckBox,"
              " TElidedRadioButton or TTQButton" % len(found))
    return 1 if found else 0


# ---- the check's own cases: each a small unit and the controls it must name
CASES = [
    ("a desk's name in a plain label",
     {"a.h": "class A { QLabel* lblTilloraName; };",
      "a.cpp": 'void A::F() { lblTilloraName->setText(row.AsString(QStringLiteral("Name"))); }'},
     ["lblTilloraName"]),
    ("the same in an eliding label",
     {"a.h": "class A { TElidedLabel* lblTilloraName; };",
      "a.cpp": 'void A::F() { lblTilloraName->setText(row.AsString(QStringLiteral("Name"))); }'},
     []),
    ("products into a plain drop-down, through the captured dialog",
     {"a.h": "class A { QComboBox* _ddProducts; };",
      "a.cpp": 'void A::F() { self->_ddProducts->addItem(products->Record(i).AsString(QStringLiteral("name"))); }'},
     ["_ddProducts"]),
    ("a name kept in a variable first",
     {"a.cpp": 'void F() { auto* l = new QLabel(p); const QString name = o.value("title").toString(); l->setText(name); }'},
     ["l"]),
    ("a JSON member straight into a new key",
     {"a.cpp": 'void F() { auto* b = new QPushButton(obj["name"].toString(), p); }'},
     ["(new)"]),
    ("fixed captions, numbers and dates",
     {"a.cpp": 'void F() { auto* l = new QLabel(p); l->setText(QStringLiteral("Kassa:")); '
               'l->setText(QString::number(row.AsInteger(QStringLiteral("Id")))); '
               'l->setText(FormatDateTime(QStringLiteral("t"), row.AsDateTime(QStringLiteral("At")))); }'},
     []),
    ("a message in a wrapping label",
     {"a.cpp": 'void F() { auto* l = new QLabel(p); l->setWordWrap(true); l->setText(answer.AsString(QStringLiteral("message"))); }'},
     []),
    ("a control made by a helper of the unit",
     {"a.h": "class A { QLabel* lblName; QLabel* lblOrg; QLabel* lblCard; };",
      "a.cpp": "namespace {\nQLabel* Plain(QWidget* p)\n{\n    return new QLabel(p);\n}\n"
               "QLabel* Pair(QWidget* p)\n{\n    auto* c = new QLabel(p);\n    auto* v = new TElidedLabel(p);\n    return v;\n}\n}\n"
               "A::A() { auto label = [this](const char* n) { auto* l = new TElidedLabel(this); return l; };\n"
               "lblName = label(\"lblName\"); lblOrg = Plain(this); lblCard = Pair(this); }\n"
               'void A::F() { lblName->setText(row.AsString(QStringLiteral("LastName"))); '
               'lblOrg->setText(row.AsString(QStringLiteral("Organisation"))); '
               'lblCard->setText(card.AsString(QStringLiteral("name"))); }'},
     ["lblOrg"]),
    ("a block's desk label set by the panel that holds the block",
     {"b.h": "class TBlock { QLabel* LblTillora; QLabel* lblTilloraName; };",
      "a.cpp": 'void F() { block->LblTillora->setText(QStringLiteral("Kassa:")); '
               'block->lblTilloraName->setText(TableTilloras->Current().AsString(QStringLiteral("Name"))); }'},
     ["lblTilloraName"]),
    ("interests as plain check boxes, through the caption that keeps an \"&\"",
     {"a.cpp": 'void F() { auto* box = new QCheckBox(container); OutsideCaption::Set(box, row.AsString(textField)); }'},
     ["box"]),
    ("the same as eliding check boxes",
     {"a.cpp": 'void F() { auto* box = new TElidedCheckBox(container); OutsideCaption::Set(box, row.AsString(textField)); }'},
     []),
    ("a radio key named by the back end, set as its text and made with it",
     {"a.h": "class A { QRadioButton* rbArea; };",
      "a.cpp": 'void A::F() { rbArea->setText(area.value("name").toString()); '
               'auto* r = new QRadioButton(obj["name"].toString(), p); }'},
     ["rbArea", "(new)"]),
    ("a check box made with a group's name",
     {"a.cpp": 'void F() { const QString group = row.AsString(QStringLiteral("Name")); auto* c = new QCheckBox(group, p); }'},
     ["(new)"]),
    ("fixed captions on check boxes and radio keys",
     {"a.cpp": 'void F() { auto* c = new QCheckBox(QStringLiteral("Afgedragen"), p); auto* r = new QRadioButton(p); '
               'r->setText(QStringLiteral("Vandaag")); OutsideCaption::Set(c, QStringLiteral("Alles")); }'},
     []),
    ("the current show's title",
     {"a.cpp": "void F() { auto* l = new QLabel(p); l->setText(uCommon::CurrentShowTitle); }"},
     ["l"]),
]


def self_test():
    failed = 0
    for title, texts, expected in CASES:
        units_of_case = {"a": {p: t for p, t in texts.items() if not p.startswith("b.")},
                         "b": {p: t for p, t in texts.items() if p.startswith("b.")}}
        got = [c for (_, _, c, _, _) in check_unit("a", units_of_case["a"], member_types(units_of_case))]
        if got != expected:
            failed += 1
            print("FAIL %s: expected %s, got %s" % (title, expected, got))
    print("%d of %d cases hold" % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(run(sys.argv[1]))
