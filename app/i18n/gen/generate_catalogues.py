#!/usr/bin/env python3
"""Turns the text data files into C++: message tables, typed accessors and the QML-facing object.

Usage: generate_catalogues.py DATA_DIR OUT_DIR            (library sources)
       generate_catalogues.py --golden DATA_DIR OUT_FILE  (calls of every accessor for the golden test)
       generate_catalogues.py --literals JSON_FILE OUT_FILE  (a JSON list of texts as C++ literals,
                                                              for the test of the literal writer)

Data files (one per area, plus app_localizations.json) hold one message per entry: key, typed
parameters ("name:type", types int, int?, text, text?, bool, date) and the text per locale under the
locale's code (ru, en, zh-Hans, zh-Hant, uk, tr, fa, es) as a template with {name} placeholders. A
locale without a text of its own shows English (AppLocalizations: zh-Hant inherits zh-Hans first).
A text may instead be an object of named parts, for messages whose accessor is written by hand
("code": true, in app/i18n/UiStringsLogic.cpp). Inline plural forms stand as {one|few|many} or
{one|other} and agree with the parameter named by "plural"; "words" gives named word forms that agree
with a parameter; "fixed" placeholders are filled from TextSettings; "slots" are filled by the
hand-written accessor; "omits" lists values a locale leaves out on purpose; "sameAsEnglish" lists the
locales that show the English text on purpose (a name or unit written alike); "note" is for translators;
"kind" (button, badge or chip) marks a text that stands in a narrow place, whose width the data tests
hold near the English one unless "longerAccepted" lists the locale.
glossary.json beside them holds each locale's terms and writing conventions.
"""
import json, os, re, sys

LOCALES = ['ru', 'en', 'zh-Hans', 'zh-Hant', 'uk', 'tr', 'fa', 'es']
QOBJECT_NAMES = {'deleteLater', 'destroyed', 'objectName', 'parent', 'children', 'disconnect', 'connect',
                 'event', 'thread', 'property', 'setProperty', 'locale', 'rightToLeft', 'textsChanged'}
CPP_TYPES = {'int': 'int', 'int?': 'std::optional<int>', 'text': 'const QString&', 'text?': 'const QString&',
             'bool': 'bool', 'date': 'const QDateTime&'}
QML_TYPES = {'int': 'int', 'int?': 'const QVariant&', 'text': 'const QString&', 'text?': 'const QString&',
             'bool': 'bool', 'date': 'const QDateTime&'}


def fail(msg):
    sys.stderr.write('generate_catalogues: ' + msg + '\n')
    sys.exit(1)


def load(data_dir):
    areas = []
    for name in sorted(os.listdir(data_dir)):
        if not name.endswith('.json') or name in ('app_localizations.json', 'glossary.json'):
            continue
        with open(os.path.join(data_dir, name), encoding='utf-8') as f:
            doc = json.load(f)
        areas.append((doc['area'], doc['messages']))
    with open(os.path.join(data_dir, 'app_localizations.json'), encoding='utf-8') as f:
        app = json.load(f)['messages']
    ui = []
    seen = set()
    for area, msgs in areas:
        for m in msgs:
            if m['key'] in seen:
                fail('duplicate key ' + m['key'])
            seen.add(m['key'])
            m['area'] = area
            ui.append(m)
    for m in app:
        m['area'] = 'app'
    return ui, app


def params_of(m):
    out = []
    for p in m.get('params', []):
        name, _, typ = p.partition(':')
        if typ not in CPP_TYPES:
            fail('%s: unknown parameter type %s' % (m['key'], typ))
        out.append((name, typ))
    return out


def parts_of(m):
    """Part names in order (the plain text of a message is the one part "")."""
    names = []
    for loc in LOCALES:
        t = m.get(loc)
        if isinstance(t, dict):
            for k in t:
                if k not in names:
                    names.append(k)
        elif isinstance(t, str) and '' not in names:
            names.insert(0, '')
    return names


def text_of(m, loc, part):
    t = m.get(loc)
    if t is None:
        return None
    if isinstance(t, dict):
        return t.get(part)
    return t if part == '' else None


def cpp_str(s):
    if s is None:
        return 'nullptr'
    literals = [[]]
    after_hex_escape = False
    for ch in s:
        # A hex escape takes every hex digit that follows it: such a digit starts a new literal.
        if after_hex_escape and ch in '0123456789abcdefABCDEF':
            literals.append([])
        after_hex_escape = False
        out = literals[-1]
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n')
        elif ord(ch) < 0x20:
            out.append('\\x%02x' % ord(ch))
            after_hex_escape = True
        else:
            out.append(ch)
    return ' '.join('u"' + ''.join(body) + '"' for body in literals)


