"""Dumps are read natively in their common form and by Python's ElementTree otherwise: both must read
every document exactly as ElementTree does, and refuse the same documents with the same message."""

import re
import xml.etree.ElementTree as ET

import pytest

B = "bounds='[0,0][10,10]'"
DECLARATION = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>"

WELL_FORMED = [
    # The common form, as uiautomator writes it.
    f"{DECLARATION}<hierarchy rotation=\"0\"><node text=\"A\" {B} clickable=\"true\"><node text=\"B\" {B}/></node>"
    f"<node text=\"C\" {B} /></hierarchy>",
    # White space, quotes, references and normalisation inside values.
    f"<?xml version=\"1.0\"?>\n<a {B} text = \"it's\" content-desc='say \"hi\"' >\n  <b {B} text='x'/>\n</a >\n",
    f"<a {B} text='a&#x41;&#66;&lt;&gt;&amp;&apos;&quot;b' resource-id='tab\there\nline'/>",
    f"<a {B} text='a&#13;&#10;b&#9;c'/>",
    f"<a {B} text='\u00e9\u00fc \u4e2d\u6587 &#233;&#x1F600;' class='\u00c9cran'/>",
    f"<a {B} text='>'/>",
    # Elements that repeat, change or drop the attribute names of the element before them.
    f"<hierarchy><n {B} text='a'/><n/><n text='b' {B} /></hierarchy>",
    f"<a><n text='1' {B}/><n text = '2' {B}/><n text=\"3\" bounds = \"[5,5][7,7]\"/><n {B} text='4'/></a>",
    f"<a><n text='1' {B}/><n textx='2' {B}/><n tex='3' {B}/><n text='4' {B} clickable='true'/><n text='5'/></a>",
    # Numbers of every length in the bounds.
    "<a><n bounds='[1,22][333,4444]'/><n bounds='[55555,666666][7777777,88888888]'/>"
    "<n bounds='[999999999,1][1234567890123,5]'/><n bounds='[123456789012345678901,2][3,40000000000000000000]'/>"
    "<n bounds='[100000,200000][300000,400000][500000,600000]'/><n bounds='x1y2z3w4v'/></a>",
    # Forms that the general parser reads.
    f"<!DOCTYPE a><a {B} text='x'/>",
    f"<a {B} text='x'><!-- note --><b {B} text='y'/></a>",
    f"<a {B}><![CDATA[ <not a tag> ]]><b {B} text='y'/></a>",
    f"<a {B}>some text &amp; more<b {B} text='y'/></a>",
    f"<?xml version='1.0'?><?pi data?><a {B} text='x'/>",
    f"<a {B} text='line\r\nend'/>",
    f"<a xmlns='urn:x' {B} text='x'/>",
    f"<a xmlns:p='urn:p' p:text='y' {B} text='x'/>",
    f"  <a {B} text='leading blanks'/>",
    f"<?xml version='1.0' encoding='latin-1'?><a {B} text='\u00e9'/>",
    f"<?xml version='1.1'?><a {B} text='x'/>",
]

MALFORMED = [
    "", "ERROR: null root node returned by UiTestAutomationBridge.", f"<a {B}>", f"<a {B}></b>",
    f"<a {B}/><b {B}/>", f"<a {B}/>junk", f"junk<a {B}/>", f"<a {B} x='1' x='2'/>", f"<a {B} x='&bogus;'/>",
    f"<a {B}><n x='1' y='2'/><n x='1' x='2'/></a>", f"<a {B}><n x='1'/><n x='1'x='2'/></a>",
    f"<a {B}>&bogus;</a>", f"<a {B} text='<'/>", f"<a {B} text='&#0;'/>", f"<a {B} text='&#xD800;'/>",
    f"<a {B} text='&#X41;'/>", f"<a {B} text='\x01'/>", f"<a {B} text='\ufffe'/>", f"<a {B} x=1/>",
    f"<a {B}x='1'/>", f"<1a {B}/>", f"<a {B} text='x' / >", f"<a:b {B}/>", f"<a {B}>]]></a>",
    f"<?xml version='1.0' standalone='maybe'?><a {B}/>",
    f"<a {B} text='x'",
]


def reference_elements(xml):
    """The element list as the engine defines it, read with ElementTree."""
    elements = []
    for node in ET.fromstring(xml).iter():
        bounds = [int(n) for n in re.findall(r"(\d+)", node.get("bounds") or "")]
        if not bounds:
            continue
        elements.append({
            "text": (node.get("text") or "").strip(), "content-desc": (node.get("content-desc") or "").strip(),
            "resource-id": (node.get("resource-id") or "").strip(), "class": node.get("class") or "",
            "bounds": bounds, "center": ((bounds[0] + bounds[2]) // 2, (bounds[1] + bounds[3]) // 2),
            **{flag: node.get(flag) == "true" for flag in ("clickable", "checked", "focused", "enabled")},
        })
    return elements


@pytest.mark.parametrize("xml", WELL_FORMED)
def test_well_formed_dumps_read_as_element_tree_reads_them(engine, logs, xml):
    engine.adb.xml = xml
    assert engine.get_all_elements() == reference_elements(xml)
    assert [m for level, m in logs if level == "ERROR"] == []


@pytest.mark.parametrize("xml", MALFORMED)
def test_malformed_dumps_are_refused_with_element_tree_s_message(engine, logs, xml):
    engine.adb.xml = xml
    with pytest.raises(ET.ParseError) as expected:
        ET.fromstring(xml)
    assert engine.get_all_text() == []
    if xml:  # an empty dump is no dump at all: nothing is parsed
        assert ("ERROR", f"Failed to parse text from hierarchy: {expected.value}") in logs


def test_the_same_dump_text_is_parsed_once(engine, monkeypatch):
    parse_calls = []
    real_fromstring = ET.fromstring
    monkeypatch.setattr(ET, "fromstring", lambda *a: parse_calls.append(a) or real_fromstring(*a))
    engine.adb.xml = "<a><!-- read by ElementTree --></a>"
    engine.get_screen_hierarchy(force_refresh=True)  # fills the coordinate cache from a parse
    engine.get_all_elements()
    engine.get_all_text()
    engine.find_coordinates("x")
    assert len(parse_calls) == 1


@pytest.mark.parametrize("prefix", ["", "<!-- read by ElementTree -->"], ids=["scanner", "element-tree"])
def test_a_dump_nested_100000_levels_reads_as_element_tree_reads_it(engine, logs, prefix):
    depth = 100_000
    xml = (prefix + "<hierarchy>" + "".join(f"<node text='n{d}' bounds='[0,0][{d},{d}]'>" for d in range(depth))
           + "<node class='android.widget.Button' bounds='[0,0][8,8]'/>" + "</node>" * depth + "</hierarchy>")
    engine.adb.xml = xml
    assert engine.get_all_elements() == reference_elements(xml)
    assert engine.get_parent_locator(f"n{depth - 1}") == f"bounds=0,0,{depth - 2},{depth - 2}"
    assert engine.get_children_locators("n0") == ["bounds=0,0,1,1"]
    assert engine.get_element_text_recursive(f"n{depth - 3}") == f"n{depth - 3} n{depth - 2} n{depth - 1}"
    assert engine.find_coordinates("xpath=//android.widget.Button") == (4, 4)
    root = ET.fromstring(xml)
    assert engine._find_node(root, f"n{depth - 1}").get("text") == f"n{depth - 1}"
    assert [m for level, m in logs if level == "ERROR"] == []
