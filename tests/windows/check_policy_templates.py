#!/usr/bin/env python3
"""Group Policy's templates for the program, read from the files: the ADMX and each ADML
are well-formed documents of the PolicyDefinitions schema's namespace, in the order and
with the attributes the schema asks for; the one policy is of class Both, under the key
and value name the program reads, enabled 1 and disabled 0, in a category and with a
supportedOn of the file's own; every $(string.…) and $(presentation.…) the ADMX names is
in both ADMLs, which hold the same ids. The same checks run over broken copies, each of
which they must refuse.

  check_policy_templates.py POLICIES_FOLDER
"""

import copy
import re
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

NS = "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"
LANGUAGES = ("pt-BR", "en-US")
# What the program reads (shell/win32/policy_settings.cpp, src/update_policy.hpp).
POLICY = {"name": "DisableUpdateCheck", "class": "Both", "key": r"Software\Policies\Quillora\Desktop",
          "valueName": "DisableUpdateCheck"}
ADMX_ORDER = ["policyNamespaces", "supersededAdm", "resources", "supportedOn", "categories", "policies"]
POLICY_ORDER = ["parentCategory", "seeAlso", "keywords", "supportedOn", "enabledValue", "disabledValue",
                "enabledList", "disabledList", "elements"]
REFERENCE = re.compile(r"\$\((string|presentation)\.([^)]*)\)")

FOLDER = None


class Refused(Exception):
    pass


def need(condition, message):
    if not condition:
        raise Refused(message)


def tag(element):
    need(element.tag.startswith("{%s}" % NS), f"{element.tag} is not of the PolicyDefinitions namespace")
    return element.tag[len(NS) + 2:]


def children(element):
    return [tag(child) for child in element]


def in_order(found, order, where):
    positions = [order.index(name) if name in order else None for name in found]
    need(None not in positions, f"{where} holds an element the schema has no place for: {found}")
    need(positions == sorted(positions) and len(set(found)) == len(found),
         f"{where}'s elements are out of the schema's order or repeated: {found}")


def one(element, path):
    found = element.findall(path, {"p": NS})
    need(len(found) == 1, f"{len(found)} of {path}")
    return found[0]


def decimal_of(policy, name):
    value = one(policy, f"p:{name}")
    need(children(value) == ["decimal"], f"{name} is not one decimal")
    return value[0].get("value")


def check_admx(admx):
    """The ADMX's checks; returns the string and presentation ids it names."""
    need(tag(admx) == "policyDefinitions", "the ADMX's root is not policyDefinitions")
    need(admx.get("revision") and admx.get("schemaVersion") == "1.0", "the ADMX has no revision or schemaVersion 1.0")
    in_order(children(admx), ADMX_ORDER, "policyDefinitions")
    target = one(admx, "p:policyNamespaces/p:target")
    need(target.get("prefix") and target.get("namespace"), "the target has no prefix or namespace")
    need(one(admx, "p:resources").get("minRequiredRevision"), "resources has no minRequiredRevision")
    definitions = {d.get("name") for d in admx.findall("p:supportedOn/p:definitions/p:definition", {"p": NS})}
    categories = {c.get("name") for c in admx.findall("p:categories/p:category", {"p": NS})}
    policy = one(admx, "p:policies/p:policy")
    for name, value in POLICY.items():
        need(policy.get(name) == value, f"the policy's {name} is {policy.get(name)!r}, not {value!r}")
    need(policy.get("displayName") and policy.get("explainText"), "the policy has no displayName or explainText")
    in_order(children(policy), POLICY_ORDER, "the policy")
    need(one(policy, "p:parentCategory").get("ref") in categories, "the policy's category is not defined here")
    need(one(policy, "p:supportedOn").get("ref") in definitions, "the policy's supportedOn is not defined here")
    need(decimal_of(policy, "enabledValue") == "1", "enabled does not write 1")
    need(decimal_of(policy, "disabledValue") == "0", "disabled does not write 0")
    references = {"string": set(), "presentation": set()}
    for element in admx.iter():
        for value in element.attrib.values():
            for kind, name in REFERENCE.findall(value):
                references[kind].add(name)
    return references