def c_str(s):
    return 'nullptr' if s is None else '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def emit_tables(ui, app, out_dir):
    h = ['// Generated from app/i18n/data by generate_catalogues.py; do not edit.', '#pragma once',
         '#include "i18n/MessageTable.h"', '', 'namespace vornak::i18n {', '']
    for enum, msgs in (('UiMsg', ui), ('AppMsg', app)):
        h.append('enum class %s : int {' % enum)
        for m in msgs:
            h.append('    %s,' % m['key'])
        h.append('};')
        h.append('inline constexpr int k%sCount = %d;' % (enum, len(msgs)))
        h.append('')
    h += ['extern const MessageInfo kUiMessages[kUiMsgCount];', 'extern const MessageInfo kAppMessages[kAppMsgCount];', '',
          '}  // namespace vornak::i18n', '']
    c = ['// Generated from app/i18n/data by generate_catalogues.py; do not edit.',
         '#include "i18n/generated/MessageTables.h"', '', 'namespace vornak::i18n {', 'namespace {', '']
    for prefix, msgs in (('ui', ui), ('app', app)):
        for m in msgs:
            k = prefix + '_' + m['key']
            ps = params_of(m)
            if ps:
                c.append('const ParamInfo %s_params[] = {%s};' % (k, ', '.join('{%s, %s}' % (c_str(n), c_str(t)) for n, t in ps)))
            parts = parts_of(m)
            rows = []
            for p in parts:
                texts = ', '.join(cpp_str(text_of(m, loc, p)) for loc in LOCALES)
                rows.append('    {%s, {%s}},' % (c_str(p), texts))
            c.append('const TextPart %s_parts[] = {\n%s\n};' % (k, '\n'.join(rows)))
            words = m.get('words', {})
            if words:
                rows = []
                for wn, w in words.items():
                    forms = ', '.join(cpp_str(w.get(loc)) for loc in LOCALES)
                    rows.append('    {%s, %s, {%s}},' % (c_str(wn), c_str(w['by']), forms))
                c.append('const WordForms %s_words[] = {\n%s\n};' % (k, '\n'.join(rows)))
            for listname in ('fixed', 'slots'):
                if m.get(listname):
                    c.append('const char* const %s_%s[] = {%s};' % (k, listname, ', '.join(c_str(x) for x in m[listname])))
            omits = ['%s:%s' % (loc, n) for loc, names in m.get('omits', {}).items() for n in names]
            if omits:
                c.append('const char* const %s_omits[] = {%s};' % (k, ', '.join(c_str(x) for x in omits)))
    c += ['', '}  // namespace', '']

    def arr(k, suffix, present, count):
        return ('%s_%s' % (k, suffix), str(count)) if present else ('nullptr', '0')

    for prefix, enum, msgs in (('ui', 'UiMsg', ui), ('app', 'AppMsg', app)):
        c.append('const MessageInfo k%sMessages[k%sCount] = {' % ('Ui' if prefix == 'ui' else 'App', enum))
        for m in msgs:
            k = prefix + '_' + m['key']
            ps = params_of(m)
            fields = [c_str(m['key']), c_str(m['area'])]
            fields += arr(k, 'params', ps, len(ps))
            fields += arr(k, 'parts', True, len(parts_of(m)))
            fields += arr(k, 'words', m.get('words'), len(m.get('words', {})))
            fields += arr(k, 'fixed', m.get('fixed'), len(m.get('fixed', [])))
            fields += arr(k, 'slots', m.get('slots'), len(m.get('slots', [])))
            omits = sum(len(v) for v in m.get('omits', {}).values())
            fields += arr(k, 'omits', omits, omits)
            fields += [c_str(m.get('plural')), 'true' if m.get('exactOne') else 'false', 'true' if m.get('code') else 'false']
            c.append('    {%s},' % ', '.join(fields))
        c.append('};')
        c.append('')
    c += ['}  // namespace vornak::i18n', '']
    write(out_dir, 'MessageTables.h', h)
    write(out_dir, 'MessageTables.cpp', c)


def signature(m, types, with_names=True):
    return ', '.join('%s %s' % (types[t], n) if with_names else types[t] for n, t in params_of(m))


def arg_expr(n, t):
    if t in ('int',):
        return 'Arg::number("%s", %s)' % (n, n)
    if t in ('text', 'text?'):
        return 'Arg::text("%s", %s)' % (n, n)
    fail('parameter %s of type %s needs a hand-written accessor' % (n, t))


