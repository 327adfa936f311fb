#!/usr/bin/env python3
"""Writes, from the SDK's WebView2.h, one base class per interface chain asked for.

Every method of the chain gets a body, so the stand-in's classes override only what
they implement: event registrations and plain properties go to the object's own
event table and property bag, GetDeferral to its deferral hook, and the rest answers
E_NOTIMPL and is reported, as a runtime missing that method would look to the shell.

usage: make_bases.py WebView2.h OUTPUT.hpp INTERFACE...
"""
import re
import sys

INTERFACE = re.compile(
    r'MIDL_INTERFACE\("[0-9a-fA-F-]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};',
    re.S)
METHOD = re.compile(r'virtual\s+(?:/\*.*?\*/\s*)?HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0;', re.S)
COMMENT = re.compile(r'/\*.*?\*/', re.S)
SCALARS = {'BOOL', 'INT', 'UINT', 'INT32', 'UINT32', 'INT64', 'UINT64', 'int', 'UINT16',
           'ULONG', 'LONG', 'double', 'DOUBLE', 'float'}


def parse(header):
    interfaces = {}
    for name, base, body in INTERFACE.findall(header):
        methods = []
        for method, params in METHOD.findall(body):
            params = COMMENT.sub('', params).strip()
            parts = [p.strip() for p in params.split(',')] if params else []
            typed = []
            for part in parts:
                m = re.match(r'(.*?)(\w+)$', part, re.S)
                typed.append((' '.join(m.group(1).split()), m.group(2)))
            methods.append((method, typed))
        interfaces[name] = (base, methods)
    enums = set(re.findall(r'typedef\s+(?:/\*.*?\*/\s*)?enum\s+(\w+)', header, re.S))
    return interfaces, enums


def chain(interfaces, name):
    out = []
    while name in interfaces:
        out.append(name)
        name = interfaces[name][0]
    return out


def body(method, params, enums):
    scalars = SCALARS | enums
    types = [t for t, _ in params]
    names = [n for _, n in params]
    if method.startswith('add_') and len(params) == 2 and types[1] == 'EventRegistrationToken *':
        return f'return standin_add("{method[4:]}", {names[0]}, {names[1]});', names
    if method.startswith('remove_') and types == ['EventRegistrationToken']:
        return f'return standin_remove("{method[7:]}", {names[0]});', names
    if method == 'GetDeferral' and types == ['ICoreWebView2Deferral **']:
        return f'return standin_deferral({names[0]});', names
    if method.startswith('put_') and len(params) == 1:
        t = types[0]
        if t == 'BOOL':
            return f'return standin_put("{method[4:]}", nlohmann::json({names[0]} != FALSE));', names
        if t == 'LPCWSTR':
            return f'return standin_put("{method[4:]}", standin_text({names[0]}));', names
        if t in ('double', 'DOUBLE'):
            return f'return standin_put("{method[4:]}", nlohmann::json({names[0]}));', names
        if t in scalars:
            return f'return standin_put("{method[4:]}", nlohmann::json(static_cast<long long>({names[0]})));', names
    if method.startswith('get_') and len(params) == 1 and types[0].endswith('*'):
        t = types[0][:-1].strip()
        if t == 'BOOL':
            return f'return standin_get_bool("{method[4:]}", {names[0]});', names
        if t == 'LPWSTR':
            return f'return standin_get_text("{method[4:]}", {names[0]});', names
        if t in ('double', 'DOUBLE'):
            return f'return standin_get_double("{method[4:]}", {names[0]});', names
        if t in scalars:
            return (f'long long v = 0; HRESULT hr = standin_get_number("{method[4:]}", &v); '
                    f'if (SUCCEEDED(hr)) *{names[0]} = static_cast<{t}>(v); return hr;'), names
    return f'return standin_not_implemented("{method}");', []


def emit(interfaces, enums, name):
    links = chain(interfaces, name)
    lines = [f'struct Base_{name} : {name} {{',
             '  static bool standin_answers(REFIID iid) {',
             '    return ' + ' || '.join(f'IsEqualIID(iid, IID_{i})' for i in links) + ';',
             '  }',
             '  virtual HRESULT standin_add(const char*, IUnknown*, EventRegistrationToken*) = 0;',
             '  virtual HRESULT standin_remove(const char*, EventRegistrationToken) = 0;',
             '  virtual HRESULT standin_deferral(ICoreWebView2Deferral**) = 0;',
             '  virtual HRESULT standin_put(const char*, nlohmann::json) = 0;',
             '  virtual HRESULT standin_get_bool(const char*, BOOL*) = 0;',
             '  virtual HRESULT standin_get_text(const char*, LPWSTR*) = 0;',
             '  virtual HRESULT standin_get_number(const char*, long long*) = 0;',
             '  virtual HRESULT standin_get_double(const char*, double*) = 0;',
             '  virtual HRESULT standin_not_implemented(const char*) = 0;']
    seen = set()
    for link in reversed(links):
        for method, params in interfaces[link][1]:
            if method in seen:
                continue
            seen.add(method)
            text, used = body(method, params, enums)
            args = ', '.join(f'{t} {n}' if n in used else t for t, n in params)
            lines.append(f'  HRESULT STDMETHODCALLTYPE {method}({args}) override {{ {text} }}')
    lines.append('};')
    return '\n'.join(lines)


def main():
    header_path, output, *names = sys.argv[1:]
    with open(header_path, encoding='utf-8', errors='replace') as f:
        interfaces, enums = parse(f.read())
    missing = [n for n in names if n not in interfaces]
    if missing:
        sys.exit(f'make_bases.py: not in {header_path}: {" ".join(missing)}')
    text = ['// Written by make_bases.py from the SDK header; not edited by hand.',
            '#pragma once', '#include <windows.h>', '#include <WebView2.h>',
            '#include <nlohmann/json.hpp>', '#include <string>',
            'namespace standin {', 'nlohmann::json standin_text(LPCWSTR text);']
    text += [emit(interfaces, enums, n) for n in names]
    text.append('}  // namespace standin')
    with open(output, 'w', encoding='utf-8') as f:
        f.write('\n'.join(text) + '\n')


if __name__ == '__main__':
    main()