def check_adml(adml, references, language):
    need(tag(adml) == "policyDefinitionResources", f"{language}: the root is not policyDefinitionResources")
    need(adml.get("revision") and adml.get("schemaVersion") == "1.0", f"{language}: no revision or schemaVersion 1.0")
    need(children(adml) == ["displayName", "description", "resources"],
         f"{language}: {children(adml)}, not displayName, description and resources")
    strings = {s.get("id"): (s.text or "").strip() for s in adml.findall("p:resources/p:stringTable/p:string", {"p": NS})}
    presentations = {p.get("id") for p in adml.findall("p:resources/p:presentationTable/p:presentation", {"p": NS})}
    missing = (references["string"] - strings.keys()) | (references["presentation"] - presentations)
    need(not missing, f"{language}: no text for {sorted(missing)}")
    need(all(strings.values()), f"{language}: an empty string")
    return set(strings) | presentations


def check_templates(admx, admls):
    references = check_admx(admx)
    ids = {language: check_adml(adml, references, language) for language, adml in admls.items()}
    need(len({frozenset(v) for v in ids.values()}) == 1, f"the ADMLs hold different ids: {ids}")


def read_templates(folder):
    return (ET.parse(folder / "Quillora.admx").getroot(),
            {language: ET.parse(folder / language / "Quillora.adml").getroot() for language in LANGUAGES})


def find(root, path):
    return root.find(path, {"p": NS})


def policy_attribute(name, value):
    return lambda admx, admls: find(admx, "p:policies/p:policy").set(name, value)


def drop_string(language, id):
    def drop(admx, admls):
        table = find(admls[language], "p:resources/p:stringTable")
        table.remove(next(s for s in table if s.get("id") == id))
    return drop


def swap_enabled(admx, admls):
    find(admx, "p:policies/p:policy/p:enabledValue/p:decimal").set("value", "0")


def categories_last(admx, admls):
    categories = find(admx, "p:categories")
    admx.remove(categories)
    admx.append(categories)


def undefined_category(admx, admls):
    find(admx, "p:policies/p:policy/p:parentCategory").set("ref", "Outro")


def another_namespace(admx, admls):
    admx.tag = "policyDefinitions"


BROKEN = [
    # (row, what is broken, what the refusal names)
    ("another key", policy_attribute("key", r"Software\Policies\Quillora"), "key"),
    ("another value name", policy_attribute("valueName", "DisableUpdates"), "valueName"),
    ("a machine policy only", policy_attribute("class", "Machine"), "class"),
    ("a string missing in pt-BR", drop_string("pt-BR", "DisableUpdateCheck_Explain"), "pt-BR: no text"),
    ("a string missing in en-US", drop_string("en-US", "SUPPORTED_Quillora_1_0"), "en-US: no text"),
    ("a string named that no ADML has", policy_attribute("displayName", "$(string.Desligar)"), "no text"),
    ("enabled writes 0", swap_enabled, "enabled"),
    ("categories after the policies", categories_last, "order"),
    ("a category not defined", undefined_category, "category"),
    ("no namespace", another_namespace, "namespace"),
]


class PolicyTemplates(unittest.TestCase):
    def test_the_templates_as_shipped(self):
        admx, admls = read_templates(FOLDER)
        check_templates(admx, admls)

    def test_broken_copies_are_refused(self):
        for row, breaking, named in BROKEN:
            with self.subTest(row):
                admx, admls = (copy.deepcopy(part) for part in read_templates(FOLDER))
                breaking(admx, admls)
                with self.assertRaises(Refused) as refusal:
                    check_templates(admx, admls)
                self.assertIn(named, str(refusal.exception))


if __name__ == "__main__":
    FOLDER = Path(sys.argv.pop(1))
    unittest.main()