def emit_accessors(cls, enum, msgs, out_dir, stem):
    inc = ['// Generated from app/i18n/data by generate_catalogues.py; do not edit.',
           '// Included inside the class body of %s: one accessor per message.' % cls]
    cpp = ['// Generated from app/i18n/data by generate_catalogues.py; do not edit.',
           '#include "i18n/%s.h"' % cls, '', 'namespace vornak {', '', 'using i18n::Arg;', 'using i18n::%s;' % enum, '']
    for m in msgs:
        sig = signature(m, CPP_TYPES)
        inc.append('QString %s(%s) const;' % (m['key'], sig))
        if m.get('code'):
            continue
        args = ', '.join(arg_expr(n, t) for n, t in params_of(m))
        cpp.append('QString %s::%s(%s) const {' % (cls, m['key'], sig))
        cpp.append('    return format(%s::%s, 0, {%s});' % (enum, m['key'], args))
        cpp.append('}')
        cpp.append('')
    cpp += ['}  // namespace vornak', '']
    write(out_dir, stem + '.inc', inc)
    write(out_dir, stem + '.cpp', cpp)


def qml_call_args(m):
    out = []
    for n, t in params_of(m):
        if t == 'int?':
            out.append('optionalInt(%s)' % n)
        else:
            out.append(n)
    return ', '.join(out)


def emit_qml_object(ui, app, out_dir):
    def pname(prefix, key):
        return key if not prefix else prefix + key[0].upper() + key[1:]
    h = ['// Generated from app/i18n/data by generate_catalogues.py; do not edit.', '#pragma once',
         '#include "i18n/AppLocalizations.h"', '#include "i18n/UiStrings.h"', '', '#include <QDateTime>',
         '#include <QObject>', '#include <QVariant>', '', 'namespace vornak {', '',
         '// The texts of the current locale for the screens. Every text property changes together:',
         '// refresh() re-resolves the locale and, when it changed, emits textsChanged once.',
         'class TextCatalogObject : public QObject {', '    Q_OBJECT',
         '    Q_PROPERTY(QString locale READ locale NOTIFY textsChanged)',
         '    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY textsChanged)']
    body = []
    cpp = ['// Generated from app/i18n/data by generate_catalogues.py; do not edit.',
           '#include "i18n/generated/TextCatalogObject.h"', '', 'namespace vornak {', '']
    names = set()
    for prefix, msgs, holder in (('', ui, 'ui_'), ('app', app, 'app_')):
        for m in msgs:
            p = pname(prefix, m['key'])
            if p in QOBJECT_NAMES or p in names:
                fail('property name %s clashes' % p)
            names.add(p)
            if not params_of(m):
                h.append('    Q_PROPERTY(QString %s READ %s NOTIFY textsChanged)' % (p, p))
                body.append('    QString %s() const;' % p)
                cpp.append('QString TextCatalogObject::%s() const { return %s->%s(); }' % (p, holder + 'texts()' if prefix == '' else 'app_', m['key']))
            else:
                body.append('    Q_INVOKABLE QString %s(%s) const;' % (p, signature(m, QML_TYPES)))
                cpp.append('QString TextCatalogObject::%s(%s) const { return %s->%s(%s); }' % (
                    p, signature(m, QML_TYPES), holder + 'texts()' if prefix == '' else 'app_', m['key'], qml_call_args(m)))
    cpp = [l.replace('ui_texts()->', 'ui_->').replace('app_->', 'app_.') for l in cpp]
    h += ['', 'public:', '    static TextCatalogObject& instance();', '    explicit TextCatalogObject(QObject* parent = nullptr);',
          '    QString locale() const;', '    bool rightToLeft() const;', '    // Re-reads the locale; emits textsChanged when it differs from the one shown.',
          '    Q_INVOKABLE void refresh();', ''] + body + [
          '', 'signals:', '    void textsChanged();', '', 'private:',
          '    static std::optional<int> optionalInt(const QVariant& v);',
          '    std::shared_ptr<const UiStrings> ui_;', '    AppLocalizations app_;', '};', '', '}  // namespace vornak', '']
    cpp += ['', '}  // namespace vornak', '']
    write(out_dir, 'TextCatalogObject.h', h)
    write(out_dir, 'TextCatalogObject.cpp', cpp)


