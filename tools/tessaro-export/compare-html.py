#!/usr/bin/env python3
"""Compares two HTML pages of tessaro-export character by character.

    compare-html.py OLD.html NEW.html

Both must hold the same text, and each character the same highlight class
and the same look (the inline style, else the class's rule in the page's
style sheet); how the characters are grouped into <span> elements may
differ. Exit 0 when they agree, 1 with the first difference otherwise."""
import re
import sys

TAG = re.compile(r'<span( class="tx-([a-z-]+)")?( style="([^"]*)")?>|</span>')
ENTITIES = {'&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"'}


def runs(path):
    """The page's text as runs of (class, look, text), neighbours merged."""
    page = open(path, 'rb').read().decode('utf-8')
    sheet = dict(re.findall(r'pre\.tessaro \.tx-([a-z-]+) \{ ([^}]*) \}', page))
    start = page.index('>', page.index('<pre class="tessaro"')) + 1
    body = page[start:page.rindex('</pre>')]
    out = []
    stack = []

    def add(text):
        text = re.sub('&(amp|lt|gt|quot);', lambda m: ENTITIES[m.group(0)], text)
        key = stack[-1] if stack else (None, '')
        if out and out[-1][0] == key:
            out[-1][1].append(text)
        else:
            out.append((key, [text]))

    pos = 0
    for m in TAG.finditer(body):
        if m.start() > pos:
            add(body[pos:m.start()])
        if m.group(0) == '</span>':
            stack.pop()
        else:
            cls, style = m.group(2), m.group(4)
            stack.append((cls, style if style is not None else sheet.get(cls, '')))
        pos = m.end()
    if pos < len(body):
        add(body[pos:])
    return [(key, ''.join(parts)) for key, parts in out if ''.join(parts)]


def main():
    old, new = runs(sys.argv[1]), runs(sys.argv[2])
    if old == new:
        return 0
    offset = 0
    for (ka, ta), (kb, tb) in zip(old, new):
        if ka != kb or ta != tb:
            same = next((i for i, (a, b) in enumerate(zip(ta, tb)) if a != b), min(len(ta), len(tb)))
            where = offset + (0 if ka != kb else same)
            print(f'differ at character {where}: {ka!r} {ta[:40]!r} against {kb!r} {tb[:40]!r}')
            return 1
        offset += len(ta)
    print(f'differ at character {offset}: one page ends ({len(old)} runs against {len(new)})')
    return 1


if __name__ == '__main__':
    sys.exit(main())