def sample_values(m, name, typ):
    counted = m.get('plural') == name or any(w['by'] == name for w in m.get('words', {}).values())
    if typ == 'int':
        # The counts the plural rules of the eight locales turn on.
        if counted or m.get('code'):
            return PLURAL_SAMPLES
        return ['7']
    if typ == 'int?':
        return ['std::nullopt', '0', '1', '3', '5']
    if typ == 'text':
        return ['QStringLiteral("<%s>")' % name]
    if typ == 'text?':
        return ['QString()', 'QStringLiteral("<%s>")' % name]
    if typ == 'bool':
        return ['true', 'false']
    if typ == 'date':
        return ['QDateTime(QDate(2026, 3, 5), QTime(12, 0))', 'QDateTime(QDate(2026, 12, 31), QTime(12, 0))']



PLURAL_SAMPLES = ['0', '1', '2', '5', '11', '21', '22', '101']


def golden_calls(msgs):
    """One call per combination of sample arguments: (shown call, C++ call)."""
    import itertools
    out = []
    for m in msgs:
        ps = params_of(m)
        for combo in itertools.product(*[sample_values(m, n, t) for n, t in ps]):
            call = '%s(%s)' % (m['key'], ', '.join(combo))
            shown = call.replace('QStringLiteral(', '').replace('QString()', '""').replace('std::nullopt', 'none')
            shown = re.sub(r'QDateTime\(QDate\((\d+), (\d+), (\d+)\), QTime\(12, 0\)\)', r'\1-\2-\3', shown)
            shown = re.sub(r'"<(\w+)>"\)', r'<\1>', shown)
            out.append((shown, call))
    return out


def emit_golden(ui, app, out_file):
    lines = ['// Generated from app/i18n/data by generate_catalogues.py; do not edit.',
             '#include "i18n/AppLocalizations.h"', '#include "i18n/UiStrings.h"', '', '#include <QDateTime>',
             '#include <QStringList>', '', 'namespace vornak::test {', '', 'namespace {',
             '// One line per call: key(arguments) = text, line breaks and the invisible direction marks',
             '// shown as escapes.',
             'void add(QStringList& out, const char* call, QString text) {',
             '    text.replace(QLatin1Char(\'\\n\'), QStringLiteral("\\\\n"));',
             '    text.replace(QChar(0x200F), QStringLiteral("\\\\u200F"));',
             '    text.replace(QChar(0x2068), QStringLiteral("\\\\u2068"));',
             '    text.replace(QChar(0x2069), QStringLiteral("\\\\u2069"));',
             '    out << QString::fromUtf8(call) + QStringLiteral(" = ") + text;',
             '}', '}  // namespace', '']
    for cls, msgs, fn in (('UiStrings', ui, 'goldenUiLines'), ('AppLocalizations', app, 'goldenAppLines')):
        lines += ['QStringList %s(const %s& s) {' % (fn, cls), '    QStringList out;']
        for shown, call in golden_calls(msgs):
            lines.append('    add(out, %s, s.%s);' % (c_str(shown), call))
        lines += ['    return out;', '}', '']
    lines += ['}  // namespace vornak::test', '']
    os.makedirs(os.path.dirname(out_file), exist_ok=True)
    write_file(out_file, lines)


def emit_literals(in_file, out_file):
    with open(in_file, encoding='utf-8') as f:
        texts = json.load(f)
    lines = ['// Generated from %s by generate_catalogues.py; do not edit.' % os.path.basename(in_file),
             'namespace vornak::test {', '', 'inline constexpr const char16_t* kLiteralTexts[] = {']
    lines += ['    %s,' % cpp_str(t) for t in texts]
    lines += ['};', '', '}  // namespace vornak::test', '']
    os.makedirs(os.path.dirname(out_file), exist_ok=True)
    write_file(out_file, lines)


def write(out_dir, name, lines):
    os.makedirs(out_dir, exist_ok=True)
    write_file(os.path.join(out_dir, name), lines)


def write_file(path, lines):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def main(argv):
    if len(argv) == 4 and argv[1] == '--golden':
        ui, app = load(argv[2])
        emit_golden(ui, app, argv[3])
        return
    if len(argv) == 4 and argv[1] == '--literals':
        emit_literals(argv[2], argv[3])
        return
    if len(argv) != 3:
        fail(__doc__)
    ui, app = load(argv[1])
    out = argv[2]
    emit_tables(ui, app, out)
    emit_accessors('UiStrings', 'UiMsg', ui, out, 'UiStringsAccessors')
    emit_accessors('AppLocalizations', 'AppMsg', app, out, 'AppLocalizationsAccessors')
    emit_qml_object(ui, app, out)


if __name__ == '__main__':
    main(sys.argv)
